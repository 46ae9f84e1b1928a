// Child processes with each standard stream chosen apart.
#include "processes.h"

#include "diagnostics.h"
#include "xserver.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

static bool fail(const std::string &what)
{
    setError(what + ": " + std::strerror(errno));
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
        childEnd = ends[fd == STDIN_FILENO ? 0 : 1];
        testEnd = ends[fd == STDIN_FILENO ? 1 : 0];
        return true;
    }
    case Io::file:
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
    case Io::closed:
    case Io::inherit:
    case Io::withStdout:
        return true;
    }
    return true;
}

static bool namesDisplay(const std::vector<std::string> &env)
{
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
    if (getppid() != parent)
        _exit(1);
    // the program starts as a shell would start it: the test's own ignored
    // SIGPIPE, or an ignore inherited from a runner in the background, would
    // otherwise pass on through exec and change how it ends
    for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ptySlave >= 0) {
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
    execvp(args[0], args.data());
    std::fprintf(stderr, "harness: cannot exec %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

// A cooked terminal without echo and without output post-processing: lines
// are still edited by the terminal, but what the program writes arrives
// unchanged. Its two ends, close-on-exec.
static bool openTerminal(int &master, int &slave)
{
    termios t{};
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
    winsize ws{24, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, &t, &ws) != 0)
        return fail("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return true;
}

static void closeOnce(std::vector<int> &fds)
{
    std::sort(fds.begin(), fds.end());
    fds.erase(std::unique(fds.begin(), fds.end()), fds.end());
    for (const int fd : fds)
        if (fd >= 0)
            close(fd);
    fds.clear();
}

bool spawn(Child &child, const std::vector<std::string> &argv, const Spawn &how)
{
    child = Child{};
    // a child that goes early must not take the test down with SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
    // the server must exist before the child looks for it
    std::string server;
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
    for (const int fd : ends)
        childEnds.push_back(fd);
    childEnds.push_back(slave);

    const pid_t parent = getpid();
    const pid_t pid = ok ? fork() : -1;
    if (pid == 0)
        execChild(argv, how, server, ends, slave, parent);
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
    child.in = how.in.io == Io::pty ? master : testEnds[0];
    child.out = how.out.io == Io::pty ? master : testEnds[1];
    child.err = how.err.io == Io::pty && how.out.io != Io::pty ? master : testEnds[2];
    for (const int fd : {child.in, child.out, child.err})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

Spawn onConsole(Console console, const std::vector<std::string> &env)
{
    Spawn how;
    how.in = how.out = {console == Console::pty ? Io::pty : Io::pipe};
    how.env = env;
    return how;
}

bool spawn(Child &child, const std::vector<std::string> &argv, Console console,
           const std::vector<std::string> &env)
{
    return spawn(child, argv, onConsole(console, env));
}

// Closes one of the child's descriptors unless another of its fields still
// holds it (a terminal is stdin and stdout at once).
static void closeEnd(const Child &child, int &fd)
{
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
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            break;
        } else {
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
    if (writing && child.in >= 0)
        p[n++] = {child.in, POLLOUT, 0};
    if (child.out >= 0)
        p[n++] = {child.out, POLLIN, 0};
    if (child.err >= 0)
        p[n++] = {child.err, POLLIN, 0};
    if (n == 0)
        return -1;
    const long long left = end - nowMs();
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
        if (child.seen.size() >= from && child.seen.find(text, from) != std::string::npos)
            return true;
        if (nowMs() >= end) {
            setError("waited " + std::to_string(timeoutMs) + " ms for " + printable(text) +
                     "; observed " + printable(child.seen));
            return false;
        }
        if (child.out < 0) {
            setError("output ended before " + printable(text) + "; observed " +
                     printable(child.seen));
            return false;
        }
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
    while (child.out >= 0 || child.err >= 0) {
        if (nowMs() >= end) {
            setError("output still open after " + std::to_string(timeoutMs) + " ms; observed " +
                     printable(child.seen));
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
            setError("its standard input is not open");
            return false;
        }
        const ssize_t n = write(child.in, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return fail("wrote " + std::to_string(done) + " of " + std::to_string(text.size()) +
                        " bytes");
        if (nowMs() >= end) {
            setError("wrote " + std::to_string(done) + " of " + std::to_string(text.size()) +
                     " bytes in " + std::to_string(timeoutMs) + " ms");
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
    return child.in >= 0 && ioctl(child.in, FIONREAD, &waiting) == 0 && waiting == 0;
}

static bool reap(Child &child, int flags)
{
    if (child.reaped)
        return true;
    if (child.pid <= 0)
        return false;
    int status = 0;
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
            setError("still running after " + std::to_string(timeoutMs) + " ms; observed " +
                     printable(child.seen));
            return false;
        }
        // keep draining, so that a child never blocks on a full console
        if (pump(child, std::min(end, nowMs() + 10), false) < 0)
            sleepMs(10);
    }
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
    const char *abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

long anonymousKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

} // namespace harness
