// The page's pop-up menu by mouse, as freeglut's on a desktop: a right press
// opens it at the pointer, a drag onto an entry and a release there chooses
// it, a release anywhere else leaves it open, a second right press reopens it
// where it is, a menu that would cross the screen's edge is moved back
// inside, and a press beside the open menu closes it and reaches nothing
// else.
//
// usage: node menu_test.js ENGINE SITE
//   SITE holds checkercube.html
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {page, texts, sleep, waitUntil} = driver;
const [engine, site] = process.argv.slice(2);

// a moment in which the page draws several frames at 60 per second
const moment = 250;

describe(`the menu by mouse in ${engine}`, () => {
  let server;
  let browser;
  let url;

  before(async () => {
    server = await driver.serve(site);
    url = server.url + 'checkercube.html';
    browser = await driver.launch(engine);
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });

  // the page with its window made, and the console as it then stands; the
  // page counts every press that reaches the canvas itself
  async function start(answers = '50 60 300') {
    await page.start(browser, url, [answers], 3);
    await browser.evaluate(() => {
      window.canvasPresses = 0;
      const canvas = document.getElementById('canvas');
      for (const type of ['pointerdown', 'mousedown', 'click', 'auxclick']) {
        window.addEventListener(type, (e) => {
          if (e.target === canvas) window.canvasPresses++;
        }, true);
      }
    });
    const shown = await page.consoleText(browser);
    await page.settled(browser, shown);
    return shown;
  }

  // the open menu's box in the viewport, or null
  const menuBox = () => browser.box('.glut-menu');
  const isOpen = async () => (await page.menuEntries(browser)).length > 0;
  const waitOpen = () => waitUntil('the menu to open', isOpen, 5000);

  // the viewport point of the middle of the open menu's entry at index
  async function entryPoint(index) {
    return browser.evaluate((i) => {
      const r = document.querySelectorAll('.glut-menu li')[i].getBoundingClientRect();
      return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
    }, index);
  }

  async function assertCubeMoves(what) {
    const first = await page.canvasPixels(browser);
    await sleep(moment);
    assert.ok(first.differing(await page.canvasPixels(browser)) > 0, `the cube stopped ${what}`);
  }

  it('opens on a right press at the pointer; a release on the spot keeps it open', async () => {
    const shown = await start();
    const at = await page.canvasPoint(browser, 100, 120);
    await browser.mouseDown(at.x, at.y, 'right');
    await waitOpen();
    assert.deepEqual(await page.menuEntries(browser), texts.menu);
    const box = await menuBox();
    assert.deepEqual([box.left, box.top].map(Math.round), [at.x, at.y]);
    await browser.mouseUp(at.x, at.y, 'right');
    await sleep(moment);
    assert.ok(await isOpen(), 'expected the menu open after a release on the spot, observed it closed');
    await page.settled(browser, shown);
  });

  it('chooses the entry that a drag from the right press ends on', async () => {
    const shown = await start();
    const at = await page.canvasPoint(browser, 100, 120);
    await browser.mouseDown(at.x, at.y, 'right');
    await waitOpen();
    const entry = await entryPoint(texts.menu.indexOf('No Function'));
    await browser.mouseMove(entry.x, at.y + Math.round((entry.y - at.y) / 2));
    await browser.mouseUp(entry.x, entry.y, 'right');
    await waitUntil('the menu to close after a release on an entry', async () => !(await isOpen()),
                    5000);
    // chosen: the program goes on, its window has the keys again
    assert.equal(await browser.evaluate(() => document.activeElement.id), 'canvas');
    await assertCubeMoves('after "No Function" by press, drag and release');
    await page.settled(browser, shown);
  });

  it('stays open after a release off its entries; a second right press reopens it there',
     async () => {
       const shown = await start();
       const at = await page.canvasPoint(browser, 100, 120);
       await browser.mouseDown(at.x, at.y, 'right');
       await waitOpen();
       // left of the menu, which opens to the right of the pointer
       const off = await page.canvasPoint(browser, 20, 250);
       await browser.mouseMove(off.x, off.y);
       await browser.mouseUp(off.x, off.y, 'right');
       await sleep(moment);
       assert.ok(await isOpen(), 'expected the menu open after a release off its entries');
       const again = await page.canvasPoint(browser, 200, 40);
       await browser.click(again.x, again.y, 'right');
       await waitOpen();
       const box = await menuBox();
       assert.deepEqual([box.left, box.top].map(Math.round), [again.x, again.y],
                        'expected the menu reopened at the second press');
       await page.settled(browser, shown);
     });

  // a press of each other button beside the open menu
  for (const button of ['left', 'middle']) {
    it(`closes on a ${button} press beside it, which reaches nothing else`, async () => {
      const shown = await start();
      await page.openMenu(browser, 100, 120);
      await browser.evaluate(() => { window.canvasPresses = 0; });
      const beside = await page.canvasPoint(browser, 20, 250);
      await browser.click(beside.x, beside.y, button);
      await waitUntil('the menu to close', async () => !(await isOpen()), 5000);
      assert.equal(await browser.evaluate(() => window.canvasPresses), 0,
                   'expected no press on the canvas under the closing press');
      await page.settled(browser, shown);
      await assertCubeMoves('after the menu closed');
    });
  }

  // The screen's edge is the visible viewport's: the menu's size and the
  // viewport are observed, then a right press where the menu exactly fits,
  // and one pixel beyond, on each side. A window over the whole stage puts
  // the canvas under every point.
  it('moves back inside a menu that would cross the edge, at exactly-fits and one over',
     async () => {
       await start('0 0 1280');
       await page.openMenu(browser, 10, 10);
       const {width, height} = await menuBox();
       await browser.key('Escape');
       const cases = async () => {
         const [right, bottom] = await browser.evaluate(
             () => [visualViewport.width, visualViewport.height].map(Math.floor));
         const x = right - Math.ceil(width);
         const y = bottom - Math.ceil(height);
         return [
           ['exactly fits', x, y, x, y],
           ['one over on the right', x + 1, y, x + 1 - width, y],
           ['one over at the bottom', x, y + 1, x, y + 1 - height],
           ['over both', x + 1, y + 1, x + 1 - width, y + 1 - height],
         ];
       };
       const check = async (where) => {
         for (const [name, px, py, ex, ey] of await cases()) {
           await browser.click(px, py, 'right');
           await waitOpen();
           const box = await menuBox();
           const observed = [box.left, box.top].map(Math.round);
           const expected = [ex, ey].map(Math.round);
           assert.deepEqual(observed, expected,
                            `${name}${where}: a press at (${px},${py}) with a menu of ${width} x ` +
                            `${height}: expected its top left at (${expected}), observed ` +
                            `(${observed})`);
           await browser.key('Escape');
           await waitUntil('the menu to close', async () => !(await isOpen()), 5000);
         }
       };
       await check('');
       // the page scrolled: the screen is still the visible viewport
       await browser.evaluate(() => window.scrollTo(0, 200));
       await waitUntil('the page to scroll', () => browser.evaluate(() => window.scrollY > 0));
       await check(', page scrolled');
     });

  it('ends the program on a drag onto Quit, and opens no menu after', async () => {
    let shown = await start();
    const at = await page.canvasPoint(browser, 100, 120);
    await browser.mouseDown(at.x, at.y, 'right');
    await waitOpen();
    const quit = await entryPoint(texts.menu.indexOf('Quit'));
    await browser.mouseMove(quit.x, quit.y);
    await browser.mouseUp(quit.x, quit.y, 'right');
    shown += '\n' + texts.ended(0) + '\n';
    await page.settled(browser, shown);
    await browser.click(at.x, at.y, 'right');
    await sleep(moment);
    assert.ok(!(await isOpen()), 'a menu opened after Quit');
  });
});
