// GLUT in the page: what emscripten's GLUT lacks or does differently from a
// desktop GLUT, for a program written against the desktop one. Pop-up menus
// are page elements at the pointer, the window position places the canvas in
// the page's stage, the idle callback runs once per display frame, and exit()
// ends the program even while GLUT still holds callbacks.

// later emscripten releases renamed the runtime's exit to exitJS
var webHasExitJS = '$exitJS' in LibraryManager.library;

mergeInto(LibraryManager.library, {
  $webMenus__deps: ['$callUserCallback'],
  $webMenus: {
    menus: [],
    // GLUT's "current menu": 1-based, 0 before the first glutCreateMenu
    current: 0,
    // GLUT button number -> menu id
    attached: {},
    listening: false,
    // the open menu's element and the layer that catches a press beside it
    openMenu: null,
    backdrop: null,

    onCanvasPress: function(event) {
      var id = webMenus.attached[event.button];
      if (!id || ABORT) return;
      event.preventDefault();
      webMenus.open(webMenus.menus[id - 1], event.clientX, event.clientY);
    },

    open: function(menu, x, y) {
      webMenus.close();
      // a press beside the menu closes it and goes nowhere else, as with a
      // desktop GLUT: the canvas below never sees it
      var backdrop = document.createElement('div');
      backdrop.className = 'glut-menu-backdrop';
      backdrop.addEventListener('mousedown', function(event) {
        event.preventDefault();
        webMenus.close();
      });
      backdrop.addEventListener('contextmenu', function(event) {
        event.preventDefault();
      });
      var list = document.createElement('ul');
      list.className = 'glut-menu';
      list.setAttribute('role', 'menu');
      list.style.left = x + 'px';
      list.style.top = y + 'px';
      list.addEventListener('contextmenu', function(event) {
        event.preventDefault();
      });
      menu.entries.forEach(function(entry) {
        var item = document.createElement('li');
        item.setAttribute('role', 'menuitem');
        item.textContent = entry.label;
        item.addEventListener('click', function() {
          webMenus.close();
          callUserCallback(function() {
            {{{ makeDynCall('vi', 'menu.func') }}}(entry.value);
          });
        });
        list.appendChild(item);
      });
      document.body.appendChild(backdrop);
      document.body.appendChild(list);
      webMenus.backdrop = backdrop;
      webMenus.openMenu = list;
    },

    close: function() {
      if (webMenus.openMenu) {
        webMenus.openMenu.remove();
        webMenus.backdrop.remove();
        webMenus.openMenu = webMenus.backdrop = null;
      }
    },
  },

  glutCreateMenu__deps: ['$webMenus'],
  glutCreateMenu: function(func) {
    webMenus.menus.push({func: func, entries: []});
    webMenus.current = webMenus.menus.length;
    return webMenus.current;
  },

  glutAddMenuEntry__deps: ['$webMenus'],
  glutAddMenuEntry: function(label, value) {
    var menu = webMenus.menus[webMenus.current - 1];
    if (menu) menu.entries.push({label: UTF8ToString(label), value: value});
  },

  glutAttachMenu__deps: ['$webMenus'],
  glutAttachMenu: function(button) {
    if (!webMenus.current) return;
    webMenus.attached[button] = webMenus.current;
    if (!webMenus.listening) {
      webMenus.listening = true;
      Module['canvas'].addEventListener('mousedown', webMenus.onCanvasPress);
    }
  },

  // the page's stage stands in for the screen: the canvas is absolutely
  // placed in it
  glutInitWindowPosition: function(x, y) {
    Module['canvas'].style.left = x + 'px';
    Module['canvas'].style.top = y + 'px';
  },

  $webIdle__deps: ['$callUserCallback', '$runtimeKeepalivePop'],
  $webIdle: {
    func: 0,
    running: false,
    tick: function() {
      if (ABORT) return;
      if (!webIdle.func) {
        webIdle.running = false;
        runtimeKeepalivePop();
        return;
      }
      callUserCallback(function() {
        {{{ makeDynCall('v', 'webIdle.func') }}}();
      });
      requestAnimationFrame(webIdle.tick);
    },
  },

  // emscripten's own runs the idle callback from a 4 ms timer, several times
  // per drawn frame; a desktop GLUT calls it once between two redisplays
  glutIdleFunc__deps: ['$webIdle', '$runtimeKeepalivePush'],
  glutIdleFunc: function(func) {
    webIdle.func = func;
    if (func && !webIdle.running) {
      webIdle.running = true;
      // a registered idle callback keeps the program alive, as a timer would
      runtimeKeepalivePush();
      requestAnimationFrame(webIdle.tick);
    }
  },

  // emscripten's exit() only halts the current call while anything, such as
  // the idle callback, keeps the runtime alive; a program's exit() ends it
  exit__deps: webHasExitJS
    ? ['$webKeepLastFrame', '$exitJS', '_emscripten_runtime_keepalive_clear']
    : ['$webKeepLastFrame', 'emscripten_force_exit'],
  exit: webHasExitJS ? function(status) {
    webKeepLastFrame();
    __emscripten_runtime_keepalive_clear();
    exitJS(status);
  } : function(status) {
    webKeepLastFrame();
    _emscripten_force_exit(status);
  },
  $webKeepLastFrame: function() {
    // GLUT's handler at exit shrinks its canvas to 1 x 1, which would wipe the
    // last frame: hand it a detached stand-in instead
    Module['canvas'] = document.createElement('canvas');
  },
});
