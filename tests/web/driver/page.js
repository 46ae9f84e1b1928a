// The checkercube page in a Browser: its console panel, its input line, its
// canvas and its menu, as a person meets them.
'use strict';

const {waitUntil, sleep} = require('./browser');

// all that the console panel shows, line breaks and blanks as written
async function consoleText(browser) {
  return browser.evaluate(() => document.getElementById('output').textContent);
}

// waits until the panel shows exactly expected; fails saying what it shows
async function waitForConsole(browser, expected, timeoutMs = 30000) {
  try {
    await waitUntil('the console', async () => (await consoleText(browser)) === expected,
                    timeoutMs);
  } catch (error) {
    throw new Error(`expected the console to show ${JSON.stringify(expected)}, observed ` +
                    JSON.stringify(await consoleText(browser)));
  }
}

// the console shows expected, and still does a moment later: nothing more is
// written, so the program waits
async function settled(browser, expected, momentMs = 250) {
  await waitForConsole(browser, expected);
  await sleep(momentMs);
  const shown = await consoleText(browser);
  if (shown !== expected) {
    throw new Error(`expected the console to stay at ${JSON.stringify(expected)}, observed ` +
                    JSON.stringify(shown));
  }
}

async function focusInput(browser) {
  await browser.evaluate(() => document.getElementById('input').focus());
}

// types text and Enter into the console's input line
async function typeLine(browser, text) {
  await focusInput(browser);
  if (text) await browser.type(text);
  await browser.key('Enter');
}

// Ctrl+D on an empty input line: the program's standard input ends
async function endInput(browser) {
  await focusInput(browser);
  await browser.key('Control+d');
}

// Opens the page at url and types each of lines once as many prompts (texts
// ending in ': ') have appeared as lines typed so far; then waits for the
// page to have asked all of its prompts.
async function start(browser, url, lines, prompts, timeoutMs = 30000) {
  await browser.open(url);
  const asked = async () => (await consoleText(browser)).split(': ').length - 1;
  for (let typed = 0; typed < lines.length; typed++) {
    await waitUntil(`prompt ${typed + 1}`, async () => (await asked()) > typed, timeoutMs);
    await typeLine(browser, lines[typed]);
  }
  await waitUntil(`${prompts} prompts`, async () => (await asked()) >= prompts, timeoutMs);
}

// the canvas's place in the stage and its size, in CSS pixels and in pixels
// of its own: [left, top, width, height, pixel width, pixel height]
async function canvasBox(browser) {
  return browser.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const s = document.getElementById('stage').getBoundingClientRect();
    return [r.left - s.left, r.top - s.top, r.width, r.height, c.width, c.height];
  });
}

async function canvasPixels(browser) {
  return browser.pixels('#canvas');
}

// the viewport point of canvas pixel (x, y)
async function canvasPoint(browser, x, y) {
  const box = await browser.box('#canvas');
  return {x: Math.round(box.left) + x, y: Math.round(box.top) + y};
}

// the labels of the open menu, top to bottom; none while none is open
async function menuEntries(browser) {
  return browser.evaluate(
      () => Array.from(document.querySelectorAll('.glut-menu li'), (li) => li.textContent));
}

// a right press and release on canvas pixel (x, y); the labels of the menu
// that opened and its top left in the viewport
async function openMenu(browser, x, y) {
  const at = await canvasPoint(browser, x, y);
  await browser.click(at.x, at.y, 'right');
  const labels = await waitUntil('the menu to open', async () => {
    const entries = await menuEntries(browser);
    return entries.length ? entries : null;
  }, 5000);
  const box = await browser.box('.glut-menu');
  return {labels, place: [box.left, box.top]};
}

// a left click on the middle of the open menu's entry at index
async function choose(browser, index) {
  const box = await browser.evaluate((i) => {
    const r = document.querySelectorAll('.glut-menu li')[i].getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }, index);
  await browser.click(Math.round(box[0]), Math.round(box[1]));
}

module.exports = {consoleText, waitForConsole, settled, typeLine, endInput, start, canvasBox,
                  canvasPixels, canvasPoint, menuEntries, openMenu, choose};
