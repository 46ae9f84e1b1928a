// A W3C WebDriver client over HTTP (Node's fetch), for the drivers that
// Debian ships: chromium-driver and WebKitWebDriver. Each is started on a
// free port of 127.0.0.1 in a process group of its own, with the browser
// under it, so that stopping it ends them all.
'use strict';

const net = require('node:net');
const {spawn} = require('node:child_process');

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts the driver program with args and --port; resolves to {url, stop}
// once it answers.
async function startDriver(program, args, env) {
  const port = await freePort();
  const child = spawn(program, args.concat(`--port=${port}`), {
    stdio: ['ignore', 'ignore', 'pipe'], detached: true, env: Object.assign({}, process.env, env),
  });
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  child.on('error', (error) => { log += error.message; });
  const stop = () => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch (error) {
      if (error.code !== 'ESRCH') throw error;
    }
  };
  // a test that dies still takes the browser with it
  process.once('exit', stop);
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 10000;
  for (;;) {
    try {
      if ((await fetch(url + '/status')).ok) return {url, stop};
    } catch (error) {
      if (child.exitCode !== null || child.pid === undefined || Date.now() > deadline) {
        stop();
        throw new Error(`${program} did not answer on ${url} within 10 s: ${log}`);
      }
    }
    await sleep(50);
  }
}

class Session {
  constructor(url, id, capabilities) {
    this.base = `${url}/session/${id}`;
    this.capabilities = capabilities;
  }

  static async create(url, capabilities) {
    const answer = await request('POST', `${url}/session`,
                                 {capabilities: {alwaysMatch: capabilities}});
    return new Session(url, answer.sessionId, answer.capabilities);
  }

  // the value of one command: method, path under the session, body
  async command(method, path, body) {
    return request(method, this.base + path, body);
  }

  async navigate(url) {
    await this.command('POST', '/url', {url});
  }

  // fn (a function) called with args in the page; a promise it returns is
  // waited for
  async execute(fn, args) {
    return this.command('POST', '/execute/sync',
                        {script: `return (${fn}).apply(null, arguments);`, args});
  }

  // the driver keeps what is held down from one call to the next: a press
  // and its release may come in separate calls
  async actions(actions) {
    await this.command('POST', '/actions', {actions});
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async quit() {
    await request('DELETE', this.base);
  }
}

async function request(method, url, body) {
  const response = await fetch(url, {
    method, headers: {'Content-Type': 'application/json; charset=utf-8'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok || (answer.value && answer.value.error)) {
    const {error, message} = answer.value || {};
    throw new Error(`WebDriver ${method} ${url.replace(/^.*\/session\/[^/]*/, '')}: ` +
                    `${error}: ${message}`);
  }
  return answer.value;
}

// W3C key codes of the keys that have no character of their own
const keyCodes = {
  Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Meta: '\uE03D', Tab: '\uE004',
  Enter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Delete: '\uE017', ArrowUp: '\uE013',
  ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014', Home: '\uE011', End: '\uE010',
  PageUp: '\uE00E', PageDown: '\uE00F', F10: '\uE03A',
};

// one key combination as a W3C key action source
function keyActions(modifiers, key) {
  const code = (k) => keyCodes[k] || k;
  const steps = [];
  for (const m of modifiers) steps.push({type: 'keyDown', value: code(m)});
  steps.push({type: 'keyDown', value: code(key)}, {type: 'keyUp', value: code(key)});
  for (const m of [...modifiers].reverse()) steps.push({type: 'keyUp', value: code(m)});
  return {type: 'key', id: 'keyboard', actions: steps};
}

// one pointer sequence of the driver layer as a W3C pointer action source
function pointerActions(kind, actions) {
  const buttons = {left: 0, middle: 1, right: 2};
  const steps = actions.map((action) => {
    if (action.type === 'move') {
      return {type: 'pointerMove', x: Math.round(action.x), y: Math.round(action.y),
              origin: 'viewport', duration: 0};
    }
    if (action.type === 'pause') return {type: 'pause', duration: action.ms};
    return {type: action.type === 'down' ? 'pointerDown' : 'pointerUp',
            button: kind === 'touch' ? 0 : buttons[action.button]};
  });
  return {type: 'pointer', id: kind, parameters: {pointerType: kind}, actions: steps};
}

module.exports = {startDriver, Session, keyActions, pointerActions, sleep};
