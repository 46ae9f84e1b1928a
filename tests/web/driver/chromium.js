// Chromium: Debian's chromium, headless, through Debian's chromium-driver
// (W3C WebDriver), with a fresh profile each time; what WebDriver lacks or
// gets wrong (a capture of a box, a phone's viewport and touch screen, a
// script before the page's own, the ContextMenu key, a button held across
// calls) through the DevTools protocol, which chromium-driver passes on. It
// renders WebGL with SwiftShader on the CPU.
'use strict';

const {startDriver, Session, keyActions, sleep} = require('./webdriver');
const {parseCombo} = require('./keys');
const {Image} = require('./image');

const can = {contextMenuKey: true, touch: true, mobile: true, phoneWidth: true, initScript: true};

class ChromiumEngine {
  constructor(service, session) {
    this.name = 'chromium';
    this.can = can;
    this.service = service;
    this.session = session;
    this.viewport = null;
    // the pointer's place, the mouse buttons held (1 left, 2 right, 4
    // middle), and whether a finger is down
    this.at = {x: 0, y: 0};
    this.buttons = 0;
    this.touching = false;
  }

  async cdp(cmd, params = {}) {
    return this.session.command('POST', '/goog/cdp/execute', {cmd, params});
  }

  async version() {
    return `Chromium ${this.session.capabilities.browserVersion}`;
  }

  async open(url) {
    await this.session.navigate(url);
  }

  async evaluate(fn, ...args) {
    return this.session.execute(fn, args);
  }

  async addInitScript(source) {
    await this.cdp('Page.addScriptToEvaluateOnNewDocument', {source});
  }

  async setViewport({width, height, mobile = false, touch = false}) {
    await this.cdp('Emulation.setDeviceMetricsOverride',
                   {width, height, deviceScaleFactor: 1, mobile});
    await this.cdp('Emulation.setTouchEmulationEnabled', {enabled: touch, maxTouchPoints: 1});
    this.viewport = {width, height, mobile, touch};
  }

  async screenshot(clip) {
    const params = {format: 'png'};
    if (clip) params.clip = Object.assign({scale: 1}, clip);
    const {data} = await this.cdp('Page.captureScreenshot', params);
    return Image.fromPng(Buffer.from(data, 'base64'));
  }

  // the mouse and touch through the protocol's input events: chromium-driver
  // loses track of a held button between two calls (a right button held is
  // moved as the middle one, and released as a move)
  async pointer(kind, actions) {
    if (kind === 'touch' && !(this.viewport && this.viewport.touch)) {
      throw new Error('touch input needs a viewport set with touch: true');
    }
    for (const action of actions) {
      if (action.type === 'pause') {
        await sleep(action.ms);
        continue;
      }
      if (action.type === 'move') this.at = {x: Math.round(action.x), y: Math.round(action.y)};
      if (kind === 'touch') {
        const type = {move: 'touchMove', down: 'touchStart', up: 'touchEnd'}[action.type];
        if (type === 'touchMove' && !this.touching) continue;
        this.touching = type !== 'touchEnd';
        await this.cdp('Input.dispatchTouchEvent',
                       {type, touchPoints: type === 'touchEnd' ? [] : [this.at]});
        continue;
      }
      const bit = {left: 1, right: 2, middle: 4}[action.button];
      if (action.type === 'down') this.buttons |= bit;
      if (action.type === 'up') this.buttons &= ~bit;
      const held = ['left', 'right', 'middle'].find((b, i) => this.buttons & (1 << i)) || 'none';
      await this.cdp('Input.dispatchMouseEvent', Object.assign({}, this.at, {
        type: {move: 'mouseMoved', down: 'mousePressed', up: 'mouseReleased'}[action.type],
        button: action.type === 'move' ? held : action.button,
        buttons: this.buttons,
        clickCount: action.type === 'move' ? 0 : 1,
      }));
    }
  }

  async key(combo) {
    const {modifiers, key} = parseCombo(combo);
    if (key !== 'ContextMenu') {
      await this.session.actions([keyActions(modifiers, key)]);
      return;
    }
    // WebDriver has no code for it; the protocol's key events do
    const flags = {Alt: 1, Control: 2, Meta: 4, Shift: 8};
    const event = {key: 'ContextMenu', code: 'ContextMenu', windowsVirtualKeyCode: 93,
                   modifiers: modifiers.reduce((sum, m) => sum | flags[m], 0)};
    await this.cdp('Input.dispatchKeyEvent', Object.assign({type: 'rawKeyDown'}, event));
    await this.cdp('Input.dispatchKeyEvent', Object.assign({type: 'keyUp'}, event));
  }

  async type(text) {
    const steps = [];
    for (const character of text) {
      steps.push({type: 'keyDown', value: character}, {type: 'keyUp', value: character});
    }
    await this.session.actions([{type: 'key', id: 'keyboard', actions: steps}]);
  }

  async close() {
    try {
      await this.session.quit();
    } finally {
      this.service.stop();
    }
  }
}

async function launch({frameRateLimit = true, measureMemory = false} = {}) {
  const args = [
    '--headless', '--no-sandbox', '--disable-gpu',
    // WebGL on the CPU (SwiftShader); chromium asks for this opt-in now, and
    // the pages are our own
    '--enable-unsafe-swiftshader',
    // no traffic beyond 127.0.0.1
    '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    '--force-device-scale-factor=1', '--hide-scrollbars',
  ];
  if (!frameRateLimit) args.push('--disable-frame-rate-limit', '--disable-gpu-vsync');
  // performance.memory to the byte, and gc() for the page to call first
  if (measureMemory) args.push('--enable-precise-memory-info', '--js-flags=--expose-gc');
  const service = await startDriver('/usr/bin/chromedriver', ['--allowed-ips=127.0.0.1'], {});
  try {
    const session = await Session.create(service.url, {
      'browserName': 'chrome',
      'goog:chromeOptions': {binary: '/usr/bin/chromium', args},
    });
    return new ChromiumEngine(service, session);
  } catch (error) {
    service.stop();
    throw error;
  }
}

module.exports = {launch, can, needsDisplay: false};
