// The page's window for every answer, beside the native program's: each row
// of window_answers.json runs through the native program on a bare Xvfb
// (native_windows.sh) and through the page in a browser of one engine, and
// the two must agree: the same size, the same place on the stage as on the
// X screen, the same title, or, where no window appears, the same first
// line on standard error and the same exit status.
//
// usage: node window_test.js ENGINE SITE NATIVE_PROGRAM
//   SITE holds checkercube.html; NATIVE_PROGRAM is checkercube built for X
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {page, texts, waitUntil} = driver;
const [engine, site, nativeProgram] = process.argv.slice(2);
const answersFile = path.join(__dirname, 'window_answers.json');
const answers = require(answersFile);

// what the native program shows for each row, by name, as native_windows.sh
// observes it on its own X server
function observeNative() {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'checkercube-windows.')),
                        'native.jsonl');
  return new Promise((resolve, reject) => {
    execFile(path.join(__dirname, 'native_windows.sh'), [nativeProgram, answersFile, out],
             (error, stdout, stderr) => {
               if (error) {
                 reject(new Error(`the native side did not run: ${stderr || error.message}`));
                 return;
               }
               const rows = fs.readFileSync(out, 'utf8').trim().split('\n').map(JSON.parse);
               fs.rmSync(path.dirname(out), {recursive: true});
               resolve(new Map(rows.map((row) => [row.name, row])));
             });
  });
}

// what the page shows once the program has made its window or ended: the
// window as native_windows.sh describes one (place on the stage, pixel
// size), the titles where a visitor meets it, the CSS size; or how it ended
async function observePage(browser) {
  const ended = await browser.evaluate(() => {
    const text = document.getElementById('output').textContent;
    const end = text.match(/\n\[program ended with status (\d+)\]\n$/);
    return end && {status: Number(end[1]), text};
  });
  if (ended) {
    // the console shows standard error where the program wrote it: after
    // its last prompt
    const lastPrompt = texts.prompts[texts.prompts.length - 1];
    const written = ended.text.slice(ended.text.lastIndexOf(lastPrompt) + lastPrompt.length);
    return {ended: {status: ended.status, stderr: written.split('\n')[0]}};
  }
  const [left, top, cssWidth, cssHeight, width, height] = await page.canvasBox(browser);
  const titles = await browser.evaluate(() => ({
    tab: document.title,
    canvas: document.getElementById('canvas').getAttribute('aria-label'),
    caption: document.getElementById('window-title').textContent,
  }));
  return {window: {x: left, y: top, width, height}, css: {width: cssWidth, height: cssHeight},
          titles};
}

describe(`the window for every answer, native and in ${engine}`, () => {
  let server;
  let browser;
  let url;
  let native;

  before(async () => {
    // the native side first: it fails the test, never skips it, when it
    // cannot run
    [native, server, browser] = await Promise.all([
      observeNative(), driver.serve(site), driver.launch(engine),
    ]);
    url = server.url + 'checkercube.html';
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });

  it('the native side observed every row', () => {
    assert.deepEqual([...native.keys()], answers.map((row) => row.name));
  });

  for (const {name, lines} of answers) {
    it(name, async () => {
      const expected = native.get(name);
      await browser.open(url);
      // as a pipe gives them: each line, then the end of input
      for (const line of lines) await page.typeLine(browser, line);
      await page.endInput(browser);
      await waitUntil('the window or the end', () => browser.evaluate(() =>
        !document.getElementById('canvas').hidden ||
        /\[program ended with status \d+\]\n$/.test(
            document.getElementById('output').textContent)));
      const observed = await observePage(browser);
      if (expected.ended) {
        assert.deepEqual(observed, {ended: expected.ended},
                         `expected the program to end as natively, observed ${
                           JSON.stringify(observed)}`);
        return;
      }
      const {title, ...window} = expected.window;
      assert.deepEqual(observed.window, window,
                       `expected the native window ${JSON.stringify(window)}, observed ${
                         JSON.stringify(observed.window || observed)}`);
      // one canvas pixel on one CSS pixel
      assert.deepEqual(observed.css, {width: window.width, height: window.height});
      assert.deepEqual(observed.titles, {tab: title, canvas: title, caption: title},
                       `expected the native title "${title}" in the tab, as the canvas's ` +
                       `name and in the caption, observed ${JSON.stringify(observed.titles)}`);
    });
  }
});
