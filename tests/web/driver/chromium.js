// Chromium: Debian's chromium, headless, through puppeteer-core and the
// DevTools protocol, with a fresh profile each time. It renders WebGL with
// SwiftShader on the CPU, emulates a phone's viewport and touch, and takes
// every key, the ContextMenu key among them.
'use strict';

const puppeteer = require('puppeteer-core');
const {PuppeteerEngine} = require('./puppeteer');

const can = {contextMenuKey: true, touch: true, mobile: true, phoneWidth: true, initScript: true};

// one touch sequence through the protocol's touch events, which chromium
// turns into pointer and touch events as a touch screen's
async function touch(engine, actions) {
  const screen = engine.page.touchscreen;
  let at = null;
  let down = false;
  for (const action of actions) {
    if (action.type === 'move') {
      at = action;
      if (down) await screen.touchMove(at.x, at.y);
    } else if (action.type === 'down') {
      await screen.touchStart(at.x, at.y);
      down = true;
    } else if (action.type === 'up') {
      await screen.touchEnd();
      down = false;
    } else {
      await new Promise((done) => setTimeout(done, action.ms));
    }
  }
}

async function launch({frameRateLimit = true, measureMemory = false} = {}) {
  const args = [
    '--no-sandbox', '--disable-gpu',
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
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, args, defaultViewport: null,
  });
  const [page] = await browser.pages();
  return new PuppeteerEngine('chromium', browser, page, can, touch);
}

module.exports = {launch, can, needsDisplay: false};
