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

const {texts, waitUntil} = driver;
const [engine, site] = process.argv.slice(2);

// how much longer a paste of 1000 times the digits may take: a read that
// costs in proportion takes about 4 times here, the fixed costs of a page
// and a window dominating; one that costs in proportion to the square never
// opens the window at all within a minute
const small = 1000;
const large = 1000000;
const allowedRatio = 40;

describe(`a large paste in ${engine}`, () => {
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

  // milliseconds from the Enter after a paste of digits and then the place's
  // y and the size, to the window's size, timed in the page; null if the
  // window has not come within limitMs
  async function timePaste(digits, limitMs = 60000) {
    await browser.open(url);
    await waitUntil('the first prompt', async () =>
      (await browser.evaluate(() => document.getElementById('output').textContent)) ===
          texts.prompts[0]);
    // a page that reads without yielding answers no call until it is done:
    // the limit holds from here too
    let timer;
    const stuck = new Promise((done) => {
      timer = setTimeout(() => done(null), limitMs + 10000);
    });
    const timed = browser.evaluate((n, limit) => new Promise((done) => {
      const canvas = document.getElementById('canvas');
      const input = document.getElementById('input');
      input.focus();
      input.value = '7'.repeat(n) + ' 60 300';
      const start = performance.now();
      input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
      (function poll() {
        const elapsed = performance.now() - start;
        if (!canvas.hidden && canvas.width === 300) done(elapsed);
        else if (elapsed > limit) done(null);
        else setTimeout(poll, 5);
      })();
    }), digits, limitMs);
    try {
      return await Promise.race([timed, stuck]);
    } finally {
      clearTimeout(timer);
    }
  }

  const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

  it(`opens the window after ${large} digits within ${allowedRatio} times ${small}`, async (t) => {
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
    t.diagnostic(`medians ${median(times[large]).toFixed(0)} and ` +
                 `${median(times[small]).toFixed(0)} ms: ${ratio.toFixed(1)} times`);
    assert.ok(ratio <= allowedRatio,
              `expected a paste of ${large} digits to open the window within ${allowedRatio} ` +
              `times one of ${small}, observed ${ratio.toFixed(1)} times (medians ` +
              `${median(times[large]).toFixed(0)} and ${median(times[small]).toFixed(0)} ms)`);
  });

  it('ends a paste of several megabytes in the window', async () => {
    const ms = await timePaste(4000000);
    assert.notEqual(ms, null, 'no window within 60 s of a paste of 4,000,000 digits');
  });
});
