// Windows and input: top-level windows found by title or as pop-ups, their
// places, and pointer input through XTest.
#include "windows.h"

#include "diagnostics.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

namespace harness {

// Viewable top-level windows, topmost last.
static std::vector<Window> viewableTopLevels(Display *dpy, bool overrideRedirect)
{
    // XQueryTree lists the root's children bottom to top in stacking order; the list keeps those
    // that are viewable and whose override-redirect flag equals the argument, true giving pop-ups
    // such as menus.
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A failed query gives an empty list, which the waiting loops take as nothing there yet.
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return found;
    for (unsigned k = 0; k < count; k++) {
        XWindowAttributes a;
        // A window destroyed since the listing makes XGetWindowAttributes fail, and it is skipped.
        if (XGetWindowAttributes(dpy, children[k], &a) && a.map_state == IsViewable &&
            (a.override_redirect != 0) == overrideRedirect)
            found.push_back(children[k]);
    }
    if (children)
        XFree(children);
    return found;
}

// tolerates windows that vanish between listing and asking
static int ignoreErrors(Display *, XErrorEvent *)
{
    // Returning 0 drops errors such as BadWindow, which Xlib's default handler would turn into the
    // end of the process.
    return 0;
}

std::vector<Window> topLevelWindows(Display *dpy)
{
    // Every public entry point installs the handler, because each one asks about windows that may
    // vanish meanwhile.
    XSetErrorHandler(ignoreErrors);
    return viewableTopLevels(dpy, false);
}

static Window findTitled(Display *dpy, const char *wanted)
{
    for (Window w : viewableTopLevels(dpy, false))
        if (title(dpy, w) == wanted)
            return w;
    return None;
}

Window findWindow(Display *dpy, const char *wanted, int timeoutMs)
{
    XSetErrorHandler(ignoreErrors);
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        if (const Window w = findTitled(dpy, wanted))
            return w;
        if (nowMs() >= end)
            break;
        sleepMs(20);
    }
    // After the timeout, every viewable top-level title goes into the message, or " none" when
    // there are none.
    std::string titles;
    for (Window w : viewableTopLevels(dpy, false))
        titles += " " + printable(title(dpy, w));
    setError("no viewable window titled " + printable(wanted) + " after " +
             std::to_string(timeoutMs) +
             " ms; viewable top-level windows:" + (titles.empty() ? std::string(" none") : titles));
    return None;
}

bool waitWindowGone(Display *dpy, const char *wanted, int timeoutMs)
{
    XSetErrorHandler(ignoreErrors);
    // The deadline is checked only while a matching window is still found, so a window that goes
    // at any moment gives true.
    for (const long long end = nowMs() + timeoutMs; findTitled(dpy, wanted); sleepMs(20))
        if (nowMs() >= end) {
            setError("window " + printable(wanted) + " still viewable after " +
                     std::to_string(timeoutMs) + " ms");
            return false;
        }
    return true;
}

Window findPopup(Display *dpy, int timeoutMs)
{
    XSetErrorHandler(ignoreErrors);
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        const std::vector<Window> popups = viewableTopLevels(dpy, true);
        // When several pop-ups are up, the topmost, last in stacking order, is chosen.
        if (!popups.empty())
            return popups.back();
        if (nowMs() >= end)
            break;
        sleepMs(20);
    }
    setError("no viewable override-redirect window after " + std::to_string(timeoutMs) + " ms");
    return None;
}

bool waitPopupGone(Display *dpy, int timeoutMs)
{
    XSetErrorHandler(ignoreErrors);
    for (const long long end = nowMs() + timeoutMs; !viewableTopLevels(dpy, true).empty();
         sleepMs(20))
        if (nowMs() >= end) {
            setError("an override-redirect window is still viewable after " +
                     std::to_string(timeoutMs) + " ms");
            return false;
        }
    return true;
}

Geometry geometry(Display *dpy, Window w)
{
    Geometry g;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // On failure the zeroed Geometry comes back, whose width of 0 no placed() check accepts.
    if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth))
        return g;
    // XGetGeometry's x and y are relative to the parent and outside the border, so the inside's
    // (0,0) is translated to root coordinates instead.
    XTranslateCoordinates(dpy, w, root, 0, 0, &g.x, &g.y, &child);
    g.width = static_cast<int>(width);
    g.height = static_cast<int>(height);
    return g;
}

std::string title(Display *dpy, Window w)
{
    char *name = nullptr;
    std::string result;
    // XFetchName can succeed with no name, so an empty title stands for unnamed as well as failed.
    if (XFetchName(dpy, w, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

static void moveTo(Display *dpy, Window w, int x, int y)
{
    Window child = 0;
    int rx = 0, ry = 0;
    // XTest moves the pointer in screen coordinates, so the window pixel goes through the root
    // first; the XSync makes the move reach the server before the button event that follows.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XSync(dpy, False);
}

void press(Display *dpy, Window w, int x, int y, unsigned button)
{
    moveTo(dpy, w, x, y);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XSync(dpy, False);
}

void release(Display *dpy, Window w, int x, int y, unsigned button)
{
    moveTo(dpy, w, x, y);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
}

void click(Display *dpy, Window w, int x, int y, unsigned button)
{
    press(dpy, w, x, y, button);
    release(dpy, w, x, y, button);
}

void sendDeleteWindow(Display *dpy, Window w)
{
    // Built like a window manager's close request: type WM_PROTOCOLS, 32-bit data holding
    // WM_DELETE_WINDOW and a time; with an empty event mask XSendEvent hands it to the window's
    // creator.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

} // namespace harness
