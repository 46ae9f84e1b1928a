// Test harness: child processes with each standard stream chosen apart, a
// private Xvfb, and the program's window driven and read back through the X
// server. Every C++ test and tool that starts a process or a server, sends X
// input or captures a window does it through here.
//
// Typical use:
//
//     Display *dpy = harness::display();            // starts Xvfb on first use
//     harness::Child app;
//     harness::spawn(app, {CHECKERCUBE_PATH}, harness::Console::pty);
//     harness::readUntil(app, expected::askX, 5000);  // console_text.h
//     harness::writeText(app, "50 60 400\n");
//     Window w = harness::findWindow(dpy, "Checker Cube", 5000);
//     harness::click(dpy, w, 10, 20, harness::leftButton);
//     harness::chooseMenuEntry(dpy, w, 30, 30, 1, 5000); // Quit
//     harness::waitExit(app, 5000);                 // or harness::stop(app)
//
// For other consoles, harness::Spawn names each standard stream: a terminal,
// a pipe, a file, /dev/null, closed or the test's own; stderr with stdout or
// apart.
//
// Every wait takes a timeout in milliseconds and gives up after it; the
// functions that can fail say what they observed in harness::lastError().
// The Xvfb and every spawned child get a signal when the test process dies,
// however it dies, so nothing outlives a failed or crashed test.
#ifndef CHECKERCUBE_HARNESS_H
#define CHECKERCUBE_HARNESS_H

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// Xlib's own types, declared without Xlib's macros (None, Bool, Status, ...),
// which clash with GoogleTest and the C++ library; the struct tag must be
// Xlib's, reserved name and all.
typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier)
typedef unsigned long Window;

namespace harness {

// X pointer buttons.
constexpr unsigned leftButton = 1, middleButton = 2, rightButton = 3;

// ---- processes --------------------------------------------------------------

// Where one standard stream of a child goes.
enum class Io : unsigned char {
    // a pseudo-terminal without echo or output post-processing, so that the
    // bytes read are exactly the bytes the program wrote; the streams that
    // ask for one share it, and it is the child's controlling terminal
    pty,
    pipe,
    file, // Stream::path; truncated when it is an output
    devNull,
    closed,     // not open in the child at all
    inherit,    // the test process's own
    withStdout, // stderr only: wherever stdout goes
};

struct Stream {
    Io io = Io::pipe;
    std::string path = {}; // for Io::file
};

struct Spawn {
    Stream in = {Io::pipe};
    Stream out = {Io::pipe};
    Stream err = {Io::withStdout};
    // entries "NAME=value" are set, entries "NAME" alone are removed from the
    // child's environment. DISPLAY is the shared server's (started if need
    // be) unless env sets or removes it, or inheritDisplay keeps the test's.
    std::vector<std::string> env = {};
    bool inheritDisplay = false;
    // what the child gets when the test process dies
    int deathSignal = SIGKILL;
};

// The two consoles most tests want: a terminal, or a pipe each for stdin and
// stdout; stderr joins stdout in both.
enum class Console : unsigned char { pty, pipes };

struct Child {
    pid_t pid = -1;
    int in = -1;         // write end of its stdin, when a pipe or a terminal
    int out = -1;        // read end of its stdout, when a pipe or a terminal
    int err = -1;        // read end of its stderr, when a pipe of its own
    std::string seen;    // everything read from out so far
    std::string errSeen; // everything read from err so far
    int status = 0;      // wait status, once reaped
    bool reaped = false;
    struct rusage usage = {}; // its resource usage, once reaped
};

// Forks and execs argv[0] (looked up in PATH when it has no slash). False,
// with the reason in lastError(), if a stream cannot be set up. The test
// process ignores SIGPIPE from then on, so that a child that goes early
// cannot take it down.
bool spawn(Child &child, const std::vector<std::string> &argv, const Spawn &how);
bool spawn(Child &child, const std::vector<std::string> &argv, Console console,
           const std::vector<std::string> &env = {});

// Reads until child.seen contains text after position from (so that an
// earlier occurrence does not count). False on timeout or end of output.
// Every read also drains a stderr of its own into child.errSeen.
bool readUntil(Child &child, const std::string &text, int timeoutMs, std::size_t from = 0);
// Reads whatever arrives within timeoutMs, and takes that long; returns the
// number of new bytes on stdout.
std::size_t readFor(Child &child, int timeoutMs);
// Reads until its stdout and stderr end (it closed them or exited).
bool readToEnd(Child &child, int timeoutMs);
// Writes all of text to its stdin, reading its output meanwhile so that it
// cannot block on a full pipe; false if that did not happen within timeoutMs.
bool writeText(Child &child, const std::string &text, int timeoutMs = 10000);
// Ends its standard input: closes the pipe, or types the terminal's EOF.
void closeInput(Child &child);
// Closes the test's end of its stdout pipe, as a reader that has gone away:
// the child's next write there fails with EPIPE and raises SIGPIPE.
void closeOutput(Child &child);
// True once the child has taken everything written to its stdin pipe.
bool inputTaken(const Child &child);

// Waits for the child to exit, reading its output meanwhile; false on
// timeout. child.status and child.usage describe its end afterwards.
bool waitExit(Child &child, int timeoutMs);
// True while the child has not exited.
bool running(Child &child);
// SIGTERM, then SIGKILL if it has not gone within graceMs; false if it
// needed the SIGKILL. Closes its descriptors.
bool terminate(Child &child, int graceMs);
// SIGKILLs and reaps the child if it still runs; closes its descriptors.
void stop(Child &child);
// Describes a wait status: "exit 0", "signal 11 (SIGSEGV)", ...
std::string describeStatus(int status);
// "SIGTERM" for SIGTERM.
std::string signalName(int sig);
// The anonymous part of its resident set now (heap, mapped blocks, stacks),
// in KiB; -1 if it is gone. What a leak raises, without the library pages
// that come and go with the page cache.
long anonymousKiB(pid_t pid);

// ---- the X server ---------------------------------------------------------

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

// ---- windows --------------------------------------------------------------

struct Geometry {
    int x = 0, y = 0;          // top-left corner of the inside, root coordinates
    int width = 0, height = 0; // inside size
};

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

// The program's right-button menu: six entries, Quit first. Opens it with a
// right press and release at window pixel (x, y) and chooses entry (1 to 6);
// false, with the reason in lastError(), if the menu did not come and go.
bool chooseMenuEntry(Display *dpy, Window w, int x, int y, int entry, int timeoutMs);
// Opens it the same way and closes it unchosen with a left press in the
// window clear of it.
bool openAndDismissMenu(Display *dpy, Window w, int x, int y, int timeoutMs);

// ---- pixels ---------------------------------------------------------------

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A capture: width x height pixels, row 0 at the top (X order).
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Captures the window's inside with XGetImage (empty image on failure).
Image capture(Display *dpy, Window w);
// Writes a binary PPM, for looking at a failure afterwards.
bool writePpm(const Image &image, const std::string &path);

// True when every channel of a is within tolerance of b.
bool near(Rgb a, Rgb b, int tolerance);
std::string describe(Rgb c);

// ---- diagnostics ------------------------------------------------------------

// What the last failing harness call observed, for the test's failure message.
const std::string &lastError();
// Bytes with control characters escaped, for failure messages.
std::string printable(const std::string &bytes);
// A whole file, or "" if it cannot be read.
std::string readFile(const std::string &path);
// Monotonic milliseconds.
long long nowMs();
void sleepMs(int ms);

} // namespace harness

#endif
