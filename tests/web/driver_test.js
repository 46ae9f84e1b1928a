// The driver layer itself, in one engine, on a fixture page: each thing it
// offers reaches the page as a person's input would, and each thing it reads
// is what the page shows.
//
// usage: node driver_test.js ENGINE
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {after, before, beforeEach, describe, it} = require('node:test');
const driver = require('./driver');

const engine = process.argv[2];
const can = driver.capabilities(engine);

// the fixture's canvas: three stripes 20 pixels wide, 20 high
const stripes = [[0, 0, 0], [1, 0, 0], [0, 255, 255]];

describe(`the driver layer in ${engine}`, () => {
  let server;
  let browser;

  before(async () => {
    server = await driver.serve(path.join(__dirname, 'fixtures'));
    browser = await driver.launch(engine);
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });
  beforeEach(async () => {
    await browser.setViewport(driver.defaultViewport);
    await browser.open(server.url + 'input.html');
  });

  // what the page has seen since the last call, and no more
  async function seen(type) {
    const all = await browser.evaluate(() => window.seen.splice(0));
    return all.filter((event) => !type || type.includes(event.type));
  }

  it('reads the canvas pixel for pixel, with no colour changed', async () => {
    const image = await browser.pixels('#canvas');
    assert.deepEqual([image.width, image.height], [60, 20]);
    // each stripe's edges: a capture shifted by one pixel, or scaled, fails
    for (const [x, stripe] of [[0, 0], [19, 0], [20, 1], [39, 1], [40, 2], [59, 2]]) {
      for (const y of [0, 19]) {
        assert.deepEqual(image.at(x, y), stripes[stripe], `expected ${stripes[stripe]}, ` +
                         `observed ${image.at(x, y)} at (${x},${y})`);
      }
    }
  });

  it('sends keys with their modifiers, and types into the focused field', async () => {
    const combos = ['Tab', 'Shift+Tab', 'Shift+F10', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
                    'ArrowRight', 'Enter', 'Escape', 'Control+d'];
    if (can.contextMenuKey) combos.push('ContextMenu');
    for (const combo of combos) {
      await browser.key(combo);
      const keys = (await seen(['keydown'])).filter((e) => !/^(Shift|Control)$/.test(e.key));
      const parts = combo.split('+');
      const key = parts.pop();
      const modifiers = parts.map((m) => ({Shift: 'shiftKey', Control: 'ctrlKey'}[m])).join(' ');
      assert.equal(keys.length, 1, `${combo}: ${JSON.stringify(keys)}`);
      // WebKitGTK names Shift+Tab (X's ISO_Left_Tab) "Unidentified", as it
      // does for a person's; its code still says which key it is
      const named = keys[0].key === 'Unidentified' ? keys[0].code : keys[0].key;
      assert.deepEqual([named, keys[0].modifiers], [key, modifiers], combo);
    }
    await browser.evaluate(() => document.getElementById('text').focus());
    await browser.type('50 60 300');
    assert.equal(await browser.evaluate(() => document.getElementById('text').value),
                 '50 60 300');
  });

  it('presses, drags and releases each mouse button, over another element too', async () => {
    const downs = (events) => events.map((e) => [e.type, e.pointer, e.button, e.x, e.y, e.target]);
    for (const button of ['left', 'middle', 'right']) {
      const number = {left: 0, middle: 1, right: 2}[button];
      await seen();
      await browser.mouseDown(70, 150, button);
      await browser.mouseMove(170, 160);
      await browser.mouseUp(270, 170, button);
      const events = await seen(['pointerdown', 'pointerup', 'contextmenu']);
      const expected = [['pointerdown', 'mouse', number, 70, 150, 'first']];
      // the browser's own menu is asked for on the right press
      if (button === 'right') expected.push(['contextmenu', undefined, undefined]);
      expected.push(['pointerup', 'mouse', number, 270, 170, 'second']);
      assert.deepEqual(downs(events).map((e) => e.filter((v) => v !== undefined)),
                       expected.map((e) => e.filter((v) => v !== undefined)), button);
    }
  });

  it('sets the viewport, a phone\'s 390 x 844 where the engine allows one', async () => {
    const sizes = [{width: 600, height: 500}];
    if (can.phoneWidth) sizes.push({width: 390, height: 844, mobile: can.mobile, touch: can.touch});
    for (const size of sizes) {
      await browser.setViewport(size);
      await browser.open(server.url + 'input.html');
      assert.deepEqual(await browser.evaluate(() => [innerWidth, innerHeight]),
                       [size.width, size.height]);
      const image = await browser.screenshot();
      assert.deepEqual([image.width, image.height], [size.width, size.height]);
    }
  });

  it('taps, and holds a finger down for a second', {skip: !can.touch && 'no touch input'},
     async () => {
       await browser.setViewport({width: 390, height: 844, mobile: can.mobile, touch: true});
       await browser.open(server.url + 'input.html');
       await browser.tap(70, 150);
       const tap = await seen(['pointerdown', 'pointerup']);
       assert.deepEqual(tap.map((e) => [e.type, e.pointer, e.x, e.y, e.target]),
                        [['pointerdown', 'touch', 70, 150, 'first'],
                         ['pointerup', 'touch', 70, 150, 'first']]);
       await browser.longPress(70, 150);
       const press = await seen(['pointerdown', 'pointermove', 'pointerup']);
       assert.deepEqual(press.map((e) => [e.type, e.pointer]),
                        [['pointerdown', 'touch'], ['pointerup', 'touch']]);
       const held = press[1].time - press[0].time;
       assert.ok(held >= 1000, `expected the finger held for 1000 ms or more, observed ${held}`);
     });

  it('runs axe-core in the page and returns its violations', async () => {
    assert.deepEqual(await browser.axe(), []);
    await browser.evaluate(() => {
      const image = document.createElement('img');
      image.id = 'unnamed';
      document.querySelector('main').appendChild(image);
    });
    const violations = await browser.axe();
    assert.deepEqual(violations.map((v) => [v.id, v.targets]), [['image-alt', ['#unnamed']]]);
  });
});
