// The page's fixes to emscripten's GL and GLUT, on the fixture of
// shim_fixture.cpp in a real browser of one engine: GL_POLYGON, the texture
// environment set by glTexEnvf, one idle call per frame, and the last frame
// kept after exit().
//
// usage: node shim_test.js ENGINE FIXTURE_PAGE
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {after, before, describe, it} = require('node:test');
const driver = require('./driver');

const {page, texts, waitUntil} = driver;
const [engine, fixturePage] = process.argv.slice(2);

// the pixel at GL coordinates (x, y) of the fixture's view box, -2..2 by -1..1
function pixel(image, x, y) {
  return image.at(Math.floor((x + 2) / 4 * image.width), Math.floor((1 - y) / 2 * image.height));
}

describe(`the GL and GLUT fixes in ${engine}`, () => {
  let server;
  let browser;

  before(async () => {
    server = await driver.serve(path.dirname(fixturePage));
    browser = await driver.launch(engine);
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });

  it('fills polygons, applies each texture mode, idles once a frame, keeps the last frame',
     async () => {
       await browser.open(server.url + path.basename(fixturePage));
       const ended = texts.ended(0).replace(/[[\]]/g, '\\$&');
       const pattern = new RegExp(`^idle (\\d+) display (\\d+)\\n${ended}\\n$`);
       let report;
       try {
         report = await waitUntil('the fixture to end',
                                  async () => pattern.exec(await page.consoleText(browser)));
       } catch (error) {
         assert.fail('expected the counts and the end, observed ' +
                     JSON.stringify(await page.consoleText(browser)));
       }
       const [idle, display] = [Number(report[1]), Number(report[2])];
       assert.equal(display, 60);
       assert.ok(Math.abs(idle - display) <= 1,
                 `expected one idle call per frame, observed ${idle} idle calls in ${display} ` +
                 'frames');

       const image = await page.canvasPixels(browser);
       // decal shows the texel whatever the vertex colour, modulate their
       // product, (0, 255, 255) x (1, 0.5, 0.25); rounding may take 1 off the
       // halves. A fan over the pentagon's corners makes three triangles, and
       // each point lies in one of them.
       for (const [mode, cx, colour, tolerance] of [['decal', -1, [0, 255, 255], 0],
                                                    ['modulate', 1, [0, 128, 64], 1]]) {
         for (const dx of [-0.41, 0, 0.41]) {
           const observed = pixel(image, cx + dx, 0);
           assert.ok(observed.every((o, i) => Math.abs(o - colour[i]) <= tolerance),
                     `${mode}: expected ${colour} (tolerance ${tolerance}), observed ${observed} ` +
                     `at (${cx + dx},0)`);
         }
       }
       assert.deepEqual(pixel(image, 0, 0), [0, 0, 0], 'between the pentagons');
     });
});
