// This program on the harness: its path, its start-up, its menu and Quit.
#include "program.h"

#include "console_text.h"
#include "diagnostics.h"

#include <X11/Xlib.h>

#include <cstring>
#include <iterator>

namespace harness {

// The path comes from the build's CHECKERCUBE_PATH macro and is built once, on the first call, so
// every caller shares the same string.
const std::string &programPath()
{
    static const std::string path = CHECKERCUBE_PATH;
    return path;
}

// Puts the wanted place into words for error messages, reading a negative field as "any" or GLUT's
// size; Place{-1, 20, 300} gives "at (any,20) of 300x300".
static std::string describePlace(const Place &p)
{
    std::string text = "at (" + (p.x < 0 ? std::string("any") : std::to_string(p.x)) + "," +
                       (p.y < 0 ? std::string("any") : std::to_string(p.y)) + ")";
    return text + (p.size < 0 ? " of GLUT's own square size"
                              : " of " + std::to_string(p.size) + "x" + std::to_string(p.size));
}

// A window matches when each non-negative coordinate equals its own, it is square, and its side
// equals size, or is just positive when size is below 0; with {50, 60, 300}, a 300x301 window at
// (50,60) fails.
static bool placed(const Geometry &g, const Place &p)
{
    return (p.x < 0 || g.x == p.x) && (p.y < 0 || g.y == p.y) && g.width == g.height &&
           (p.size < 0 ? g.width > 0 : g.width == p.size);
}

static std::string describeWindow(Display *dpy, Window w)
{
    const Geometry g = geometry(dpy, w);
    return printable(title(dpy, w)) + " at (" + std::to_string(g.x) + "," + std::to_string(g.y) +
           ") of " + std::to_string(g.width) + "x" + std::to_string(g.height);
}

// Records the mismatch for lastError() and gives 0, the no-window value of every failing path
// here.
static Window notFound(const std::string &wanted, const std::string &observed)
{
    setError("expected " + wanted + ", observed " + observed);
    return 0;
}

// Each pass returns the first matching window, or 0 with a reason once a non-matching window
// shows, the program has ended or the deadline has passed; otherwise it reads output and polls
// again.
Window awaitWindow(Display *dpy, Child &app, const Place &place, int timeoutMs)
{
    const std::string wanted =
        "a window titled " + printable(expected::windowTitle) + " " + describePlace(place);
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        // the server may hold no other top-level window: any that comes is
        // the program's, and decides at once
        const std::vector<Window> windows = topLevelWindows(dpy);
        std::string seen;
        for (const Window w : windows) {
            if (title(dpy, w) == expected::windowTitle && placed(geometry(dpy, w), place))
                return w;
            // The separator goes only between entries, so the list reads "A at ...; B at ...".
            seen += seen.empty() ? "" : "; ";
            seen += describeWindow(dpy, w);
        }
        if (!windows.empty())
            return notFound(wanted, seen);
        if (!running(app)) {
            // Collects what output is left, for up to 1000 ms, so the message quotes everything
            // the program wrote before it ended.
            readToEnd(app, 1000);
            return notFound(wanted,
                            "no window and the program ended with " + describeStatus(app.status) +
                                "; output " + printable(app.seen) +
                                (app.errSeen.empty() ? "" : "; stderr " + printable(app.errSeen)));
        }
        // The deadline is checked after the windows and the exit, so a window that arrives on the
        // last pass still counts.
        if (nowMs() >= end)
            return notFound(wanted + " within " + std::to_string(timeoutMs) + " ms",
                            "no window; output " + printable(app.seen));
        // meanwhile its output is read, so that it cannot block on a full console
        readFor(app, 20);
    }
}

Window startProgram(Display *dpy, Child &app, const Start &how)
{
    // The command line is wrapper, path, args: wrapper {"valgrind"} with args {"-v"} runs valgrind
    // <path> -v.
    std::vector<std::string> argv = how.wrapper;
    argv.push_back(programPath());
    argv.insert(argv.end(), how.args.begin(), how.args.end());
    if (!spawn(app, argv, how.how))
        return 0;
    const Place &p = how.place;
    // With nothing to type, the answers come from place: {10, 10, 400} types "10 10 400\n", and
    // negative fields go in as they are, such as "-1".
    const std::string typed = how.typed.empty() ? std::to_string(p.x) + " " + std::to_string(p.y) +
                                                      " " + std::to_string(p.size) + "\n"
                                                : how.typed;
    if (!writeText(app, typed, how.timeoutMs))
        return 0;
    // Closing stdin after the answers lets the program see the end of its input.
    if (how.endInput)
        closeInput(app);
    return awaitWindow(dpy, app, p, how.timeoutMs);
}

// opens the menu with a right press and release at window pixel (x, y)
static Window openMenu(Display *dpy, Window w, int x, int y, int timeoutMs)
{
    // The button stays down while the pop-up is awaited and is released at the same pixel even if
    // none came, so the button is up again for later input.
    press(dpy, w, x, y, rightButton);
    const Window menu = findPopup(dpy, timeoutMs);
    release(dpy, w, x, y, rightButton);
    return menu;
}

bool chooseMenuEntry(Display *dpy, Window w, int x, int y, int entry, int timeoutMs)
{
    const Window menu = openMenu(dpy, w, x, y, timeoutMs);
    if (!menu)
        return false;
    const Geometry g = geometry(dpy, menu);
    const int rows = static_cast<int>(std::size(expected::menuEntries));
    // Aims at the middle of the entry's row: with 6 rows and a 120 px menu, entry 1 gives 1*120/12
    // = 10 and entry 6 gives 11*120/12 = 110.
    const int row = (2 * entry - 1) * g.height / (2 * rows);
    click(dpy, menu, g.width / 2, row, leftButton);
    return waitPopupGone(dpy, timeoutMs);
}

bool openAndDismissMenu(Display *dpy, Window w, int x, int y, int timeoutMs)
{
    const Window menu = openMenu(dpy, w, x, y, timeoutMs);
    if (!menu)
        return false;
    const Geometry m = geometry(dpy, menu);
    // Tries the window's four corners inset by 3 px, in root coordinates, and clicks the first
    // that lies outside the menu's rectangle; if the menu covers all four, nothing is clicked and
    // it only waits.
    const Geometry g = geometry(dpy, w);
    // the root window would not do: GLUT sees no events there
    for (const int cx : {3, g.width - 4})
        for (const int cy : {3, g.height - 4}) {
            const int rx = g.x + cx, ry = g.y + cy;
            if (rx < m.x || rx >= m.x + m.width || ry < m.y || ry >= m.y + m.height) {
                click(dpy, w, cx, cy, leftButton);
                return waitPopupGone(dpy, timeoutMs);
            }
        }
    return waitPopupGone(dpy, timeoutMs);
}

bool quitProgram(Display *dpy, Child &app, Window w, int timeoutMs)
{
    const int rows = static_cast<int>(std::size(expected::menuEntries));
    // Finds "Quit" by 1-based position, the numbering that chooseMenuEntry takes.
    int quit = 1;
    while (quit <= rows && std::strcmp(expected::menuEntries[quit - 1], "Quit") != 0)
        quit++;
    if (quit > rows) {
        setError("no entry \"Quit\" among the menu's expected entries");
        return false;
    }
    if (!chooseMenuEntry(dpy, w, 100, 100, quit, timeoutMs)) {
        // Keeps the inner reason from lastError() and puts the step that failed in front of it.
        setError("Quit: " + lastError());
        return false;
    }
    if (!waitExit(app, timeoutMs)) {
        setError("the program did not end after Quit: " + lastError());
        return false;
    }
    return true;
}

} // namespace harness
