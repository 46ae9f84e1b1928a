// A private X server for the engines that need one: headless Firefox gets
// WebGL only when DISPLAY names an X server, and MiniBrowser has no headless
// mode at all.
'use strict';

const {spawn} = require('node:child_process');

// Starts Xvfb on a free display; resolves to {display, stop}.
function startXvfb(screen = '1280x1024') {
  // -displayfd picks a free display, so that runs beside this one never collide
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen + 'x24', '-nolisten',
                                'tcp', '-noreset'],
                       {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let log = '';
  server.stderr.on('data', (chunk) => { log += chunk; });
  return new Promise((resolve, reject) => {
    let number = '';
    const timer = setTimeout(() => fail('did not start within 10 s'), 10000);
    function fail(why) {
      clearTimeout(timer);
      server.kill();
      reject(new Error('Xvfb ' + why + '; its log: ' + log));
    }
    server.on('error', (error) => fail('could not be run: ' + error.message));
    server.on('exit', (code) => fail('ended with status ' + code));
    server.stdio[3].on('data', function listen(chunk) {
      number += chunk;
      if (!number.includes('\n')) return;
      clearTimeout(timer);
      server.stdio[3].off('data', listen);
      server.removeAllListeners('exit');
      const exited = new Promise((done) => server.on('exit', done));
      resolve({
        display: ':' + number.trim(),
        stop: async () => {
          if (server.exitCode === null && server.signalCode === null) {
            server.kill();
            await exited;
          }
        },
      });
    });
  });
}

module.exports = {startXvfb};
