// This program on the harness: its path, its start-up, its right-button menu
// and its Quit. Every test that needs the program's window starts it here:
//
//     Display *dpy = harness::display();
//     harness::Child app;
//     harness::Start how;                     // "50 60 300\n" on a terminal
//     how.place = {10, 10, 400};
//     const Window w = harness::startProgram(dpy, app, how);
//     ASSERT_NE(w, 0u) << harness::lastError();
//     ...
//     EXPECT_TRUE(harness::quitProgram(dpy, app, w, 10000)) << harness::lastError();
#ifndef CHECKERCUBE_HARNESS_PROGRAM_H
#define CHECKERCUBE_HARNESS_PROGRAM_H

#include "windows.h"

#include <string>
#include <vector>

namespace harness {

// The binary under test.
const std::string &programPath();

// Where the answers put the window's inside, and its side. An x or y below 0
// leaves the place to the server, a size below 0 the side to GLUT.
struct Place {
    int x = 50, y = 60, size = 300;
};

struct Start {
    Place place = {};
    // what is typed at the dialogue; "" types place's "x y size\n"
    std::string typed = {};
    // then ends the input
    bool endInput = false;
    Spawn how = onConsole(Console::pty);
    // after the program's path on its command line
    std::vector<std::string> args = {};
    // before it: a tool that runs it, such as valgrind
    std::vector<std::string> wrapper = {};
    int timeoutMs = 10000;
};

// Starts the program, types the answers and waits for its window. False
// (0), with the reason in lastError(), as soon as the program ends or a
// top-level window comes with another title or at another place than the
// answers gave; the reason names every window seen, its title and place.
Window startProgram(Display *dpy, Child &app, const Start &how);
// The waiting half, for a test that answers the dialogue itself.
Window awaitWindow(Display *dpy, Child &app, const Place &place, int timeoutMs);

// The program's right-button menu: its entries as the tests expect them,
// rows of equal height. Opens it with a right press and release at window
// pixel (x, y) and chooses entry (1 for the first); false, with the reason
// in lastError(), if the menu did not come and go.
bool chooseMenuEntry(Display *dpy, Window w, int x, int y, int entry, int timeoutMs);
// Opens it the same way and closes it unchosen with a left press in the
// window clear of it.
bool openAndDismissMenu(Display *dpy, Window w, int x, int y, int timeoutMs);
// Chooses Quit from the menu opened at (100, 100) and waits for the end;
// app.status then says how it ended.
bool quitProgram(Display *dpy, Child &app, Window w, int timeoutMs);

} // namespace harness

#endif
