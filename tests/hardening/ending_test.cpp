// The program's end by outside events. Ending signals: SIGINT, SIGTERM and
// SIGHUP after the dialogue and a few clicks, with standard output going to a
// file, a pipe or a pipe whose reader has gone; each while the dialogue waits
// for one of its answers; and SIGTERM while a write waits on a full pipe. Each
// must leave the whole output written so far and end the program by that very
// signal. And the death of its X server, which must end it through Xlib's
// exit rather than a crash or a hang.
#include "console_text.h"
#include "exit_status.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using expected::windowTitle;
// how long the program may take for any one step: its window, a menu, a
// wait in a system call; generous, since the sanitizer build and other
// tests share the two cores
constexpr int stepTimeoutMs = 60000;
// a caught signal takes effect within a frame or at once in the dialogue
constexpr int endTimeoutMs = 10000;

// Where standard output goes; goneReader is a pipe whose reader closes its
// end before the signal, as in "checkercube | true".
enum class Sink : unsigned char { file, pipe, goneReader };

struct Ending {
    const char *name;
    int sig;
};

const Ending endings[] = {{"Sigint", SIGINT}, {"Sigterm", SIGTERM}, {"Sighup", SIGHUP}};

std::ostream &operator<<(std::ostream &os, const Ending &e)
{
    return os << e.name;
}

std::ostream &operator<<(std::ostream &os, Sink s)
{
    return os << (s == Sink::file ? "ToFile" : s == Sink::pipe ? "ToPipe" : "ToGoneReader");
}

// Both texts in full when short, else their sizes and where they part.
std::string describeMismatch(const std::string &want, const std::string &seen)
{
    if (want.size() + seen.size() < 600)
        return "expected output " + harness::printable(want) + "\nobserved output " +
               harness::printable(seen);
    std::size_t at = 0;
    while (at < want.size() && at < seen.size() && want[at] == seen[at])
        at++;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "expected " + std::to_string(want.size()) + " bytes of output, observed " +
           std::to_string(seen.size()) + "; from byte " + std::to_string(from) + " expected " +
           harness::printable(want.substr(from, 80)) + "\nobserved " +
           harness::printable(seen.substr(from, 80));
}

// True once pid's main thread waits in the system call nr on descriptor fd.
bool waitInSyscall(pid_t pid, long nr, int fd, int timeoutMs)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%ld 0x%x ", nr, static_cast<unsigned>(fd));
    const long long end = harness::nowMs() + timeoutMs;
    for (;;) {
        std::ifstream file(path);
        std::string line;
        if (std::getline(file, line) && line.rfind(prefix, 0) == 0)
            return true;
        if (harness::nowMs() >= end)
            return false;
        harness::sleepMs(10);
    }
}

// True once no thread of pid has sig pending any more: it has been taken for
// delivery, and whatever it interrupts has been interrupted.
bool waitDelivered(pid_t pid, int sig, int timeoutMs)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    const unsigned long long bit = 1ULL << (sig - 1);
    const long long end = harness::nowMs() + timeoutMs;
    do {
        std::ifstream file(path);
        std::string line;
        bool pending = false;
        while (std::getline(file, line))
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        if (!pending)
            return true;
        harness::sleepMs(10);
    } while (harness::nowMs() < end);
    return false;
}

class Signals : public testing::Test {
  protected:
    Display *dpy = harness::display();
    harness::Child app;
    Sink sink = Sink::pipe;
    std::string path = testing::TempDir() + "checkercube-signal-" + std::to_string(getpid());

    void TearDown() override
    {
        harness::stop(app);
        std::remove(path.c_str());
        // the next case must not find this program's window
        harness::waitWindowGone(dpy, windowTitle, stepTimeoutMs);
    }

    // Standard input on a pipe that stays open, standard output into the
    // sink, standard error apart; env as harness::Spawn takes it.
    harness::Spawn streams(Sink to, const std::vector<std::string> &env = {})
    {
        sink = to;
        harness::Spawn how;
        if (sink == Sink::file)
            how.out = {harness::Io::file, path};
        how.err = {harness::Io::pipe};
        how.env = env;
        return how;
    }

    // The program, answered, and its window at (20, 30), 160 px square.
    Window startWindow(Sink to)
    {
        harness::Start how;
        how.how = streams(to);
        how.place = {20, 30, 160};
        how.timeoutMs = stepTimeoutMs;
        const Window w = harness::startProgram(dpy, app, how);
        EXPECT_NE(w, 0u) << harness::lastError();
        return w;
    }

    // What has reached the sink so far.
    std::string output()
    {
        return sink == Sink::file ? harness::readFile(path) : app.seen;
    }

    // Sends sig, waits for the end and checks the whole output and the way
    // the program ended.
    void expectEndBy(int sig, const std::string &expectedOutput)
    {
        kill(app.pid, sig);
        expectEndedBy(sig, expectedOutput);
    }

    void expectEndedBy(int sig, const std::string &expectedOutput)
    {
        const bool ended = harness::waitExit(app, endTimeoutMs);
        ASSERT_TRUE(ended) << "expected death by " << harness::signalName(sig) << " within "
                           << endTimeoutMs << " ms, observed it still running; output "
                           << harness::printable(output());
        EXPECT_TRUE(harness::killedBy(app.status, sig))
            << "; stderr " << harness::printable(app.errSeen);
        // nothing can show what a reader that has gone would have got
        if (sink == Sink::goneReader)
            return;
        const std::string observed = output();
        EXPECT_TRUE(observed == expectedOutput) << describeMismatch(expectedOutput, observed);
    }
};

class SignalsAfterClicks : public Signals,
                           public testing::WithParamInterface<std::tuple<Ending, Sink>> {};

TEST_P(SignalsAfterClicks, WriteOutEverythingAndEndByTheSignal)
{
    const Ending ending = std::get<0>(GetParam());
    const Window w = startWindow(std::get<1>(GetParam()));
    ASSERT_NE(w, 0u);

    struct Point {
        int x, y;
    } const points[] = {{10, 20}, {80, 40}, {150, 150}};
    std::string expectedOutput = expected::allPrompts;
    for (const Point &p : points) {
        harness::click(dpy, w, p.x, p.y, harness::leftButton);
        expectedOutput += expected::clickReport(p.x, p.y);
    }
    // a menu that has opened and closed again was handled after the clicks,
    // so their reports are in the buffer before the signal comes; the
    // placeholder entry writes nothing
    ASSERT_TRUE(harness::chooseMenuEntry(dpy, w, 60, 60, 2, stepTimeoutMs)) << harness::lastError();
    // redirected output waits in the buffer while the program runs
    harness::readFor(app, 300);
    EXPECT_TRUE(output().empty()) << "expected no output before the signal, observed "
                                  << harness::printable(output());
    // the buffer is then written out to no reader: EPIPE, and SIGPIPE
    if (sink == Sink::goneReader)
        harness::closeOutput(app);

    expectEndBy(ending.sig, expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalsAfterClicks,
                         testing::Combine(testing::ValuesIn(endings),
                                          testing::Values(Sink::file, Sink::pipe,
                                                          Sink::goneReader)),
                         [](const testing::TestParamInfo<std::tuple<Ending, Sink>> &info) {
                             return testing::PrintToString(std::get<0>(info.param)) +
                                    testing::PrintToString(std::get<1>(info.param));
                         });

struct DialogueCase {
    const char *name;
    const char *typed; // the answers given before the signal
    int sig;
    std::string written; // the prompts asked by then
};

void PrintTo(const DialogueCase &c, std::ostream *os)
{
    *os << c.name;
}

const DialogueCase dialogueCases[] = {
    {"FirstAnswerSigint", "", SIGINT, expected::askX},
    {"SecondAnswerSighup", "20\n", SIGHUP, expected::askX + expected::askY},
    {"LastAnswerSigterm", "20 30\n", SIGTERM, expected::allPrompts},
};

class SignalsDuringTheDialogue : public Signals,
                                 public testing::WithParamInterface<DialogueCase> {};

// A signal while a question waits for its answer, as Ctrl-C in "checkercube
// > clicks.log": the program ends at once with the prompts asked so far
// written, and never goes on to open its window. It runs without a display,
// where opening one would end it in freeglut's error instead.
TEST_P(SignalsDuringTheDialogue, EndTheProgramBeforeItsWindow)
{
    const DialogueCase &c = GetParam();
    ASSERT_TRUE(harness::spawn(app, {harness::programPath()}, streams(Sink::file, {"DISPLAY"})))
        << harness::lastError();
    harness::writeText(app, c.typed);
    // the read that takes the answers given is done once the pipe is empty;
    // a read that waits after that is the next answer's
    for (const long long end = harness::nowMs() + stepTimeoutMs;
         !harness::inputTaken(app) && harness::nowMs() < end;)
        harness::sleepMs(10);
    ASSERT_TRUE(harness::inputTaken(app) &&
                waitInSyscall(app.pid, SYS_read, STDIN_FILENO, stepTimeoutMs))
        << "the program did not come to wait for its next answer within " << stepTimeoutMs << " ms";
    expectEndBy(c.sig, c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalsDuringTheDialogue, testing::ValuesIn(dialogueCases),
                         [](const testing::TestParamInfo<DialogueCase> &info) {
                             return std::string(info.param.name);
                         });

// A reader that falls behind fills the pipe, and the program waits in a
// write. A signal then must not cut that write short: the text of a failed
// write is dropped from the buffer, not kept for the final flush.
TEST_F(Signals, WhileAWriteWaitsOnAFullPipeLoseNothing)
{
    const Window w = startWindow(Sink::pipe);
    ASSERT_NE(w, 0u);
    // the smallest pipe, so that a few hundred reports fill it and the
    // buffer; the prompts still wait in the buffer, so the pipe is empty
    ASSERT_GE(fcntl(app.out, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);

    // nothing is read meanwhile; clicking stops once the program waits, so
    // that every click sent is already queued for it when the signal comes.
    // The program may lag behind the clicks: once all are sent, it still
    // comes to wait while it works through them.
    std::string expectedOutput = expected::allPrompts;
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; i++) {
        harness::click(dpy, w, 10, 20, harness::leftButton);
        expectedOutput += expected::clickReport(10, 20);
        waiting = waitInSyscall(app.pid, SYS_write, STDOUT_FILENO, 0);
    }
    ASSERT_TRUE(waitInSyscall(app.pid, SYS_write, STDOUT_FILENO, stepTimeoutMs))
        << "the program did not come to wait in a write to its full pipe";
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(waitDelivered(app.pid, SIGTERM, stepTimeoutMs))
        << "SIGTERM still pending after " << stepTimeoutMs << " ms";
    expectEndedBy(SIGTERM, expectedOutput);
}

// The X server dies under the running program: Xlib's handler for a lost
// connection ends it with status 1, promptly and without a crash.
TEST(XServer, DeathEndsTheProgramThroughXlib)
{
    // a server of this test's own, since the test kills it
    harness::Xvfb server;
    ASSERT_TRUE(harness::startXvfb(server));
    Display *dpy = XOpenDisplay(server.name.c_str());
    ASSERT_NE(dpy, nullptr) << "cannot open display " << server.name;
    harness::Child app;
    harness::Start how;
    how.how = harness::Spawn{};
    how.how.err = {harness::Io::pipe};
    how.how.env = {"DISPLAY=" + server.name};
    how.place = {20, 30, 160};
    how.endInput = true;
    how.timeoutMs = stepTimeoutMs;
    const Window w = harness::startProgram(dpy, app, how);
    if (w) {
        // let it run a while before the fault
        harness::click(dpy, w, 5, 6, harness::leftButton);
        harness::waitExit(app, 1000);
    }
    XCloseDisplay(dpy);
    kill(server.process.pid, SIGKILL);
    const bool ended = w && harness::waitExit(app, endTimeoutMs);
    harness::stop(app);
    harness::stopXvfb(server);
    ASSERT_NE(w, 0u) << harness::lastError();
    ASSERT_TRUE(ended) << "still running " << endTimeoutMs << " ms after its server died; stderr "
                       << harness::printable(app.errSeen);
    EXPECT_TRUE(harness::exitedWith(app.status, 1))
        << " from Xlib; stderr " << harness::printable(app.errSeen);
}

} // namespace
