// The X server: a private Xvfb, one shared per test process.
#include "xserver.h"

#include "diagnostics.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace harness {

static Xvfb sharedXvfb;
static Display *xConnection = nullptr;

void stopXvfb(Xvfb &server)
{
    terminate(server.process, 5000);
}

bool startXvfb(Xvfb &server)
{
    server = Xvfb{};
    Spawn how;
    how.in = {Io::devNull};
    how.out = {Io::pipe};
    how.err = {Io::devNull};
    // it is the server: no DISPLAY to give it
    how.inheritDisplay = true;
    how.deathSignal = SIGTERM;
    // it writes the display number on its stdout once it accepts connections;
    // that pipe stays open with it, so that a later write cannot kill it
    if (!spawn(server.process,
               {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset"},
               how) ||
        !readUntil(server.process, "\n", 20000)) {
        std::fprintf(stderr, "harness: Xvfb gave no display number within 20 s: %s\n",
                     lastError().c_str());
        stopXvfb(server);
        return false;
    }
    const std::string &number = server.process.seen;
    server.name = ":" + number.substr(0, number.find('\n'));
    return true;
}

static void stopSharedXvfb()
{
    if (xConnection) {
        XCloseDisplay(xConnection);
        xConnection = nullptr;
    }
    stopXvfb(sharedXvfb);
}

const char *displayName()
{
    if (sharedXvfb.name.empty()) {
        if (!startXvfb(sharedXvfb))
            std::exit(1);
        std::atexit(stopSharedXvfb);
    }
    return sharedXvfb.name.c_str();
}

Display *display()
{
    if (!xConnection) {
        xConnection = XOpenDisplay(displayName());
        if (!xConnection) {
            std::fprintf(stderr, "harness: cannot open display %s\n", displayName());
            std::exit(1);
        }
    }
    return xConnection;
}

} // namespace harness
