// WebKit: Debian's webkit2gtk-driver, WebKitWebDriver driving MiniBrowser
// through selenium-webdriver, on an X server (it has no headless mode).
// WebKitWebDriver's own input is not a person's: a middle button held
// between calls is never released, a right press and release give the page
// no pointer events at all, only its contextmenu, and keys reach the page
// but not the browser (Shift+F10 raises no contextmenu event; WebDriver
// cannot name the ContextMenu key). So mouse and keys go through the X
// server as a person's would (xdotool, XTest); typed text goes through
// WebDriver. Its screenshots are of the whole viewport: an element's comes
// out nearly empty after a resize. It has no touch input and no phone
// emulation.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {execFile} = require('node:child_process');
const {Builder} = require('selenium-webdriver');
const {DriverService} = require('selenium-webdriver/remote');
const {parseCombo} = require('./keys');
const {Image} = require('./image');

// MiniBrowser's toolbar keeps its window 447 pixels wide or more
const can = {
  contextMenuKey: true, touch: false, mobile: false, phoneWidth: false, initScript: false,
};

// X's names for keys, where they differ from KeyboardEvent.key's
const xModifiers = {Shift: 'shift', Control: 'ctrl', Alt: 'alt', Meta: 'super'};
const xKeys = {
  Enter: 'Return', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  ContextMenu: 'Menu', PageUp: 'Prior', PageDown: 'Next', ' ': 'space',
};
const xButtons = {left: 1, middle: 2, right: 3};

// MiniBrowser lives beside WebKit's library, whose directory is named after
// its API version (webkit2gtk-4.1 on Debian 12, also webkitgtk-6.0 on 13)
function miniBrowser() {
  for (const triplet of fs.readdirSync('/usr/lib')) {
    const dir = path.join('/usr/lib', triplet);
    if (!triplet.includes('-linux-') || !fs.statSync(dir).isDirectory()) continue;
    for (const webkit of fs.readdirSync(dir).filter((name) => name.startsWith('webkit')).sort()) {
      const binary = path.join(dir, webkit, 'MiniBrowser');
      if (fs.existsSync(binary)) return binary;
    }
  }
  throw new Error('no MiniBrowser under /usr/lib/*/webkit*/: is webkit2gtk-driver installed?');
}

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// counts the page's pointer and key events, so that the engine can wait for
// the page to have seen what it sent through the X server
function seenInput() {
  if (!window.driverSeen) {
    window.driverSeen = {pointer: 0, key: 0};
    for (const type of ['pointerdown', 'pointermove', 'pointerup']) {
      window.addEventListener(type, () => { window.driverSeen.pointer++; }, true);
    }
    window.addEventListener('keydown', () => { window.driverSeen.key++; }, true);
  }
  return window.driverSeen;
}

class WebKitEngine {
  constructor(service, driver, display) {
    this.name = 'webkit';
    this.can = can;
    this.service = service;
    this.driver = driver;
    this.display = display;
    this.viewport = null;
    // the X pointer's place, so that a move to where it is sends nothing
    this.pointerAt = null;
  }

  async version() {
    const capabilities = await this.driver.getCapabilities();
    return `${capabilities.get('browserName')} ${capabilities.get('browserVersion')}`;
  }

  async open(url) {
    await this.driver.get(url);
  }

  async evaluate(fn, ...args) {
    return this.driver.executeScript(fn, ...args);
  }

  async addInitScript() {
    throw new Error('webkit cannot run a script before a page\'s own');
  }

  // the window's size for a viewport of width x height, found by asking the
  // page what the window's frame takes
  async setViewport({width, height, mobile = false, touch = false}) {
    if (mobile) throw new Error('webkit cannot emulate a phone');
    if (touch) throw new Error('webkit cannot send touch input');
    const window = this.driver.manage().window();
    for (let attempt = 0; attempt < 3; attempt++) {
      const [frameWidth, frameHeight, innerWidth, innerHeight] = await this.evaluate(
          () => [outerWidth - innerWidth, outerHeight - innerHeight, innerWidth, innerHeight]);
      if (innerWidth === width && innerHeight === height) {
        this.viewport = {width, height, mobile, touch};
        return;
      }
      await window.setRect({x: 0, y: 0, width: width + frameWidth, height: height + frameHeight});
      await this.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    }
    throw new Error(`webkit: no window gives a ${width} x ${height} viewport`);
  }

  async screenshot(clip) {
    // two frames drawn since the last change, or the capture may come out
    // blank after a resize
    await this.evaluate(() => new Promise(
        (done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
    const image = Image.fromPng(Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    return clip ? image.crop(clip.x, clip.y, clip.width, clip.height) : image;
  }

  xdotool(...args) {
    return new Promise((resolve, reject) => {
      execFile('xdotool', args, {env: Object.assign({}, process.env, {DISPLAY: this.display})},
               (error, stdout, stderr) => {
                 if (error) reject(new Error(`xdotool ${args.join(' ')}: ${stderr || error}`));
                 else resolve(stdout);
               });
    });
  }

  // runs xdotool ARGS and waits until the page has seen one more event of
  // KIND ('pointer' or 'key') than before
  async throughX(kind, ...args) {
    const before = (await this.evaluate(seenInput))[kind];
    await this.xdotool(...args);
    const deadline = Date.now() + 5000;
    while ((await this.evaluate(seenInput))[kind] === before) {
      if (Date.now() > deadline) {
        throw new Error(`webkit: the page saw no ${kind} event after xdotool ${args.join(' ')}`);
      }
      await sleep(10);
    }
  }

  // the viewport's top left on the X screen: the window's frame is its
  // toolbar, above the viewport
  async viewportOrigin() {
    return this.evaluate(() => [screenX + outerWidth - innerWidth,
                                screenY + outerHeight - innerHeight]);
  }

  async pointer(kind, actions) {
    if (kind === 'touch') throw new Error('webkit cannot send touch input');
    const [left, top] = await this.viewportOrigin();
    for (const action of actions) {
      if (action.type === 'move') {
        const x = left + Math.round(action.x);
        const y = top + Math.round(action.y);
        if (this.pointerAt && this.pointerAt[0] === x && this.pointerAt[1] === y) continue;
        await this.throughX('pointer', 'mousemove', String(x), String(y));
        this.pointerAt = [x, y];
      } else if (action.type === 'down') {
        await this.throughX('pointer', 'mousedown', String(xButtons[action.button]));
      } else if (action.type === 'up') {
        await this.throughX('pointer', 'mouseup', String(xButtons[action.button]));
      } else {
        await sleep(action.ms);
      }
    }
  }

  async key(combo) {
    const {modifiers, key} = parseCombo(combo);
    const names = modifiers.map((m) => xModifiers[m]).concat(xKeys[key] || key);
    await this.throughX('key', 'key', names.join('+'));
  }

  async type(text) {
    await this.driver.actions().sendKeys(text).perform();
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      await this.service.kill();
    }
  }
}

async function launch({display, measureMemory = false}) {
  if (measureMemory) throw new Error('only chromium measures a page\'s memory');
  // on 127.0.0.1 alone, a free port, and the private X server
  const service = new DriverService.Builder('WebKitWebDriver')
                      .addArguments('--host=127.0.0.1')
                      .setHostname('127.0.0.1')
                      .setEnvironment(Object.assign({}, process.env, {DISPLAY: display}))
                      .build();
  let driver;
  try {
    driver = await new Builder().usingServer(await service.start()).withCapabilities({
      'browserName': 'MiniBrowser',
      'webkitgtk:browserOptions': {binary: miniBrowser(), args: ['--automation']},
    }).build();
  } catch (error) {
    await service.kill();
    throw error;
  }
  return new WebKitEngine(service, driver, display);
}

module.exports = {launch, can, needsDisplay: true};
