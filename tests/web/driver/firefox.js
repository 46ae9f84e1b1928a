// Firefox: Debian's firefox-esr, headless, through puppeteer-core and
// WebDriver BiDi (Debian has no geckodriver). Headless Firefox gets WebGL only
// when DISPLAY names an X server; it then renders with llvmpipe. It sends
// touch input but emulates no phone, and WebDriver has no ContextMenu key.
'use strict';

const puppeteer = require('puppeteer-core');
const {PuppeteerEngine} = require('./puppeteer');

const can = {contextMenuKey: false, touch: true, mobile: false, phoneWidth: true, initScript: true};

// one touch sequence as a single BiDi action list, through puppeteer's BiDi
// browsing context: its own touch screen gives each contact a size, a
// pressure and an angle, which Firefox 153 refuses (NS_ERROR_ILLEGAL_VALUE)
async function touch(engine, actions) {
  const steps = actions.map((action) => {
    if (action.type === 'move') return {type: 'pointerMove', x: action.x, y: action.y};
    if (action.type === 'down') return {type: 'pointerDown', button: 0};
    if (action.type === 'up') return {type: 'pointerUp', button: 0};
    return {type: 'pause', duration: action.ms};
  });
  await engine.page.mainFrame().browsingContext.performActions([
    {type: 'pointer', id: 'finger', parameters: {pointerType: 'touch'}, actions: steps},
  ]);
}

async function launch({display, measureMemory = false}) {
  if (measureMemory) throw new Error('only chromium measures a page\'s memory');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    defaultViewport: null,
    env: Object.assign({}, process.env, {DISPLAY: display}),
    extraPrefsFirefox: {
      // one device pixel per CSS pixel, whatever the X server says
      'layout.css.devPixelsPerPx': '1.0',
      // no traffic beyond 127.0.0.1
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  });
  const [page] = await browser.pages();
  return new PuppeteerEngine('firefox', browser, page, can, touch);
}

module.exports = {launch, can, needsDisplay: true};
