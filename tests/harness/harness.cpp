// Test harness: child processes with their standard streams chosen apart,
// Xvfb, and XTest/XGetImage access to the windows.
#include "harness.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

// What lastError() returns: fail() sets it with the system's error text, and every timeout path
// sets it with what the child had shown so far.
static std::string errorText;
// The one server of the test process, started lazily by displayName() and stopped by
// stopSharedXvfb at exit.
static Xvfb sharedXvfb;
// Opened once by display(); stopSharedXvfb closes it before the server it talks to is stopped.
static Display *xConnection = nullptr;

const std::string &lastError()
{
    return errorText;
}

long long nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // On EINTR, nanosleep has left the remaining time in ts, so the loop sleeps only what is left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string printable(const std::string &bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// ---- processes --------------------------------------------------------------

static bool fail(const std::string &what)
{
    // strerror(errno) is read here, so a caller must call fail before anything else can change
    // errno; it always returns false so callers can write return fail(...).
    errorText = what + ": " + std::strerror(errno);
    return false;
}

// The child's end of one standard stream, and the test's end of it if any.
// Both are close-on-exec; the child's end is duplicated onto 0, 1 or 2.
static bool openStream(const Stream &s, int fd, int ptySlave, int &childEnd, int &testEnd)
{
    switch (s.io) {
    case Io::pty:
        childEnd = ptySlave;
        return true;
    case Io::pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return fail("pipe");
        // pipe2 gives ends[0] for reading and ends[1] for writing: the child reads its stdin from
        // ends[0] while the test writes to ends[1], and for stdout or stderr it is the other way
        // round.
        childEnd = ends[fd == STDIN_FILENO ? 0 : 1];
        testEnd = ends[fd == STDIN_FILENO ? 1 : 0];
        return true;
    }
    case Io::file:
        // A file for stdin is only read; a file for output is created or truncated, with mode
        // 0644.
        childEnd = fd == STDIN_FILENO
                       ? open(s.path.c_str(), O_RDONLY | O_CLOEXEC)
                       : open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (childEnd < 0)
            return fail("cannot open " + s.path);
        return true;
    case Io::devNull:
        childEnd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (childEnd < 0)
            return fail("cannot open /dev/null");
        return true;
    // These need no descriptor yet: execChild closes the stream, leaves the inherited one, or
    // copies stdout onto stderr.
    case Io::closed:
    case Io::inherit:
    case Io::withStdout:
        return true;
    }
    return true;
}

static bool namesDisplay(const std::vector<std::string> &env)
{
    // A bare "DISPLAY" entry counts as well as "DISPLAY=...", since execChild unsets a name given
    // without '='; either way the harness starts no server for this child.
    for (const std::string &e : env)
        if (e == "DISPLAY" || e.rfind("DISPLAY=", 0) == 0)
            return true;
    return false;
}

// Runs in the forked child: its streams, its environment, then the program.
[[noreturn]] static void execChild(const std::vector<std::string> &argv, const Spawn &how,
                                   const std::string &server, const int (&ends)[3], int ptySlave,
                                   pid_t parent)
{
    // nothing may outlive a test that dies
    prctl(PR_SET_PDEATHSIG, how.deathSignal);
    // If the parent died before prctl took effect, no death signal would ever come, so the child
    // checks for itself and leaves.
    if (getppid() != parent)
        _exit(1);
    // the program starts as a shell would start it: the test's own ignored
    // SIGPIPE, or an ignore inherited from a runner in the background, would
    // otherwise pass on through exec and change how it ends
    for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask, so signals the test blocks stay unblocked in the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ptySlave >= 0) {
        // A new session, then the terminal as its controlling terminal, so the ISIG characters set
        // in openTerminal reach the program as signals.
        setsid();
        ioctl(ptySlave, TIOCSCTTY, 0);
    }
    // every end first goes clear of 0..2, so that no dup2 below replaces an
    // end still to be placed
    int moved[3];
    for (int fd = 0; fd < 3; fd++)
        moved[fd] = ends[fd] >= 0 ? fcntl(ends[fd], F_DUPFD_CLOEXEC, 3) : -1;
    for (int fd = 0; fd < 3; fd++)
        if (moved[fd] >= 0)
            dup2(moved[fd], fd);
    const Stream *const streams[3] = {&how.in, &how.out, &how.err};
    const bool errWithOut = how.err.io == Io::withStdout;
    if (errWithOut)
        dup2(STDOUT_FILENO, STDERR_FILENO);
    for (int fd = 0; fd < 3; fd++)
        if (streams[fd]->io == Io::closed || (fd == 2 && errWithOut && how.out.io == Io::closed))
            close(fd);
    // nothing of the test's own may reach the program
    if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; fd++)
            close(fd);

    if (!server.empty())
        setenv("DISPLAY", server.c_str(), 1);
    // Each entry "NAME=value" sets a variable and a bare "NAME" unsets it; applied after DISPLAY,
    // so an entry here has the last word.
    for (const std::string &e : how.env) {
        const std::size_t eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH for args[0]; it returns only when it fails.
    execvp(args[0], args.data());
    std::fprintf(stderr, "harness: cannot exec %s: %s\n", args[0], std::strerror(errno));
    // 127, the status a shell gives for a command it cannot run, with the reason already on
    // stderr.
    _exit(127);
}

// A cooked terminal without echo and without output post-processing: lines
// are still edited by the terminal, but what the program writes arrives
// unchanged. Its two ends, close-on-exec.
static bool openTerminal(int &master, int &slave)
{
    termios t{};
    // ICRNL turns a typed CR into NL; c_oflag 0 turns off output processing, so "\n" is not sent
    // as "\r\n"; without ECHO, what the test types never shows up in the output it reads.
    t.c_iflag = ICRNL;
    t.c_oflag = 0;
    t.c_cflag = CS8 | CREAD | CLOCAL;
    t.c_lflag = ICANON | ISIG;
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = 28;
    t.c_cc[VERASE] = 127;
    t.c_cc[VKILL] = 21;
    t.c_cc[VEOF] = 4;
    t.c_cc[VMIN] = 1;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    // 24 rows by 80 columns.
    winsize ws{24, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, &t, &ws) != 0)
        return fail("openpty");
    // Both ends close on exec, so the program gets the slave only through dup2 onto 0..2 in
    // execChild.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return true;
}

static void closeOnce(std::vector<int> &fds)
{
    // The same slave may fill several slots; sorting and removing duplicates closes each once,
    // e.g. {5, 5, -1, 5} becomes {-1, 5}, and negative entries are skipped.
    std::sort(fds.begin(), fds.end());
    fds.erase(std::unique(fds.begin(), fds.end()), fds.end());
    for (const int fd : fds)
        if (fd >= 0)
            close(fd);
    fds.clear();
}

bool spawn(Child &child, const std::vector<std::string> &argv, const Spawn &how)
{
    // A failed spawn then leaves no stale pid or descriptors from an earlier child.
    child = Child{};
    // a child that goes early must not take the test down with SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
    // the server must exist before the child looks for it
    std::string server;
    // Started in the parent before fork, so one shared server serves every child and the child
    // finds it running.
    if (!how.inheritDisplay && !namesDisplay(how.env))
        server = displayName();

    const Stream *const streams[3] = {&how.in, &how.out, &how.err};
    int master = -1, slave = -1;
    int ends[3] = {-1, -1, -1}, testEnds[3] = {-1, -1, -1};
    std::vector<int> childEnds;
    bool ok = true;
    for (const Stream *s : streams)
        if (s->io == Io::pty && master < 0)
            ok = openTerminal(master, slave);
    for (int fd = 0; ok && fd < 3; fd++)
        ok = openStream(*streams[fd], fd, slave, ends[fd], testEnds[fd]);
    // The child's ends, slave included; after fork the parent closes its copies, so a pipe reports
    // end of file once the child and its descendants have closed theirs.
    for (const int fd : ends)
        childEnds.push_back(fd);
    childEnds.push_back(slave);

    const pid_t parent = getpid();
    // When a stream failed to open, no fork happens and the error text from that stream stays.
    const pid_t pid = ok ? fork() : -1;
    if (pid == 0)
        execChild(argv, how, server, ends, slave, parent);
    // Closed on both paths: on success the child holds its own copies, on failure nobody needs
    // them.
    closeOnce(childEnds);
    if (pid < 0) {
        if (ok)
            fail("fork");
        std::vector<int> mine(std::begin(testEnds), std::end(testEnds));
        mine.push_back(master);
        closeOnce(mine);
        return false;
    }
    child.pid = pid;
    // A terminal's master serves as both the test's input and output end.
    child.in = how.in.io == Io::pty ? master : testEnds[0];
    child.out = how.out.io == Io::pty ? master : testEnds[1];
    // If stdout is the terminal too, stderr's text arrives merged on the master and is read once
    // through child.out, so child.err stays -1.
    child.err = how.err.io == Io::pty && how.out.io != Io::pty ? master : testEnds[2];
    for (const int fd : {child.in, child.out, child.err})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool spawn(Child &child, const std::vector<std::string> &argv, Console console,
           const std::vector<std::string> &env)
{
    Spawn how;
    // Stdin and stdout both use a terminal or both use pipes; stderr keeps Spawn's default.
    how.in = how.out = {console == Console::pty ? Io::pty : Io::pipe};
    how.env = env;
    return spawn(child, argv, how);
}

// Closes one of the child's descriptors unless another of its fields still
// holds it (a terminal is stdin and stdout at once).
static void closeEnd(const Child &child, int &fd)
{
    // fd is cleared first so the check sees only the other fields: with in == out == 7, closing in
    // leaves 7 open because out holds it, and closing out later closes it.
    const int old = fd;
    fd = -1;
    if (old >= 0 && old != child.in && old != child.out && old != child.err)
        close(old);
}

static void closeAll(Child &child)
{
    closeEnd(child, child.in);
    closeEnd(child, child.out);
    closeEnd(child, child.err);
}

// Reads what one output holds now; closes it once it has ended (end of
// file on a pipe, EIO on a terminal whose other side has closed).
static std::size_t drain(const Child &child, int &fd, std::string &into)
{
    std::size_t got = 0;
    char buf[65536];
    while (fd >= 0) {
        // Reads until EAGAIN, which on a non-blocking descriptor means nothing more for now.
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            break;
        } else {
            // End of file, or an error such as EIO: the end is closed and set to -1, which ends
            // the loop.
            closeEnd(child, fd);
        }
    }
    return got;
}

// Waits until output arrives, or (when writing) its stdin takes more, or the
// deadline passes, and reads what arrived: 1 got output, 0 did not, -1 there
// is nothing left to wait for.
static int pump(Child &child, long long end, bool writing)
{
    pollfd p[3];
    nfds_t n = 0;
    // POLLOUT only while writing, since a writable stdin would otherwise wake poll at once every
    // time.
    if (writing && child.in >= 0)
        p[n++] = {child.in, POLLOUT, 0};
    if (child.out >= 0)
        p[n++] = {child.out, POLLIN, 0};
    if (child.err >= 0)
        p[n++] = {child.err, POLLIN, 0};
    if (n == 0)
        return -1;
    const long long left = end - nowMs();
    // A passed deadline gives a timeout of 0, a last non-waiting check; a timeout or poll error
    // counts as no output.
    if (poll(p, n, static_cast<int>(left > 0 ? left : 0)) <= 0)
        return 0;
    std::size_t got = drain(child, child.out, child.seen);
    got += drain(child, child.err, child.errSeen);
    return got > 0 ? 1 : 0;
}

bool readUntil(Child &child, const std::string &text, int timeoutMs, std::size_t from)
{
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        // Searching from an offset lets a test skip earlier text, e.g. from = seen.size() taken
        // before writing input finds only the reply; an offset beyond what was seen cannot match
        // yet.
        if (child.seen.size() >= from && child.seen.find(text, from) != std::string::npos)
            return true;
        if (nowMs() >= end) {
            errorText = "waited " + std::to_string(timeoutMs) + " ms for " + printable(text) +
                        "; observed " + printable(child.seen);
            return false;
        }
        // Output has ended and the text was not in it, so no later read can bring it.
        if (child.out < 0) {
            errorText =
                "output ended before " + printable(text) + "; observed " + printable(child.seen);
            return false;
        }
        // The result of pump is not needed: the loop checks seen, the deadline and the output
        // again.
        pump(child, end, false);
    }
}

std::size_t readFor(Child &child, int timeoutMs)
{
    const std::size_t before = child.seen.size();
    const long long end = nowMs() + timeoutMs;
    while (nowMs() < end)
        if (pump(child, end, false) < 0)
            sleepMs(static_cast<int>(std::max(0LL, end - nowMs())));
    return child.seen.size() - before;
}

bool readToEnd(Child &child, int timeoutMs)
{
    const long long end = nowMs() + timeoutMs;
    // Both stdout and stderr must reach their end before this succeeds.
    while (child.out >= 0 || child.err >= 0) {
        if (nowMs() >= end) {
            errorText = "output still open after " + std::to_string(timeoutMs) + " ms; observed " +
                        printable(child.seen);
            return false;
        }
        pump(child, end, false);
    }
    return true;
}

bool writeText(Child &child, const std::string &text, int timeoutMs)
{
    const long long end = nowMs() + timeoutMs;
    std::size_t done = 0;
    while (done < text.size()) {
        if (child.in < 0) {
            errorText = "its standard input is not open";
            return false;
        }
        const ssize_t n = write(child.in, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN means the pipe or terminal is full; pump then waits for room while reading
        // output, so a child blocked on its own full output cannot stall the write.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return fail("wrote " + std::to_string(done) + " of " + std::to_string(text.size()) +
                        " bytes");
        if (nowMs() >= end) {
            errorText = "wrote " + std::to_string(done) + " of " + std::to_string(text.size()) +
                        " bytes in " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        pump(child, end, true);
    }
    return true;
}

void closeInput(Child &child)
{
    if (child.in < 0)
        return;
    // A terminal's master is also the output end, so closing it would lose the output; a pipe just
    // has its end closed.
    if (isatty(child.in)) {
        // a terminal's end of input is its EOF character at the start of a line
        writeText(child, "\x04");
    } else {
        closeEnd(child, child.in);
    }
}

void closeOutput(Child &child)
{
    closeEnd(child, child.out);
}

bool inputTaken(const Child &child)
{
    int waiting = 0;
    // FIONREAD on the test's end counts bytes written but not yet read by the program; zero means
    // all was taken, and a closed stdin yields false.
    return child.in >= 0 && ioctl(child.in, FIONREAD, &waiting) == 0 && waiting == 0;
}

static bool reap(Child &child, int flags)
{
    // A process can be waited for only once, so the reaped status is kept and reported again on
    // later calls.
    if (child.reaped)
        return true;
    if (child.pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, wait4 returns 0 while the child runs; it also stores the child's resource
    // usage in child.usage.
    if (wait4(child.pid, &status, flags, &child.usage) == child.pid) {
        child.status = status;
        child.reaped = true;
    }
    return child.reaped;
}

bool waitExit(Child &child, int timeoutMs)
{
    const long long end = nowMs() + timeoutMs;
    while (!reap(child, WNOHANG)) {
        if (nowMs() >= end) {
            errorText = "still running after " + std::to_string(timeoutMs) + " ms; observed " +
                        printable(child.seen);
            return false;
        }
        // keep draining, so that a child never blocks on a full console
        if (pump(child, std::min(end, nowMs() + 10), false) < 0)
            sleepMs(10);
    }
    // Output left after the exit is collected for up to 2 s; the result is not checked, so output
    // held open elsewhere only costs that wait.
    readToEnd(child, 2000);
    return true;
}

bool running(Child &child)
{
    return !reap(child, WNOHANG);
}

bool terminate(Child &child, int graceMs)
{
    bool ended = true;
    if (child.pid > 0 && !reap(child, WNOHANG)) {
        // SIGTERM first, with graceMs to end; stop then kills with SIGKILL whatever still runs and
        // closes every end.
        kill(child.pid, SIGTERM);
        ended = waitExit(child, graceMs);
    }
    stop(child);
    return ended;
}

void stop(Child &child)
{
    if (child.pid > 0 && !reap(child, WNOHANG)) {
        kill(child.pid, SIGKILL);
        // A blocking wait after SIGKILL, so the status is taken and no zombie is left.
        reap(child, 0);
    }
    closeAll(child);
}

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + signalName(WTERMSIG(status)) +
               (WCOREDUMP(status) ? ", core dumped)" : ")");
    return "wait status " + std::to_string(status);
}

std::string signalName(int sig)
{
    // sigabbrev_np gives the name without "SIG", or null for a number it does not know.
    const char *abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

long anonymousKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    // Lines read as "Key: value kB"; the value after RssAnon: is returned, or -1 when the process
    // or the field is absent.
    while (status >> key) {
        if (key == "RssAnon:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        // The rest of a line that is not wanted is skipped.
        status.ignore(4096, '\n');
    }
    return -1;
}

// ---- the X server --------------------------------------------------------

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
    // The server receives SIGTERM if the test process dies.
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
    // The number runs up to the first line break, e.g. "99\n" gives the name ":99".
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
        // Registered only after a successful start; the name is then set, so this runs once.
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

// ---- windows --------------------------------------------------------------

// Viewable top-level windows, topmost last.
static std::vector<Window> viewableTopLevels(Display *dpy, bool overrideRedirect)
{
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return found;
    for (unsigned k = 0; k < count; k++) {
        XWindowAttributes a;
        // A window may vanish after XQueryTree; the error this raises goes to ignoreErrors, and
        // the window is just left out.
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
    // Returning 0 tells Xlib the error was handled, where its default handler would end the
    // process.
    return 0;
}

static Window findTitled(Display *dpy, const char *wanted)
{
    // The first match in stacking order, from the bottom up.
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
    std::string titles;
    // The failure message lists every visible title, so a test shows what was there instead.
    for (Window w : viewableTopLevels(dpy, false))
        titles += " " + printable(title(dpy, w));
    errorText =
        "no viewable window titled " + printable(wanted) + " after " + std::to_string(timeoutMs) +
        " ms; viewable top-level windows:" + (titles.empty() ? std::string(" none") : titles);
    return None;
}

bool waitWindowGone(Display *dpy, const char *wanted, int timeoutMs)
{
    XSetErrorHandler(ignoreErrors);
    for (const long long end = nowMs() + timeoutMs; findTitled(dpy, wanted); sleepMs(20))
        if (nowMs() >= end) {
            errorText = "window " + printable(wanted) + " still viewable after " +
                        std::to_string(timeoutMs) + " ms";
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
        // The topmost, last in XQueryTree's order.
        if (!popups.empty())
            return popups.back();
        if (nowMs() >= end)
            break;
        sleepMs(20);
    }
    errorText = "no viewable override-redirect window after " + std::to_string(timeoutMs) + " ms";
    return None;
}

bool waitPopupGone(Display *dpy, int timeoutMs)
{
    XSetErrorHandler(ignoreErrors);
    for (const long long end = nowMs() + timeoutMs; !viewableTopLevels(dpy, true).empty();
         sleepMs(20))
        if (nowMs() >= end) {
            errorText = "an override-redirect window is still viewable after " +
                        std::to_string(timeoutMs) + " ms";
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
    if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth))
        return g;
    // XGetGeometry gives the position relative to the parent; translating the window's origin
    // gives it in root coordinates.
    XTranslateCoordinates(dpy, w, root, 0, 0, &g.x, &g.y, &child);
    g.width = static_cast<int>(width);
    g.height = static_cast<int>(height);
    return g;
}

std::string title(Display *dpy, Window w)
{
    char *name = nullptr;
    std::string result;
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
    // A point given relative to w becomes screen coordinates, which is what XTest's motion event
    // takes.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    // XSync makes the server process the fake event before the next step.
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
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    // WM_DELETE_WINDOW inside a WM_PROTOCOLS client message, the close request a window manager
    // sends.
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

// opens the menu with a right press and release at window pixel (x, y)
static Window openMenu(Display *dpy, Window w, int x, int y, int timeoutMs)
{
    // The popup is searched for while the button is still down, then released at the same point.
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
    // six rows of equal height
    const int row = (2 * entry - 1) * g.height / 12;
    click(dpy, menu, g.width / 2, row, leftButton);
    return waitPopupGone(dpy, timeoutMs);
}

bool openAndDismissMenu(Display *dpy, Window w, int x, int y, int timeoutMs)
{
    const Window menu = openMenu(dpy, w, x, y, timeoutMs);
    if (!menu)
        return false;
    const Geometry m = geometry(dpy, menu);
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
    // All four points lie under the menu, so nothing is clicked and only the wait remains.
    return waitPopupGone(dpy, timeoutMs);
}

// ---- pixels ---------------------------------------------------------------

static int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    // The mask is shifted down to its lowest set bit, e.g. 0xff00 gives shift 8 and mask 0xff.
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    const unsigned long value = (pixel >> shift) & mask;
    // scale any channel width to 0..255
    return static_cast<int>(value * 255 / mask);
}

Image capture(Display *dpy, Window w)
{
    Image image;
    const Geometry g = geometry(dpy, w);
    if (g.width <= 0 || g.height <= 0)
        return image;
    XImage *x = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(g.width),
                          static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!x) {
        errorText = "XGetImage failed";
        return image;
    }
    image.width = g.width;
    image.height = g.height;
    // One Rgb per pixel, width times height in all.
    image.pixels.reserve(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    // row by row, the order of Image::at
    for (int y = 0; y < g.height; y++)
        for (int xx = 0; xx < g.width; xx++) {
            const unsigned long p = XGetPixel(x, xx, y);
            image.pixels.push_back(
                {channel(p, x->red_mask), channel(p, x->green_mask), channel(p, x->blue_mask)});
        }
    XDestroyImage(x);
    return image;
}

bool writePpm(const Image &image, const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A binary PPM header: P6, width and height, maximum 255, then three bytes per pixel in the
    // row order of pixels.
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    for (const Rgb &c : image.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(c.r),
                                      static_cast<unsigned char>(c.g),
                                      static_cast<unsigned char>(c.b)};
        std::fwrite(rgb, 1, 3, f);
    }
    // A failed final flush shows up only in fclose's result.
    return std::fclose(f) == 0;
}

bool near(Rgb a, Rgb b, int tolerance)
{
    // Each channel on its own, e.g. (250,0,0) is near (255,3,0) with tolerance 5 but not with
    // tolerance 4.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

} // namespace harness
