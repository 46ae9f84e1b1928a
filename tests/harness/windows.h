// Windows and input: top-level windows by title or as pop-ups, their places,
// and the pointer through XTest.
#ifndef CHECKERCUBE_HARNESS_WINDOWS_H
#define CHECKERCUBE_HARNESS_WINDOWS_H

#include "xserver.h"

#include <string>
#include <vector>

namespace harness {

// X pointer buttons.
constexpr unsigned leftButton = 1, middleButton = 2, rightButton = 3;

struct Geometry {
    int x = 0, y = 0;          // top-left corner of the inside, root coordinates
    int width = 0, height = 0; // inside size
};

// The viewable top-level windows that are not pop-ups, oldest first.
std::vector<Window> topLevelWindows(Display *dpy);
// Waits until a viewable top-level window with this title (WM_NAME) exists.
// Returns 0 on timeout.
Window findWindow(Display *dpy, const char *wanted, int timeoutMs);
// Waits until a viewable override-redirect top-level window exists (a
// pop-up menu). Returns 0 on timeout.
Window findPopup(Display *dpy, int timeoutMs);
// Waits until no override-redirect top-level window is viewable.
bool waitPopupGone(Display *dpy, int timeoutMs);
// Waits until no viewable top-level window has this title, so that the next
// findWindow cannot pick up the window of a program that has just ended.
bool waitWindowGone(Display *dpy, const char *wanted, int timeoutMs);
Geometry geometry(Display *dpy, Window w);
std::string title(Display *dpy, Window w);

// Moves the pointer to window pixel (x, y), then presses or releases a
// button through XTest.
void press(Display *dpy, Window w, int x, int y, unsigned button);
void release(Display *dpy, Window w, int x, int y, unsigned button);
void click(Display *dpy, Window w, int x, int y, unsigned button);
// Sends the WM_DELETE_WINDOW client message a window manager sends on close.
void sendDeleteWindow(Display *dpy, Window w);

} // namespace harness

#endif
