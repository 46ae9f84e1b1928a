// A large paste into the page's console: reading the console costs time in
// proportion to what was typed, so a paste of a million digits opens the
// window within a few times a paste of a thousand, timed in the page in the
// same run; and a paste of several megabytes still ends in the window, as
// the native program's does.
//
// usage: node paste_test.js ENGINE SITE
//   SITE holds checkercube.html
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {texts, sleep, waitUntil} = driver;
const [engine, site] = process.argv.slice(2);

// how much longer a paste of 1000 times the digits may take: a read that
// costs in proportion takes about 4 times here, the fixed costs of a page
// and a window dominating; one that costs in proportion to the square never
// opens the window at all within a minute
const small = 1000;
let large = 1000000;
const allowedRatio = 40;
const several = 4000000;

describe(`a large paste in ${engine}`, () => {
  let server;
  let browser;
  let url;
  let kept;

  before(async () => {
    server = await driver.serve(site);
    url = server.url + 'checkercube.html';
    browser = await driver.launch(engine);
    // what the engine keeps of an input line: WebKit keeps 524,288
    // characters and drops the rest of a paste
    await browser.open(url);
    kept = await browser.evaluate((n) => {
      const input = document.createElement('input');
      input.value = '7'.repeat(n);
      return input.value.length;
    }, several + 10);
    if (kept < large + 10) large = Math.floor(kept / 2);
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });

  // milliseconds from the Enter after a paste of digits and then the place's
  // y and the size, to the window's size, timed in the page; null if the
  // window has not come within limitMs
  async function timePaste(digits, limitMs = 60000) {
    await browser.open(url);
    await waitUntil('the first prompt', async () =>
      (await browser.evaluate(() => document.getElementById('output').textContent)) ===
          texts.prompts[0]);
    // started in one call and polled in others: a call that waited for the
    // window would outlast a driver's script timeout (WebKit's is 30 s)
    await browser.evaluate((n, limit) => {
      const canvas = document.getElementById('canvas');
      const input = document.getElementById('input');
      input.focus();
      input.value = '7'.repeat(n) + ' 60 300';
      window.pasteTime = 'waiting';
      // after this call has returned: the program reads the line at once
      setTimeout(() => {
        const start = performance.now();
        input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
        (function poll() {
          const elapsed = performance.now() - start;
          if (!canvas.hidden && canvas.width === 300) window.pasteTime = elapsed;
          else if (elapsed > limit) window.pasteTime = null;
          else setTimeout(poll, 5);
        })();
      }, 0);
    }, digits, limitMs);
    // a page that reads without yielding answers no call until it is done:
    // the limit holds on this side too
    const deadline = Date.now() + limitMs + 10000;
    for (;;) {
      const remaining = deadline - Date.now();
      if (remaining <= 0) return null;
      let timer;
      const late = new Promise((done) => {
        timer = setTimeout(() => done(null), remaining);
      });
      try {
        const time = await Promise.race([browser.evaluate(() => window.pasteTime), late]);
        if (time !== 'waiting') return time;
      } finally {
        clearTimeout(timer);
      }
      await sleep(20);
    }
  }

  const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

  it(`opens the window after a large paste within ${allowedRatio} times a small one`, async (t) => {
    // interleaved, so that a busy moment of the machine falls on both
    const times = {[small]: [], [large]: []};
    for (let round = 0; round < 3; round++) {
      for (const digits of [small, large]) {
        const ms = await timePaste(digits);
        assert.notEqual(ms, null, `no window within 60 s of a paste of ${digits} digits`);
        times[digits].push(ms);
      }
    }
    const ratio = median(times[large]) / median(times[small]);
    t.diagnostic(`${large} and ${small} digits: medians ${median(times[large]).toFixed(0)} and ` +
                 `${median(times[small]).toFixed(0)} ms: ${ratio.toFixed(1)} times`);
    assert.ok(ratio <= allowedRatio,
              `expected a paste of ${large} digits to open the window within ${allowedRatio} ` +
              `times one of ${small}, observed ${ratio.toFixed(1)} times (medians ` +
              `${median(times[large]).toFixed(0)} and ${median(times[small]).toFixed(0)} ms)`);
  });

  it('ends a paste of several megabytes in the window', async (t) => {
    if (kept < several + 10) {
      t.skip(`${engine} keeps ${kept} characters of an input line, and drops the rest of a paste`);
      return;
    }
    const ms = await timePaste(several);
    assert.notEqual(ms, null, `no window within 60 s of a paste of ${several} digits`);
  });
});
