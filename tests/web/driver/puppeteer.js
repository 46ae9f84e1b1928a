// The engines that puppeteer-core drives: Chromium through the DevTools
// protocol and Firefox through WebDriver BiDi. chromium.js and firefox.js say
// how each is started and what it can do; the rest is the same for both.
'use strict';

const {parseCombo} = require('./keys');
const {Image} = require('./image');

const mouseButtons = {left: 'left', middle: 'middle', right: 'right'};

class PuppeteerEngine {
  constructor(name, browser, page, can, touch) {
    this.name = name;
    this.can = can;
    this.browser = browser;
    this.page = page;
    // touch(actions): the engine's way to send one touch sequence
    this.touch = touch;
    this.viewport = null;
  }

  async version() {
    return this.browser.version();
  }

  async open(url) {
    await this.page.goto(url, {waitUntil: 'load'});
  }

  async evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async addInitScript(source) {
    await this.page.evaluateOnNewDocument(source);
  }

  async setViewport({width, height, mobile = false, touch = false}) {
    if (mobile && !this.can.mobile) throw new Error(`${this.name} cannot emulate a phone`);
    if (touch && !this.can.touch) throw new Error(`${this.name} cannot send touch input`);
    const viewport = {width, height, deviceScaleFactor: 1};
    if (this.can.mobile) Object.assign(viewport, {isMobile: mobile, hasTouch: touch});
    await this.page.setViewport(viewport);
    this.viewport = {width, height, mobile, touch};
  }

  async screenshot(clip) {
    // the viewport as it is: a capture beyond it would resize it first
    const png = await this.page.screenshot({type: 'png', clip, captureBeyondViewport: false});
    return Image.fromPng(png);
  }

  async pointer(kind, actions) {
    if (kind === 'touch') {
      if (!this.viewport || !this.viewport.touch) {
        throw new Error('touch input needs a viewport set with touch: true');
      }
      return this.touch(this, actions);
    }
    // puppeteer's mouse keeps what is held from one call to the next, so a
    // press and its release may come in separate calls
    const mouse = this.page.mouse;
    for (const action of actions) {
      if (action.type === 'move') {
        await mouse.move(action.x, action.y);
      } else if (action.type === 'down') {
        await mouse.down({button: mouseButtons[action.button]});
      } else if (action.type === 'up') {
        await mouse.up({button: mouseButtons[action.button]});
      } else {
        await new Promise((done) => setTimeout(done, action.ms));
      }
    }
  }

  async key(combo) {
    const {modifiers, key} = parseCombo(combo);
    if (key === 'ContextMenu' && !this.can.contextMenuKey) {
      throw new Error(`${this.name} cannot send the ContextMenu key`);
    }
    const keyboard = this.page.keyboard;
    for (const modifier of modifiers) await keyboard.down(modifier);
    await keyboard.press(key);
    for (const modifier of modifiers.reverse()) await keyboard.up(modifier);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  async close() {
    await this.browser.close();
  }
}

module.exports = {PuppeteerEngine};
