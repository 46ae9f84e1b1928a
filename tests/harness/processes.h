// Child processes with each standard stream chosen apart:
//
//     harness::Child app;
//     harness::spawn(app, {"cat"}, harness::Console::pipes);
//     harness::writeText(app, "hello\n");
//     harness::readUntil(app, "hello", 5000);
//     harness::stop(app);
//
// A child gets DISPLAY set to the shared Xvfb (xserver.h) unless its Spawn
// says otherwise, and a signal when the test process dies, however it dies.
#ifndef CHECKERCUBE_HARNESS_PROCESSES_H
#define CHECKERCUBE_HARNESS_PROCESSES_H

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace harness {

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
// How a child's streams go for that console.
Spawn onConsole(Console console, const std::vector<std::string> &env = {});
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

} // namespace harness

#endif
