// GLUT in the page: what emscripten's GLUT lacks or does differently from a
// desktop GLUT, for a program written against freeglut on X. The window gets
// freeglut's size, place and title rules; pop-up menus are page elements at
// the pointer; the idle callback runs once per display frame; and exit() ends
// the program even while GLUT still holds callbacks.
//
// The page supplies Module.canvas, inside the element that stands in for the
// screen, and may supply Module.windowTitle, an element that shows the title.

// later emscripten releases renamed the runtime's exit to exitJS
var webHasExitJS = '$exitJS' in LibraryManager.library;

mergeInto(LibraryManager.library, {
  // freeglut's rules for the window that the program asks for, and the 16
  // bits in which X carries a position or a size
  $webWindow__deps: ['$webCreateWindow', '$webInitWindowSize', '$FS', 'exit'],
  $webWindow: {
    // freeglut's default size, and the place of a window left to the window
    // manager, which a bare X server keeps: one pixel up and left of the corner
    width: 300,
    height: 300,
    x: -1,
    y: -1,
    // the real canvas: at exit the runtime's Module.canvas is swapped out
    canvas: null,

    create: function(title) {
      // X refuses a window whose size has no bit in its low 16, and Xlib's
      // handler ends the program
      if (!webWindow.width || !webWindow.height) {
        var report = 'X Error of failed request:  BadValue (integer parameter out of range ' +
                     'for operation)\n';
        var bytes = new TextEncoder().encode(report);
        FS.write(FS.getStream(2), bytes, 0, bytes.length);
        _exit(1);
      }
      var canvas = webWindow.canvas = Module['canvas'];
      webInitWindowSize(webWindow.width, webWindow.height);
      canvas.style.left = webWindow.x + 'px';
      canvas.style.top = webWindow.y + 'px';
      var name = UTF8ToString(title);
      document.title = name;
      // an interactive window that takes its keys, named by its title
      canvas.setAttribute('role', 'application');
      canvas.setAttribute('aria-label', name);
      if (Module['windowTitle']) Module['windowTitle'].textContent = name;
      canvas.hidden = false;
      return webCreateWindow(title);
    },
  },

  // emscripten's own, kept for the canvas's size and the GL context
  $webInitWindowSize: LibraryManager.library.glutInitWindowSize,
  $webInitWindowSize__deps: LibraryManager.library.glutInitWindowSize__deps || [],
  $webCreateWindow: LibraryManager.library.glutCreateWindow,
  $webCreateWindow__deps: LibraryManager.library.glutCreateWindow__deps || [],

  glutInitWindowSize__deps: ['$webWindow'],
  glutInitWindowSize: function(width, height) {
    // freeglut keeps its default unless both are positive
    var use = width > 0 && height > 0;
    webWindow.width = use ? width & 0xffff : 300;
    webWindow.height = use ? height & 0xffff : 300;
  },

  glutInitWindowPosition__deps: ['$webWindow'],
  glutInitWindowPosition: function(x, y) {
    // freeglut leaves the window to the window manager unless both are 0 or
    // more; X keeps the low 16 bits, signed
    var use = x >= 0 && y >= 0;
    webWindow.x = use ? (x << 16) >> 16 : -1;
    webWindow.y = use ? (y << 16) >> 16 : -1;
  },

  glutCreateWindow__deps: ['$webWindow'],
  glutCreateWindow: function(title) {
    return webWindow.create(title);
  },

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
