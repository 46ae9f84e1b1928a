// Firefox: Debian's firefox-esr, headless, through WebDriver BiDi (Debian has
// no geckodriver), spoken over a WebSocket of Debian's node-ws, with a fresh
// profile each time. Headless Firefox gets WebGL only when DISPLAY names an X
// server; it then renders with llvmpipe. It sends touch input but emulates no
// phone, and WebDriver has no ContextMenu key.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {spawn} = require('node:child_process');
const {keyActions, pointerActions} = require('./webdriver');
const {parseCombo} = require('./keys');
const {Image} = require('./image');

// Debian's node modules, where Debian's nodejs looks by itself and another
// build of nodejs does not
const WebSocket = require(require.resolve('ws', {paths: module.paths.concat('/usr/share/nodejs')}));

const can = {contextMenuKey: false, touch: true, mobile: false, phoneWidth: true, initScript: true};

const prefs = {
  // one device pixel per CSS pixel, whatever the X server says
  'layout.css.devPixelsPerPx': '1.0',
  // no traffic beyond 127.0.0.1 (the remote agent's recommended preferences,
  // on by default, turn off the rest)
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
};

class Bidi {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.waiting = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(data);
      const reply = this.waiting.get(message.id);
      if (!reply) return;
      this.waiting.delete(message.id);
      if (message.type === 'error') {
        reply.reject(new Error(`BiDi ${reply.method}: ${message.error}: ${message.message}`));
      } else {
        reply.resolve(message.result);
      }
    });
    socket.on('close', () => {
      for (const reply of this.waiting.values()) {
        reply.reject(new Error(`BiDi ${reply.method}: the browser closed the connection`));
      }
      this.waiting.clear();
    });
  }

  send(method, params = {}) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, {method, resolve, reject});
      this.socket.send(JSON.stringify({id, method, params}));
    });
  }
}

class FirefoxEngine {
  constructor(child, profile, bidi, context) {
    this.name = 'firefox';
    this.can = can;
    this.child = child;
    this.profile = profile;
    this.bidi = bidi;
    this.context = context;
    this.viewport = null;
  }

  async version() {
    return `Firefox ${this.browserVersion}`;
  }

  async open(url) {
    await this.bidi.send('browsingContext.navigate', {context: this.context, url, wait: 'complete'});
  }

  // arguments and result cross as JSON text, so that they are plain values
  async evaluate(fn, ...args) {
    const answer = await this.bidi.send('script.callFunction', {
      functionDeclaration: `async function(json) {
        const value = await (${fn}).apply(null, JSON.parse(json));
        return value === undefined ? undefined : JSON.stringify(value);
      }`,
      arguments: [{type: 'string', value: JSON.stringify(args)}],
      target: {context: this.context}, awaitPromise: true, resultOwnership: 'none',
    });
    if (answer.type === 'exception') {
      throw new Error(`in the page: ${answer.exceptionDetails.text}`);
    }
    return answer.result.type === 'string' ? JSON.parse(answer.result.value) : undefined;
  }

  async addInitScript(source) {
    await this.bidi.send('script.addPreloadScript',
                         {functionDeclaration: `() => {\n${source}\n}`});
  }

  async setViewport({width, height, mobile = false, touch = false}) {
    if (mobile) throw new Error('firefox cannot emulate a phone');
    await this.bidi.send('browsingContext.setViewport',
                         {context: this.context, viewport: {width, height}, devicePixelRatio: 1});
    this.viewport = {width, height, mobile, touch};
  }

  async screenshot(clip) {
    const params = {context: this.context, origin: 'viewport'};
    if (clip) params.clip = Object.assign({type: 'box'}, clip);
    const {data} = await this.bidi.send('browsingContext.captureScreenshot', params);
    return Image.fromPng(Buffer.from(data, 'base64'));
  }

  async pointer(kind, actions) {
    if (kind === 'touch' && !(this.viewport && this.viewport.touch)) {
      throw new Error('touch input needs a viewport set with touch: true');
    }
    await this.bidi.send('input.performActions',
                         {context: this.context, actions: [pointerActions(kind, actions)]});
  }

  async key(combo) {
    const {modifiers, key} = parseCombo(combo);
    if (key === 'ContextMenu') throw new Error('firefox cannot send the ContextMenu key');
    await this.bidi.send('input.performActions',
                         {context: this.context, actions: [keyActions(modifiers, key)]});
  }

  async type(text) {
    const steps = [];
    for (const character of text) {
      steps.push({type: 'keyDown', value: character}, {type: 'keyUp', value: character});
    }
    await this.bidi.send('input.performActions', {
      context: this.context, actions: [{type: 'key', id: 'keyboard', actions: steps}],
    });
  }

  async close() {
    try {
      await Promise.race([this.bidi.send('browser.close'),
                          new Promise((done) => setTimeout(done, 5000))]);
    } catch (error) {
      // the browser may close the connection before it answers
    } finally {
      stopGroup(this.child);
      await new Promise((done) => (this.child.exitCode === null ? this.child.on('exit', done)
                                                                : done()));
      fs.rmSync(this.profile, {recursive: true, force: true});
    }
  }
}

function stopGroup(child) {
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch (error) {
    if (error.code !== 'ESRCH') throw error;
  }
}

// starts firefox-esr with a fresh profile; resolves to {child, profile, url}
// once its remote agent says where it listens
function start(display) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'checkercube-firefox.'));
  fs.writeFileSync(path.join(profile, 'user.js'), Object.entries(prefs)
      .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
      .join(''));
  const child = spawn('/usr/bin/firefox-esr',
                      ['--headless', '--no-remote', '--profile', profile,
                       '--remote-debugging-port=0', 'about:blank'],
                      {stdio: ['ignore', 'ignore', 'pipe'], detached: true,
                       env: Object.assign({}, process.env, {DISPLAY: display})});
  process.once('exit', () => stopGroup(child));
  return new Promise((resolve, reject) => {
    let log = '';
    const timer = setTimeout(() => fail('did not start its remote agent within 30 s'), 30000);
    function fail(why) {
      clearTimeout(timer);
      stopGroup(child);
      fs.rmSync(profile, {recursive: true, force: true});
      reject(new Error(`firefox-esr ${why}: ${log}`));
    }
    child.on('error', (error) => fail('could not be run: ' + error.message));
    child.on('exit', (code) => fail('ended with status ' + code));
    child.stderr.on('data', function listen(chunk) {
      log += chunk;
      const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(log);
      if (!found) return;
      clearTimeout(timer);
      child.stderr.off('data', listen);
      child.stderr.resume();
      child.removeAllListeners('exit');
      resolve({child, profile, url: found[1]});
    });
  });
}

async function launch({display, measureMemory = false}) {
  if (measureMemory) throw new Error('only chromium measures a page\'s memory');
  const {child, profile, url} = await start(display);
  try {
    const socket = new WebSocket(url + '/session');
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    const bidi = new Bidi(socket);
    const session = await bidi.send('session.new', {capabilities: {}});
    const {contexts} = await bidi.send('browsingContext.getTree', {maxDepth: 0});
    const engine = new FirefoxEngine(child, profile, bidi, contexts[0].context);
    engine.browserVersion = session.capabilities.browserVersion;
    return engine;
  } catch (error) {
    stopGroup(child);
    fs.rmSync(profile, {recursive: true, force: true});
    throw error;
  }
}

module.exports = {launch, can, needsDisplay: true};
