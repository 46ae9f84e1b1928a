// The X server the tests run on: a private Xvfb per test process.
#ifndef CHECKERCUBE_HARNESS_XSERVER_H
#define CHECKERCUBE_HARNESS_XSERVER_H

#include "processes.h"

#include <string>

// Xlib's own types, declared without Xlib's macros (None, Bool, Status, ...),
// which clash with GoogleTest and the C++ library; the struct tag must be
// Xlib's, reserved name and all.
typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier)
typedef unsigned long Window;

namespace harness {

// An Xvfb with a 1280x1024x24 screen on a display number it picks itself.
struct Xvfb {
    Child process;
    std::string name; // ":N"
};
// Starts one; false, with a message on stderr, if it gives no display number.
// The server goes when the calling process goes, however that happens.
bool startXvfb(Xvfb &server);
// SIGTERM, then SIGKILL if it lingers; safe to call twice.
void stopXvfb(Xvfb &server);

// Starts (once per process) the shared server and stops it at exit. Tests
// that kill or restart a server start one of their own with startXvfb.
const char *displayName();
// A connection to that server, opened once and kept for the whole process.
Display *display();

} // namespace harness

#endif
