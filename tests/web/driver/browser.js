// One browser of any engine behind one interface, so that a test does not
// know which client drives which engine. Coordinates are the viewport's CSS
// pixels, one device pixel each.
'use strict';

const fs = require('node:fs');
const {startXvfb} = require('./xvfb');

const engines = {
  chromium: require('./chromium'),
  firefox: require('./firefox'),
  webkit: require('./webkit'),
};
// room for the page's whole stage below its console panel
const defaultViewport = {width: 1100, height: 900};

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Polls condition (which may be async) until it returns a true value, which
// it returns; fails after timeoutMs saying what it waited for.
async function waitUntil(what, condition, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`waited ${timeoutMs / 1000} s for ${what}`);
    await sleep(20);
  }
}

class Browser {
  constructor(engine, xvfb) {
    this.engine = engine;
    this.xvfb = xvfb;
  }

  // 'chromium', 'firefox' or 'webkit'
  get name() {
    return this.engine.name;
  }

  // what this engine can do beyond what all can: contextMenuKey, touch,
  // mobile (a phone's layout: its meta viewport, no scroll bars), phoneWidth
  // (a viewport as narrow as a phone's 390 pixels), initScript
  get can() {
    return this.engine.can;
  }

  async version() {
    return this.engine.version();
  }

  // loads url and waits for its load event
  async open(url) {
    await this.engine.open(url);
  }

  // fn's result in the page, called with args (JSON values); a promise that
  // fn returns is waited for
  async evaluate(fn, ...args) {
    return this.engine.evaluate(fn, ...args);
  }

  // source runs in every page opened from now on, before the page's own
  async addInitScript(source) {
    await this.engine.addInitScript(source);
  }

  // the viewport's size in CSS pixels; mobile lays the page out as a phone
  // does (its meta viewport, no scroll bars), touch makes touch input possible
  async setViewport({width, height, mobile = false, touch = false}) {
    await this.engine.setViewport({width, height, mobile, touch});
  }

  // presses and releases a key combination: KeyboardEvent.key values joined
  // by '+', modifiers first: 'Tab', 'Shift+F10', 'ContextMenu', 'Escape'
  async key(combo) {
    await this.engine.key(combo);
  }

  // types text into the focused element, key by key
  async type(text) {
    await this.engine.type(text);
  }

  // one mouse sequence: {type: 'move', x, y}, {type: 'down', button},
  // {type: 'up', button}, {type: 'pause', ms}; button is 'left', 'middle' or
  // 'right'
  async mouse(actions) {
    await this.engine.pointer('mouse', actions);
  }

  async mouseDown(x, y, button = 'left') {
    await this.mouse([{type: 'move', x, y}, {type: 'down', button}]);
  }

  async mouseMove(x, y) {
    await this.mouse([{type: 'move', x, y}]);
  }

  async mouseUp(x, y, button = 'left') {
    await this.mouse([{type: 'move', x, y}, {type: 'up', button}]);
  }

  async click(x, y, button = 'left') {
    await this.mouse([{type: 'move', x, y}, {type: 'down', button}, {type: 'up', button}]);
  }

  // one touch sequence of one finger, as for mouse() without buttons; needs a
  // viewport set with touch
  async touch(actions) {
    await this.engine.pointer('touch', actions);
  }

  async tap(x, y) {
    await this.touch([{type: 'move', x, y}, {type: 'down'}, {type: 'up'}]);
  }

  // a finger held still at (x, y) for ms
  async longPress(x, y, ms = 1000) {
    await this.touch([{type: 'move', x, y}, {type: 'down'}, {type: 'pause', ms},
                      {type: 'up'}]);
  }

  // the box of the first element that selector finds, in viewport pixels:
  // {left, top, width, height}; null if there is none
  async box(selector) {
    return this.evaluate((s) => {
      const element = document.querySelector(s);
      if (!element) return null;
      const r = element.getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    }, selector);
  }

  // the element's pixels exactly as the page shows them (an Image); its box
  // must lie on whole pixels inside the viewport
  async pixels(selector) {
    const box = await this.box(selector);
    if (!box) throw new Error(`no element ${selector} to capture`);
    const clip = {x: box.left, y: box.top, width: box.width, height: box.height};
    if (!Object.values(clip).every(Number.isInteger)) {
      throw new Error(`${selector} lies off whole pixels: ${JSON.stringify(box)}`);
    }
    return this.engine.screenshot(clip);
  }

  // the whole viewport as an Image
  async screenshot() {
    return this.engine.screenshot(null);
  }

  // axe-core's violations in the page as it stands:
  // [{id, impact, help, targets: [selector...]}]
  async axe() {
    if (!installed('axe-core')) {
      throw new Error('axe-core is not installed: scripts/setup.sh browser installs it');
    }
    const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    return this.evaluate(async (axeSource) => {
      if (!window.axe) (0, eval)(axeSource);
      const results = await window.axe.run(document, {resultTypes: ['violations']});
      return results.violations.map((v) => ({
        id: v.id, impact: v.impact, help: v.help,
        targets: v.nodes.map((node) => node.target.join(' ')),
      }));
    }, source);
  }

  async close() {
    try {
      await this.engine.close();
    } finally {
      if (this.xvfb) await this.xvfb.stop();
    }
  }
}

// Starts a browser of engine ('chromium', 'firefox' or 'webkit') with a fresh
// profile and the default viewport. Chromium only: frameRateLimit: false lets
// frames follow each other as fast as the page makes them; measureMemory
// gives the page performance.memory to the byte and gc().
async function launch(name, options = {}) {
  const engine = engines[name];
  if (!engine) {
    throw new Error(`no engine "${name}": one of ${Object.keys(engines).join(', ')}`);
  }
  // the X server is big enough for MiniBrowser's window around the viewport
  const xvfb = engine.needsDisplay ? await startXvfb('1280x1024') : null;
  let browser;
  try {
    browser = new Browser(await engine.launch(Object.assign({}, options,
                                                             {display: xvfb && xvfb.display})),
                          xvfb);
  } catch (error) {
    if (xvfb) await xvfb.stop();
    throw error;
  }
  await browser.setViewport(defaultViewport);
  return browser;
}

// whether the npm package name is installed (npm ci in tests/web, which
// scripts/setup.sh runs and without which it fails)
function installed(name) {
  try {
    require.resolve(name);
    return true;
  } catch (error) {
    return false;
  }
}

// what engine can do beyond what all can (Browser.can), before it is started
function capabilities(name) {
  return engines[name].can;
}

module.exports = {launch, capabilities, installed, waitUntil, sleep,
                  engineNames: Object.keys(engines), defaultViewport};
