// Serves a directory on 127.0.0.1 as scripts/web.sh does, with Python's
// http.server: the browser tests, Lighthouse and the benchmark see the page
// as a visitor of scripts/web.sh does, headers and all.
'use strict';

const {spawn} = require('node:child_process');

// Serves DIRECTORY on a free port; resolves to {url, close}, url ending in '/'.
function serve(directory) {
  // unbuffered, so that the line with the port arrives at once
  const server = spawn('/usr/bin/python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1',
                                            '--directory', directory, '0'],
                       {stdio: ['ignore', 'pipe', 'ignore']});
  return new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => fail('did not start within 10 s'), 10000);
    function fail(why) {
      clearTimeout(timer);
      server.kill();
      reject(new Error('http.server for ' + directory + ' ' + why + ': ' + said));
    }
    server.on('error', (error) => fail('could not be run (' + error.message + ')'));
    server.on('exit', (code) => fail('ended with status ' + code));
    server.stdout.on('data', function listen(chunk) {
      said += chunk;
      const port = /port (\d+)/.exec(said);
      if (!port) return;
      clearTimeout(timer);
      server.stdout.off('data', listen);
      server.removeAllListeners('exit');
      server.stdout.resume();
      const exited = new Promise((done) => server.on('exit', done));
      resolve({
        url: 'http://127.0.0.1:' + port[1] + '/',
        close: async () => {
          if (server.exitCode === null && server.signalCode === null) {
            server.kill();
            await exited;
          }
        },
      });
    });
  });
}

module.exports = {serve};
