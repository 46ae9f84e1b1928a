// The console in the page: standard output and error reach the page's panel
// byte by byte, as on a terminal (a prompt has no line break, and emscripten's
// own terminal holds text back until one), and standard input is what the
// page's input line has sent. A read that finds no input waits for a line
// without blocking the page: the program is suspended by Asyncify (this file's
// fd_read is listed in ASYNCIFY_IMPORTS) and resumed when a line comes.
//
// The page calls Module.consoleInput(text) with each line it sends, or with
// null at end of input, and supplies Module.consoleOutput(text, fd).

mergeInto(LibraryManager.library, {
  $webConsole__deps: ['$TTY'],
  $webConsole__postset: 'webConsole.attach();',
  $webConsole: {
    // the lines sent, each as its UTF-8 bytes, and the place of the next
    // byte to read: a read costs the same whatever is still waiting, so a
    // paste of millions of digits is read in time in proportion to its length
    input: [],
    line: 0,
    offset: 0,
    ended: false,
    // resumes a read that waits for input
    wake: null,

    attach: function() {
      // emscripten's std streams are its terminals: /dev/tty for input and
      // output, /dev/tty1 for errors; the program sees them as terminals
      Object.assign(TTY.default_tty_ops, webConsole.output(1), {
        get_char: webConsole.nextByte,
      });
      Object.assign(TTY.default_tty1_ops, webConsole.output(2));
      Module['consoleInput'] = webConsole.send;
    },

    output: function(fd) {
      // a character may be split across writes
      var decoder = new TextDecoder();
      var put = function(tty, byte) {
        if (byte === null) return;
        var text = decoder.decode(new Uint8Array([byte]), {stream: true});
        if (text) Module['consoleOutput'](text, fd);
      };
      var nothingHeld = function() {};
      // emscripten 3.1.6 calls it flush, later releases fsync
      return {put_char: put, flush: nothingHeld, fsync: nothingHeld};
    },

    // whether a byte sent is still unread; steps past the lines read up
    waiting: function() {
      var input = webConsole.input;
      while (webConsole.line < input.length &&
             webConsole.offset === input[webConsole.line].length) {
        webConsole.line++;
        webConsole.offset = 0;
      }
      return webConsole.line < input.length;
    },

    // the next byte sent, or null when every byte sent has been read
    nextByte: function() {
      if (webConsole.waiting()) {
        return webConsole.input[webConsole.line][webConsole.offset++];
      }
      // all read: the lines go, rather than every line ever typed staying
      webConsole.input.length = webConsole.line = 0;
      return null;
    },

    send: function(text) {
      if (text === null) {
        webConsole.ended = true;
      } else if (text) {
        webConsole.input.push(new TextEncoder().encode(text));
      }
      var wake = webConsole.wake;
      webConsole.wake = null;
      if (wake) wake();
    },
  },

  // any program that writes gets the panel: -sFORCE_FILESYSTEM keeps the
  // terminals even in a program that never reads
  fd_write__deps: (LibraryManager.library.fd_write__deps || []).concat('$webConsole'),

  // emscripten's own read, kept for the read itself
  $webFdRead: LibraryManager.library.fd_read,
  $webFdRead__deps: LibraryManager.library.fd_read__deps || [],

  fd_read__deps: ['$webFdRead', '$webConsole', '$Asyncify', '$callUserCallback'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    if (fd === 0) {
      if (Asyncify.state === Asyncify.State.Rewinding) {
        // the resumed program is back in the read that waited: end the resume
        Asyncify.handleSleep(function() {});
      } else if (!webConsole.waiting() && !webConsole.ended) {
        return Asyncify.handleSleep(function(wakeUp) {
          webConsole.wake = function() {
            // the resumed program runs on until its next wait or its event
            // loop, whose 'unwind' callUserCallback takes as the normal end
            callUserCallback(function() {
              wakeUp(0);
            });
          };
        });
      }
    }
    return webFdRead(fd, iov, iovcnt, pnum);
  },
});
