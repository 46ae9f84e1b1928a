// The page's side of a web build (linked in with --pre-js): the panel shows
// what the program writes to its console, the input line sends what is typed
// to its standard input, and the panel says when the program has ended.
(function() {
  var terminal = document.getElementById('terminal');
  var output = document.getElementById('output');
  // the line being written, which the input line follows; each finished line
  // becomes a block of its own, so that a write, and the panel's height that
  // its scroll asks for, lays out only its own line, however much the panel
  // already holds
  var line = document.getElementById('line');
  var input = document.getElementById('input');

  function append(text, kind) {
    var node = document.createTextNode(text);
    if (kind) {
      var span = document.createElement('span');
      span.className = kind;
      span.appendChild(node);
      node = span;
    }
    line.appendChild(node);
  }

  function finishLine() {
    var done = document.createElement('div');
    while (line.firstChild) done.appendChild(line.firstChild);
    output.insertBefore(done, line);
  }

  function show(text, kind) {
    if (!text) return;
    var parts = text.split('\n');
    parts.forEach(function(part, i) {
      var last = i === parts.length - 1;
      if (!last) part += '\n';
      if (part) append(part, kind);
      if (!last) finishLine();
    });
    terminal.scrollTop = terminal.scrollHeight;
  }

  function ended(text) {
    show((line.firstChild ? '\n' : '') + text + '\n', 'status');
    input.disabled = true;
  }

  Module['canvas'] = document.getElementById('canvas');
  Module['windowTitle'] = document.getElementById('window-title');
  Module['consoleOutput'] = function(text, fd) {
    show(text, fd === 2 ? 'stderr' : null);
  };
  // the runtime's own diagnostics, not the program's output: those it calls
  // warnings (its GL emulation says "WARNING: ..." once at start-up) go to the
  // browser's console as warnings, which newer emscriptens log as errors
  Module['printErr'] = function(text) {
    (/^WARNING:/.test(text) ? console.warn : console.error)(text);
  };
  Module['onExit'] = function(status) {
    ended('[program ended with status ' + status + ']');
  };
  Module['onAbort'] = function(what) {
    ended('[program aborted: ' + what + ']');
  };

  // as on a terminal: Enter sends the line, Ctrl+D sends what is typed
  // without a line break, or ends the input when nothing is
  input.addEventListener('keydown', function(event) {
    var text = input.value;
    if (event.key === 'Enter') {
      text += '\n';
    } else if (event.key !== 'd' || !event.ctrlKey) {
      return;
    }
    event.preventDefault();
    input.value = '';
    show(text, null);
    Module['consoleInput'](text || null);
  });
  terminal.addEventListener('click', function() {
    input.focus();
  });
  input.focus();
})();
