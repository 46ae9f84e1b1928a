// Frame rate of the web page in headless Chromium against the clear-only page.
//
// usage: node bench/web_fps.js SITE [--sizes PX...] [--runs N] [--seconds S]
//
// SITE holds checkercube.html and checkercube_baseline.html, the benchmark's
// clear-and-swap baseline built for the web. In one browser session, with the
// display's frame rate limit lifted, the two pages take turns, each answering
// "10 10 PX" and being timed for S seconds after half a second of warm-up.
// Writes what ran and how, as the browser and the first page tell it,
//
//     browser=chromium Chrome/156.0.8078.129
//     warm_up_s=0.5
//     renderer=ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device ...), SwiftShader driver)
//
// then one line per run,
//
//     prog=checkercube size=300 run=1 fps=512.3
//
// and then one line per size with the medians and the median of the ratios
// taken pair by pair (checkercube / baseline),
//
//     size=300 checkercube_fps=512.3 baseline_fps=1020.4 ratio=0.502
'use strict';

const path = require('node:path');
const driver = require(path.join(__dirname, '..', 'tests', 'web', 'driver'));

const pages = {checkercube: 'checkercube.html', baseline: 'checkercube_baseline.html'};
const warmUp = 0.5;

function usage() {
  console.error('usage: node bench/web_fps.js SITE [--sizes PX...] [--runs N] [--seconds S]');
  process.exit(2);
}

function parse(argv) {
  const options = {site: null, sizes: [300], runs: 3, seconds: 2};
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--sizes') {
      options.sizes = [];
      while (i + 1 < argv.length && /^\d+$/.test(argv[i + 1])) options.sizes.push(+argv[++i]);
    } else if (argv[i] === '--runs' || argv[i] === '--seconds') {
      const value = Number(argv[++i]);
      if (!(value > 0)) usage();
      options[argv[i - 1].slice(2)] = value;
    } else if (!options.site && !argv[i].startsWith('--')) {
      options.site = argv[i];
    } else {
      usage();
    }
  }
  if (!options.site || !options.sizes.length) usage();
  return options;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// from the next page on, window.framesDrawn counts the frames that the
// program draws: emscripten's GLUT draws each through its main loop, which
// calls Module.postMainLoop after it
const countFrames = 'window.framesDrawn = 0;' +
                    'window.Module = {postMainLoop: function() { window.framesDrawn++; }};';

// frames drawn per second over the next seconds, timed in the page
async function frameRate(browser, seconds) {
  const [frames, ms] = await browser.evaluate((s) => new Promise((done) => {
    const n = window.framesDrawn;
    const t = performance.now();
    setTimeout(() => done([window.framesDrawn - n, performance.now() - t]), s * 1000);
  }), seconds);
  return frames * 1000 / ms;
}

async function main() {
  const {site, sizes, runs, seconds} = parse(process.argv.slice(2));
  const server = await driver.serve(site);
  const browser = await driver.launch('chromium', {frameRateLimit: false});
  const fps = new Map();
  try {
    await browser.addInitScript(countFrames);
    console.log(`browser=chromium ${await browser.version()}`);
    console.log(`warm_up_s=${warmUp}`);
    for (const size of sizes) {
      for (let run = 1; run <= runs; run++) {
        // A B A B: both see the same stretch of a machine that others may share
        for (const [prog, file] of Object.entries(pages)) {
          await driver.page.start(browser, server.url + file, [`10 10 ${size}`], 3);
          if (!fps.size) {
            const renderer = await browser.evaluate(() => {
              const gl = document.createElement('canvas').getContext('webgl');
              const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
              return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;
            });
            console.log(`renderer=${renderer || 'unknown'}`);
          }
          await driver.waitUntil('the first frame',
                                 () => browser.evaluate(() => window.framesDrawn));
          await driver.sleep(warmUp * 1000);
          const rate = await frameRate(browser, seconds);
          fps.set(`${prog} ${size} ${run}`, rate);
          console.log(`prog=${prog} size=${size} run=${run} fps=${rate.toFixed(1)}`);
        }
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  for (const size of sizes) {
    const each = (prog) => Array.from({length: runs}, (_, r) => fps.get(`${prog} ${size} ${r + 1}`));
    const page = each('checkercube');
    const base = each('baseline');
    console.log(`size=${size} checkercube_fps=${median(page).toFixed(1)} ` +
                `baseline_fps=${median(base).toFixed(1)} ` +
                `ratio=${median(page.map((p, i) => p / base[i])).toFixed(3)}`);
  }
}

main().catch((error) => {
  console.error(`web_fps: ${error.stack || error}`);
  process.exit(1);
});
