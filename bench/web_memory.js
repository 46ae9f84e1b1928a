// Memory of the web page over a long run of spinning, in headless Chromium:
// the page's JS heap and the program's heap in its wasm memory, sampled
// after a garbage collection.
//
// usage: node bench/web_memory.js SITE [--seconds S] [--every S]
//
// SITE holds checkercube.html. The page answers "10 10 300" and spins for S
// seconds (default 600), sampled every S seconds (default 30) from the first
// frame on. Writes what ran,
//
//     browser=chromium Chrome/156.0.8078.129
//     wasm_memory_kib=16384
//
// then one line per sample: seconds since the first, frames drawn, the JS
// heap in use, and the top of the program's heap (where a fresh 1 MiB block
// lands; the wasm memory itself has a fixed size),
//
//     t_s=30 frames=1800 js_heap_kib=812.4 wasm_heap_top_kib=5284.0
//
// and then the growth of each, the median of the last three samples less
// that of the first three,
//
//     js_heap_growth_kib=0.6 wasm_heap_growth_kib=0.0
'use strict';

const path = require('node:path');
const driver = require(path.join(__dirname, '..', 'tests', 'web', 'driver'));

function usage() {
  console.error('usage: node bench/web_memory.js SITE [--seconds S] [--every S]');
  process.exit(2);
}

function parse(argv) {
  const options = {site: null, seconds: 600, every: 30};
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--seconds' || argv[i] === '--every') {
      const value = Number(argv[++i]);
      if (!(value > 0)) usage();
      options[argv[i - 1].slice(2)] = value;
    } else if (!options.site && !argv[i].startsWith('--')) {
      options.site = argv[i];
    } else {
      usage();
    }
  }
  if (!options.site) usage();
  return options;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const countFrames = 'window.framesDrawn = 0;' +
                    'window.Module = {postMainLoop: function() { window.framesDrawn++; }};';

// one sample, between two frames: the JS heap after a full collection, and
// the address of a fresh 1 MiB block, which the allocator takes from the top
// of its heap
function sample() {
  gc();
  // emscripten 3.1.6 puts the allocator on Module, later releases only in
  // the page's scope
  const malloc = Module._malloc || _malloc;
  const free = Module._free || _free;
  const block = malloc(1 << 20);
  free(block);
  return {frames: window.framesDrawn, js: performance.memory.usedJSHeapSize, top: block};
}

async function main() {
  const {site, seconds, every} = parse(process.argv.slice(2));
  const server = await driver.serve(site);
  const browser = await driver.launch('chromium', {measureMemory: true});
  const samples = [];
  try {
    await browser.addInitScript(countFrames);
    console.log(`browser=chromium ${await browser.version()}`);
    await driver.page.start(browser, server.url + 'checkercube.html', ['10 10 300'], 3);
    await driver.waitUntil('the first frame', () => browser.evaluate(() => window.framesDrawn));
    console.log('wasm_memory_kib=' +
                await browser.evaluate(() => wasmMemory.buffer.byteLength / 1024));
    const start = Date.now();
    for (let t = 0; t <= seconds; t += every) {
      await driver.sleep(Math.max(0, start + t * 1000 - Date.now()));
      const s = await browser.evaluate(sample);
      samples.push(s);
      console.log(`t_s=${t} frames=${s.frames} js_heap_kib=${(s.js / 1024).toFixed(1)} ` +
                  `wasm_heap_top_kib=${(s.top / 1024).toFixed(1)}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
  const ends = (key) => {
    const first = median(samples.slice(0, 3).map((s) => s[key]));
    const last = median(samples.slice(-3).map((s) => s[key]));
    return ((last - first) / 1024).toFixed(1);
  };
  console.log(`js_heap_growth_kib=${ends('js')} wasm_heap_growth_kib=${ends('top')}`);
}

main().catch((error) => {
  console.error(`web_memory: ${error.stack || error}`);
  process.exit(1);
});
