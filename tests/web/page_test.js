// The web build in a real browser of one engine: the page's dialogue, its
// frames, clicks and menu, through real key and mouse events, and its pixels
// as the browser shows them.
//
// usage: node page_test.js ENGINE SITE
//   SITE holds checkercube.html
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {page, texts, sleep, waitUntil} = driver;
const [engine, site] = process.argv.slice(2);

const black = [0, 0, 0];
const dark = [1, 0, 0];
const bright = [0, 255, 255];
// a moment in which the page draws several frames at 60 per second
const moment = 250;

// whether both board colours cover at least 1% of the image each
function boardShown(image) {
  const counts = image.colours();
  const least = Math.max(1, Math.floor(image.width * image.height / 100));
  return (counts.get(dark.join(',')) || 0) >= least &&
         (counts.get(bright.join(',')) || 0) >= least;
}

function assertOnlyTheThreeColours(image) {
  const fault = image.firstOutside([black, dark, bright]);
  assert.equal(fault, null, fault && `expected one of ${JSON.stringify([black, dark, bright])} ` +
               `(tolerance 0), observed ${fault.colour} at (${fault.x},${fault.y})`);
}

describe(`checkercube.html in ${engine}`, () => {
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

  // the page with its three answers on one line and the board drawn; what
  // the console then shows
  async function start() {
    await page.start(browser, url, ['50 60 300'], 3);
    const shown = texts.prompts[0] + '50 60 300\n' + texts.prompts[1] + texts.prompts[2];
    await page.settled(browser, shown);
    await waitUntil('the board', async () => boardShown(await page.canvasPixels(browser)));
    return shown;
  }

  // lines typed (null: Ctrl+D), each with how many prompts show after it,
  // and the canvas's place and size that the answers give
  const dialogues = [
    ['one answer on a line, then two on one line', [['50', 2], ['60 300', 3]], [50, 60, 300]],
    ['a blank line is no answer', [['', 1], ['20 30 150', 3]], [20, 30, 150]],
    ['input that ends early repeats the last answer', [['110', 2], [null, 3]], [110, 110, 110]],
  ];
  for (const [name, steps, [x, y, size]] of dialogues) {
    it(`prompts at once and places the canvas: ${name}`, async () => {
      await browser.open(url);
      // each prompt shows while the program waits for its answer
      let shown = texts.prompts[0];
      await page.settled(browser, shown);
      let asked = 1;
      for (const [line, prompts] of steps) {
        if (line === null) {
          await page.endInput(browser);
        } else {
          await page.typeLine(browser, line);
          shown += line + '\n';
        }
        shown += texts.prompts.slice(asked, prompts).join('');
        asked = prompts;
        await page.settled(browser, shown);
      }
      const expected = [x, y, size, size, size, size];
      try {
        await waitUntil('the canvas', async () =>
          JSON.stringify(await page.canvasBox(browser)) === JSON.stringify(expected));
      } catch (error) {
        assert.fail(`expected the canvas at (x, y) with CSS and pixel size ${expected}, ` +
                    `observed ${await page.canvasBox(browser)}`);
      }
    });
  }

  it('draws frames in the three colours alone, and they move', async () => {
    await start();
    const first = await page.canvasPixels(browser);
    await sleep(moment);
    const second = await page.canvasPixels(browser);
    for (const image of [first, second]) {
      assertOnlyTheThreeColours(image);
      assert.ok(boardShown(image), 'expected both board colours on 1% of the canvas or more, ' +
                `observed ${JSON.stringify([...image.colours()])}`);
    }
    assert.ok(first.differing(second) > 0, `two captures ${moment} ms apart are the same`);
  });

  it('reports a left press in canvas coordinates at once', async () => {
    let shown = await start();
    // the corners and a point inside; a middle press and every release
    // write nothing
    for (const [x, y, button] of [[0, 0, 'left'], [10, 20, 'left'], [150, 40, 'middle'],
                                  [299, 299, 'left']]) {
      const at = await page.canvasPoint(browser, x, y);
      await browser.click(at.x, at.y, button);
      if (button === 'left') shown += texts.clickReport(x, y);
      await page.settled(browser, shown);
    }
  });

  // the browser's own menu was asked for since the last call, and cancelled
  // every time
  async function assertBrowserMenuCancelled() {
    const asked = await browser.evaluate(() => window.contextMenus.splice(0));
    assert.ok(asked.length && asked.every(Boolean),
              `expected the browser's menu asked for and cancelled, observed ${asked}`);
  }

  it('closes the menu on a press beside it, which reaches nothing else', async () => {
    const shown = await start();
    await page.openMenu(browser, 100, 120);
    // left of the menu, which opens to the right of the pointer
    const beside = await page.canvasPoint(browser, 20, 250);
    await browser.click(beside.x, beside.y);
    await waitUntil('the menu to close', async () => !(await page.menuEntries(browser)).length,
                    5000);
    // no click report: the canvas never saw the press
    await page.settled(browser, shown);
    const before = await page.canvasPixels(browser);
    await sleep(moment);
    assert.ok(before.differing(await page.canvasPixels(browser)) > 0,
              'the cube stopped after the menu closed');
  });

  it('opens the menu at the pointer, and Quit ends the program', async () => {
    let shown = await start();
    await browser.evaluate(() => {
      window.contextMenus = [];
      window.addEventListener('contextmenu', (e) => window.contextMenus.push(e.defaultPrevented));
    });
    const canvas = await page.canvasPoint(browser, 100, 120);
    const opened = await page.openMenu(browser, 100, 120);
    assert.deepEqual(opened.labels, texts.menu);
    assert.deepEqual(opened.place.map(Math.round), [canvas.x, canvas.y]);
    await assertBrowserMenuCancelled();
    await page.settled(browser, shown);

    await page.choose(browser, texts.menu.indexOf('No Function'));
    assert.deepEqual(await page.menuEntries(browser), []);
    const before = await page.canvasPixels(browser);
    await sleep(moment);
    assert.ok(before.differing(await page.canvasPixels(browser)) > 0,
              'the cube stopped after a "No Function" entry');
    await page.settled(browser, shown);

    await page.openMenu(browser, 100, 120);
    await page.choose(browser, texts.menu.indexOf('Quit'));
    shown += '\n' + texts.ended(0) + '\n';
    await page.settled(browser, shown);
    // the last frame stays, and no other follows
    const last = await page.canvasPixels(browser);
    assert.ok(boardShown(last), 'the last frame is gone after Quit');
    await sleep(moment);
    assert.equal(last.differing(await page.canvasPixels(browser)), 0, 'frames go on after Quit');
    // neither menu opens over the ended program
    await browser.click(canvas.x, canvas.y, 'right');
    await sleep(moment);
    assert.deepEqual(await page.menuEntries(browser), []);
    await assertBrowserMenuCancelled();
    await page.settled(browser, shown);
  });
});
