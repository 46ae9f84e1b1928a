// The page by keyboard alone, and axe-core's rules in each of its states:
// Tab reaches the window; the context-menu key and Shift+F10 open its menu on
// the first entry; the arrows (wrapping), Home, End and a letter move
// through it, Enter chooses and Escape or Tab closes it, the focus going back to the window each time,
// as the WAI-ARIA menu pattern has it.
//
// usage: node keyboard_test.js ENGINE SITE
//   SITE holds checkercube.html
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {page, texts, waitUntil} = driver;
const [engine, site] = process.argv.slice(2);

describe(`the page by keyboard in ${engine}`, () => {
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

  // what has the focus: an element's id, or the open menu's entry as
  // 'entry N'
  const focused = () => browser.evaluate(() => {
    const e = document.activeElement;
    if (e.parentElement && e.parentElement.classList.contains('glut-menu')) {
      return `entry ${Array.prototype.indexOf.call(e.parentNode.children, e)}`;
    }
    return e.id || e.tagName;
  });
  const last = texts.menu.length - 1;

  // the focus after the key, waited for
  async function press(key, expected) {
    await browser.key(key);
    try {
      await waitUntil(`the focus on ${expected}`, async () => (await focused()) === expected, 5000);
    } catch (error) {
      assert.fail(`after ${key}: expected the focus on ${expected}, observed ${await focused()}`);
    }
  }

  async function assertNoViolation(state) {
    const violations = await browser.axe();
    assert.deepEqual(violations, [], `axe-core in ${state}: ${JSON.stringify(violations)}`);
  }

  async function start() {
    await page.start(browser, url, ['50 60 300'], 3);
    const shown = await page.consoleText(browser);
    await page.settled(browser, shown);
    return shown;
  }

  it('reaches the window by Tab from the console', async () => {
    await start();
    await browser.evaluate(() => document.getElementById('input').focus());
    await press('Tab', 'stage-view');
    await press('Tab', 'canvas');
  });

  // each key that opens the menu, and whether this engine's driver can press it
  const openers = [
    ['Shift+F10', true],
    ['ContextMenu', browser => browser.can.contextMenuKey],
  ];
  for (const [key, possible] of openers) {
    it(`opens the menu on its first entry by ${key}; Escape closes it`, async (t) => {
      if (possible !== true && !possible(browser)) {
        t.skip(`${engine}'s driver cannot press ${key}`);
        return;
      }
      const shown = await start();
      await browser.evaluate(() => document.getElementById('canvas').focus());
      await press(key, 'entry 0');
      assert.deepEqual(await page.menuEntries(browser), texts.menu);
      await press('Escape', 'canvas');
      assert.deepEqual(await page.menuEntries(browser), []);
      // Tab leaves the menu, closing it
      await press(key, 'entry 0');
      await browser.key('Tab');
      await waitUntil('Tab to close the menu', async () =>
        (await page.menuEntries(browser)).length === 0, 5000);
      await page.settled(browser, shown);
    });
  }

  it('moves with the arrows, wrapping, Home, End and letters; Enter chooses', async () => {
    let shown = await start();
    await browser.evaluate(() => document.getElementById('canvas').focus());
    await press('Shift+F10', 'entry 0');
    for (const [key, entry] of [['ArrowUp', last], ['ArrowDown', 0], ['ArrowDown', 1],
                                ['End', last], ['ArrowDown', 0], ['End', last],
                                ['Home', 0], ['n', 1], ['n', 2], ['q', 0], ['n', 1]]) {
      await press(key, `entry ${entry}`);
    }
    assert.equal(texts.menu[1], 'No Function');
    await press('Enter', 'canvas');
    assert.deepEqual(await page.menuEntries(browser), []);
    await page.settled(browser, shown);
    // Quit, by keyboard alone
    await press('Shift+F10', 'entry 0');
    await browser.key('Enter');
    shown += '\n' + texts.ended(0) + '\n';
    await page.settled(browser, shown);
  });

  it('has no axe-core violation in the dialogue, running, menu open and the end', async () => {
    await browser.open(url);
    await waitUntil('the first prompt', async () =>
      (await page.consoleText(browser)) === texts.prompts[0]);
    await assertNoViolation('the dialogue');
    await page.typeLine(browser, '50 60 300');
    await waitUntil('the window', () =>
      browser.evaluate(() => !document.getElementById('canvas').hidden));
    await assertNoViolation('the running cube');
    await browser.evaluate(() => document.getElementById('canvas').focus());
    await press('Shift+F10', 'entry 0');
    await assertNoViolation('the menu opened by keyboard');
    await press('Escape', 'canvas');
    await page.openMenu(browser, 100, 120);
    await assertNoViolation('the menu opened by mouse');
    await page.choose(browser, texts.menu.indexOf('Quit'));
    await waitUntil('the end', async () =>
      (await page.consoleText(browser)).endsWith(texts.ended(0) + '\n'));
    await assertNoViolation('the end');
  });
});
