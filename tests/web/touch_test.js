// The page on a touch screen: a phone's width without zooming out and a
// console that stays readable (where the engine can lay a page out as a
// phone does), a tap as a left click at the canvas pixel under the finger
// whatever the scroll, a finger that moves clicking nothing, a long press as
// the right button that opens the menu at the finger and clicks nothing, and
// a tap on an entry that chooses it.
//
// usage: node touch_test.js ENGINE SITE
//   SITE holds checkercube.html
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {page, texts, sleep, waitUntil} = driver;
const [engine, site] = process.argv.slice(2);
const can = driver.capabilities(engine);
// a phone's viewport (CSS pixels)
const phone = {width: 390, height: 844};

describe(`the page by touch in ${engine}`, {skip: !can.touch && `${engine}'s driver sends no ` +
                                           'touch input'}, () => {
  let server;
  let browser;
  let url;

  before(async () => {
    server = await driver.serve(site);
    url = server.url + 'checkercube.html';
    browser = await driver.launch(engine);
    // Firefox's BiDi emulates no phone: its touch alone is tested, on a
    // viewport as narrow as a phone's
    await browser.setViewport(Object.assign({mobile: can.mobile, touch: true}, phone));
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });

  async function start() {
    await page.start(browser, url, ['50 60 300'], 3);
    const shown = await page.consoleText(browser);
    await page.settled(browser, shown);
    return shown;
  }
  const isOpen = async () => (await page.menuEntries(browser)).length > 0;

  it('fits a phone\'s width without zooming out, the console readable', async (t) => {
    if (!can.mobile) {
      t.skip(`${engine}'s driver cannot lay a page out as a phone does (its meta viewport)`);
      return;
    }
    await start();
    const layout = await browser.evaluate(() => ({
      width: document.documentElement.scrollWidth,
      scale: visualViewport.scale,
      font: parseFloat(getComputedStyle(document.getElementById('terminal')).fontSize),
    }));
    assert.deepEqual({width: layout.width, scale: layout.scale}, {width: phone.width, scale: 1},
                     `expected the page ${phone.width} px wide at scale 1, observed ` +
                     JSON.stringify(layout));
    // a phone's own reading size
    assert.ok(layout.font >= 16, `expected the console's text 16 px or more, observed ${layout.font}`);
  });

  it('reports a tap at the canvas pixel under the finger, the page and the stage scrolled',
     async () => {
       let shown = await start();
       // whole pixels: the canvas lies on them, and touch points are rounded
       const cases = [
         ['unscrolled', 0, 0, 10, 20],
         ['page and stage scrolled', 120, 37, 250, 200],
       ];
       for (const [name, pageY, stageX, x, y] of cases) {
         await browser.evaluate((top, left) => {
           window.scrollTo(0, top);
           document.getElementById('stage-view').scrollLeft = left;
         }, pageY, stageX);
         await waitUntil(`the scroll: ${name}`, () => browser.evaluate(
             (top, left) => window.scrollY === top &&
                 document.getElementById('stage-view').scrollLeft === left,
             pageY, stageX));
         const at = await page.canvasPoint(browser, x, y);
         await browser.tap(at.x, at.y);
         shown += texts.clickReport(x, y);
         await page.settled(browser, shown);
       }
     });

  it('clicks nothing and opens no menu for a finger that moves', async () => {
    const shown = await start();
    const at = await page.canvasPoint(browser, 100, 100);
    await browser.touch([{type: 'move', x: at.x, y: at.y}, {type: 'down'},
                         {type: 'move', x: at.x + 20, y: at.y + 20},
                         {type: 'move', x: at.x + 40, y: at.y + 40}, {type: 'pause', ms: 100},
                         {type: 'up'}]);
    // beyond the long press's half second, when a still finger's menu opens
    await sleep(700);
    assert.deepEqual(await page.menuEntries(browser), []);
    await page.settled(browser, shown);
  });

  it('opens the menu at the finger on a long press, with no click; a tap chooses', async () => {
    let shown = await start();
    const at = await page.canvasPoint(browser, 100, 120);
    await browser.longPress(at.x, at.y);
    await waitUntil('the menu to open', isOpen, 5000);
    const box = await browser.box('.glut-menu');
    assert.deepEqual([box.left, box.top].map(Math.round), [at.x, at.y]);
    await page.settled(browser, shown);
    if (can.mobile) {
      // entries that a finger can hit: WCAG's 44 px for a coarse pointer
      const heights = await browser.evaluate(() => Array.from(
          document.querySelectorAll('.glut-menu li'), (li) => li.getBoundingClientRect().height));
      assert.ok(heights.every((h) => h >= 44),
                `expected entries 44 px high or more, observed ${heights}`);
    }

    // a tap on "No Function": chosen, the menu gone, nothing reported
    const entry = async (index) => browser.evaluate((i) => {
      const r = document.querySelectorAll('.glut-menu li')[i].getBoundingClientRect();
      return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
    }, index);
    const noFunction = await entry(texts.menu.indexOf('No Function'));
    await browser.tap(noFunction.x, noFunction.y);
    await waitUntil('the menu to close', async () => !(await isOpen()), 5000);
    await page.settled(browser, shown);

    // and Quit
    await browser.longPress(at.x, at.y);
    await waitUntil('the menu to open', isOpen, 5000);
    const quit = await entry(texts.menu.indexOf('Quit'));
    await browser.tap(quit.x, quit.y);
    shown += '\n' + texts.ended(0) + '\n';
    await page.settled(browser, shown);
  });
});
