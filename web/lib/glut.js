// GLUT in the page: what emscripten's GLUT lacks or does differently from a
// desktop GLUT, for a program written against freeglut on X. The window gets
// freeglut's size, place and title rules; the mouse, a touch screen and the
// keyboard reach the program's mouse callback and its pop-up menus as they
// would on a desktop; the idle callback runs once per display frame; and
// exit() ends the program even while GLUT still holds callbacks.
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
      canvas.tabIndex = 0;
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

  // The mouse callback and the menus, fed from pointer events: a mouse or a
  // pen press on the canvas is a GLUT press; on a touch screen a tap is a
  // left click and a long press the right button. emscripten's GLUT never
  // gets the callback, so that its own mouse and touch handling reports
  // nothing.
  $webInput__deps: ['$webWindow', '$webMenus', '$callUserCallback'],
  $webInput: {
    func: 0,
    listening: false,
    // the GLUT buttons pressed on the canvas, as bits: each one's release is
    // reported wherever it happens, as X's implicit grab does
    held: 0,
    // the finger on the canvas that may yet be a tap or a long press
    touch: null,
    // as long as a phone's own long press, and as far as a finger drifts
    // in a tap
    longPressMs: 500,
    slop: 10,

    listen: function() {
      if (webInput.listening) return;
      webInput.listening = true;
      var canvas = webWindow.canvas || Module['canvas'];
      ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function(type) {
        window.addEventListener(type, webInput.onPointer, true);
      });
      canvas.addEventListener('keydown', webInput.onKey);
      // the browser's own menu would cover the program's
      document.addEventListener('contextmenu', webInput.onContextMenu);
    },

    // the canvas pixel under a pointer, whatever the page's scroll or scale
    point: function(event) {
      var canvas = webWindow.canvas;
      var box = canvas.getBoundingClientRect();
      return [Math.floor((event.clientX - box.left) * canvas.width / box.width),
              Math.floor((event.clientY - box.top) * canvas.height / box.height)];
    },

    // clientX and clientY give where a menu opens
    press: function(button, at, clientX, clientY) {
      if (webMenus.attached[button]) {
        webMenus.open(webMenus.attached[button], clientX, clientY, false);
      } else {
        webInput.held |= 1 << button;
        webInput.report(button, 0, at);
      }
    },

    release: function(button, at) {
      if (!(webInput.held & (1 << button))) return;
      webInput.held &= ~(1 << button);
      webInput.report(button, 1, at);
    },

    report: function(button, state, at) {
      if (!webInput.func) return;
      callUserCallback(function() {
        {{{ makeDynCall('viiii', 'webInput.func') }}}(button, state, at[0], at[1]);
      });
    },

    // Every mouse or pen event, decoded into the press or release of a GLUT
    // button (GLUT numbers the left, middle and right buttons as the DOM
    // does); a press or release while another button is held comes as a move
    onPointer: function(event) {
      if (ABORT) return;
      if (event.pointerType === 'touch') {
        webInput.onTouch(event);
        return;
      }
      var button = event.button;
      if (button < 0 || button > 2) {
        if (webMenus.openList) webMenus.hover(event);
        return;
      }
      var at = webInput.point(event);
      if (event.buttons & [1, 4, 2][button]) {
        if (webMenus.openList) {
          webMenus.press(event);
        } else if (event.target === webWindow.canvas) {
          // no text selection or autoscroll starts from the window
          event.preventDefault();
          webWindow.canvas.focus({preventScroll: true});
          webInput.press(button, at, event.clientX, event.clientY);
        }
      } else {
        webInput.release(button, at);
        if (webMenus.openList) webMenus.release(event);
      }
    },

    onTouch: function(event) {
      var touch = webInput.touch;
      if (event.type === 'pointerdown' && webMenus.openList) {
        // a tap beside the menu closes it and goes nowhere else; one on the
        // menu is its entry's click
        if (!webMenus.openList.contains(event.target)) webMenus.close(true);
        return;
      }
      if (event.type === 'pointerdown') {
        // a second finger is a pinch, not a press
        if (touch) {
          webInput.forget();
        } else if (event.target === webWindow.canvas) {
          webInput.watch(event);
        }
        return;
      }
      if (!touch || event.pointerId !== touch.id) return;
      if (event.type === 'pointermove') {
        if (Math.hypot(event.clientX - touch.clientX, event.clientY - touch.clientY) >
            webInput.slop) {
          webInput.forget();
        }
      } else if (event.type === 'pointerup') {
        webInput.forget();
        webInput.press(0, touch.at, touch.clientX, touch.clientY);
        webInput.release(0, touch.at);
      } else {
        // the browser took the finger for a scroll or a zoom
        webInput.forget();
      }
    },

    watch: function(event) {
      webInput.touch = {
        id: event.pointerId,
        at: webInput.point(event),
        clientX: event.clientX,
        clientY: event.clientY,
        timer: setTimeout(webInput.longPress, webInput.longPressMs),
      };
    },

    forget: function() {
      if (webInput.touch) clearTimeout(webInput.touch.timer);
      webInput.touch = null;
    },

    longPress: function() {
      var touch = webInput.touch;
      webInput.forget();
      if (!touch || ABORT) return;
      webInput.press(2, touch.at, touch.clientX, touch.clientY);
      webInput.release(2, touch.at);
    },

    onContextMenu: function(event) {
      var canvas = webWindow.canvas;
      if (event.target !== canvas && !webMenus.owns(event.target)) return;
      event.preventDefault();
      // a phone that finds the long press first: the finger's menu opens now
      if (webInput.touch && event.target === canvas) {
        clearTimeout(webInput.touch.timer);
        webInput.longPress();
      }
    },

    // the keyboard's menu keys, as the desktop's: the ContextMenu key, or
    // Shift+F10
    onKey: function(event) {
      if (ABORT) return;
      if (event.key !== 'ContextMenu' && !(event.key === 'F10' && event.shiftKey)) return;
      var menu = webMenus.attached[2] || webMenus.attached[0] || webMenus.attached[1];
      if (!menu) return;
      event.preventDefault();
      // at the corner of the window's part that the visitor can see
      var box = webWindow.canvas.getBoundingClientRect();
      var view = webMenus.viewport();
      webMenus.open(menu, Math.min(Math.max(box.left, view.left), box.right),
                    Math.min(Math.max(box.top, view.top), box.bottom), true);
    },
  },

  glutMouseFunc__deps: ['$webInput'],
  glutMouseFunc: function(func) {
    webInput.func = func;
    webInput.listen();
  },

  // Pop-up menus as the WAI-ARIA menu pattern: a list of menu items at the
  // pointer, with freeglut's ways to choose and to leave it, and the
  // keyboard's. The open menu's layer catches a press beside it.
  $webMenus__deps: ['$webWindow', '$callUserCallback'],
  $webMenus: {
    menus: [],
    // GLUT's "current menu": 1-based, 0 before the first glutCreateMenu
    current: 0,
    // GLUT button number -> menu id
    attached: {},
    // the open menu's id and list, and the layer behind it
    openId: 0,
    openList: null,
    backdrop: null,
    // the entry that the pointer gave the focus to
    hovered: null,

    owns: function(node) {
      return !!webMenus.openList &&
             (webMenus.openList.contains(node) || webMenus.backdrop === node);
    },

    // the part of the page that the visitor sees, in the page's coordinates:
    // a menu stays inside it, as freeglut's stays on the screen
    viewport: function() {
      var view = window.visualViewport;
      var left = view ? view.offsetLeft : 0;
      var top = view ? view.offsetTop : 0;
      var width = view ? view.width : document.documentElement.clientWidth;
      var height = view ? view.height : document.documentElement.clientHeight;
      return {left: left, top: top, right: left + width, bottom: top + height};
    },

    open: function(id, x, y, byKeyboard) {
      webMenus.close(false);
      var menu = webMenus.menus[id - 1];
      webMenus.openId = id;
      var list = document.createElement('ul');
      list.className = 'glut-menu';
      list.setAttribute('role', 'menu');
      list.setAttribute('aria-label', document.title);
      list.tabIndex = -1;
      menu.entries.forEach(function(entry) {
        var item = document.createElement('li');
        item.setAttribute('role', 'menuitem');
        item.tabIndex = -1;
        item.textContent = entry.label;
        // a tap, the keyboard's Enter or a screen reader's action
        item.addEventListener('click', function() {
          webMenus.choose(list, menu, entry);
        });
        item.menuEntry = entry;
        list.appendChild(item);
      });
      list.addEventListener('keydown', webMenus.onKey);
      list.addEventListener('focusout', function(event) {
        // focus taken elsewhere, as by a screen reader, closes the menu
        if (event.relatedTarget && !list.contains(event.relatedTarget)) webMenus.close(false);
      });

      // the layer that takes every press beside the menu
      var backdrop = document.createElement('div');
      backdrop.className = 'glut-menu-backdrop';

      // beside the window that owns it, where a screen reader finds it next
      webWindow.canvas.after(backdrop, list);
      webMenus.openList = list;
      webMenus.backdrop = backdrop;
      webMenus.place(list, x, y);
      if (byKeyboard) {
        list.firstChild.focus({preventScroll: true});
      } else {
        list.focus({preventScroll: true});
      }
    },

    // freeglut's rule: a menu that would cross the screen's right or bottom
    // edge opens to the left of or above the point instead
    place: function(list, x, y) {
      var view = webMenus.viewport();
      // the size as laid out, fractions and all: offsetWidth rounds, and a
      // menu rounded down would cross the edge by the fraction
      var size = list.getBoundingClientRect();
      var width = size.width;
      var height = size.height;
      if (x + width > view.right) x -= width;
      if (y + height > view.bottom) y -= height;
      list.style.left = Math.max(x, view.left) + 'px';
      list.style.top = Math.max(y, view.top) + 'px';
    },

    close: function(refocus) {
      var list = webMenus.openList;
      if (!list) return;
      webMenus.openList = webMenus.hovered = null;
      list.remove();
      webMenus.backdrop.remove();
      webMenus.backdrop = null;
      if (refocus) webWindow.canvas.focus({preventScroll: true});
    },

    // a press of a mouse button: on the menu it waits for the release; beside
    // it, it closes the menu and goes nowhere else, as with a desktop GLUT,
    // but for a second press of the menu's button on the window, which opens
    // the menu again there
    press: function(event) {
      if (webMenus.openList.contains(event.target)) return;
      event.preventDefault();
      var id = webMenus.openId;
      webMenus.close(true);
      var under = document.elementFromPoint(event.clientX, event.clientY);
      if (under === webWindow.canvas && webMenus.attached[event.button] === id) {
        webMenus.open(id, event.clientX, event.clientY, false);
      }
    },

    // any button released over an entry chooses it: the one that opened the
    // menu, after a drag, or a click
    release: function(event) {
      var list = webMenus.openList;
      var item = event.target.closest && event.target.closest('li');
      if (item && list.contains(item)) {
        webMenus.choose(list, webMenus.menus[webMenus.openId - 1], item.menuEntry);
      }
    },

    // one highlight, for the pointer and the keyboard alike: the entry under
    // the pointer takes the focus, and gives it back to the menu when the
    // pointer leaves it, unless the keyboard has moved it since
    hover: function(event) {
      var list = webMenus.openList;
      var item = event.target.closest && event.target.closest('li');
      if (item && list.contains(item)) {
        if (document.activeElement !== item) item.focus({preventScroll: true});
        webMenus.hovered = item;
      } else if (webMenus.hovered) {
        if (document.activeElement === webMenus.hovered) list.focus({preventScroll: true});
        webMenus.hovered = null;
      }
    },

    choose: function(list, menu, entry) {
      // the click that follows a release finds the menu already gone
      if (webMenus.openList !== list) return;
      webMenus.close(true);
      callUserCallback(function() {
        {{{ makeDynCall('vi', 'menu.func') }}}(entry.value);
      });
    },

    onKey: function(event) {
      var list = webMenus.openList;
      var items = Array.prototype.slice.call(list.children);
      var at = items.indexOf(document.activeElement);
      var next = null;
      switch (event.key) {
      case 'ArrowDown':
        next = items[(at + 1) % items.length];
        break;
      case 'ArrowUp':
        next = items[(at <= 0 ? items.length : at) - 1];
        break;
      case 'Home':
      case 'PageUp':
        next = items[0];
        break;
      case 'End':
      case 'PageDown':
        next = items[items.length - 1];
        break;
      case 'Enter':
      case ' ':
        if (at >= 0) items[at].click();
        break;
      case 'Escape':
        webMenus.close(true);
        break;
      case 'Tab':
        // the focus goes on from the window, as from the menu's owner
        webMenus.close(true);
        return;
      default:
        // a letter moves to the next entry that starts with it
        if (event.key.length !== 1 || event.ctrlKey || event.altKey || event.metaKey) return;
        var letter = event.key.toLowerCase();
        for (var i = 1; i <= items.length && !next; i++) {
          var item = items[(at + i) % items.length];
          if (item.textContent.trim().toLowerCase().startsWith(letter)) next = item;
        }
        if (!next) return;
      }
      event.preventDefault();
      if (next) {
        webMenus.hovered = null;
        next.focus({preventScroll: true});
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

  glutAttachMenu__deps: ['$webMenus', '$webInput', '$webWindow'],
  glutAttachMenu: function(button) {
    if (!webMenus.current) return;
    webMenus.attached[button] = webMenus.current;
    (webWindow.canvas || Module['canvas']).setAttribute('aria-haspopup', 'menu');
    webInput.listen();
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
