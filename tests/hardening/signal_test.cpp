// Ending signals under the running program: SIGINT, SIGTERM and SIGHUP after
// the dialogue and a few clicks, with standard output going to a file or a
// pipe, SIGINT while the dialogue waits for an answer, and SIGTERM while a
// write waits on a full pipe. Each must leave the whole output written so far
// and end the program by that very signal.
#include "console_text.h"
#include "exit_status.h"
#include "harness.h"

#include <gtest/gtest.h>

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

namespace {

using expected::windowTitle;
// generous: the sanitizer build and other tests share the two cores
constexpr int wait = 60000;
// a caught signal takes effect within a frame or at once in the dialogue
constexpr int endWait = 10000;

enum class Sink : unsigned char { file, pipe };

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
    return os << (s == Sink::file ? "ToFile" : "ToPipe");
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
        harness::waitWindowGone(dpy, windowTitle, wait);
    }

    // Standard input on a pipe that stays open, standard output into the
    // sink, standard error apart.
    void start(Sink to)
    {
        sink = to;
        harness::Spawn how;
        if (sink == Sink::file)
            how.out = {harness::Io::file, path};
        how.err = {harness::Io::pipe};
        ASSERT_TRUE(harness::spawn(app, {CHECKERCUBE_PATH}, how)) << harness::lastError();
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
        const bool ended = harness::waitExit(app, endWait);
        ASSERT_TRUE(ended) << "expected death by " << harness::signalName(sig) << " within "
                           << endWait << " ms, observed it still running; output "
                           << harness::printable(output());
        EXPECT_TRUE(harness::killedBy(app.status, sig))
            << "; stderr " << harness::printable(app.errSeen);
        const std::string observed = output();
        EXPECT_TRUE(observed == expectedOutput) << describeMismatch(expectedOutput, observed);
    }
};

class SignalsAfterClicks : public Signals,
                           public testing::WithParamInterface<std::tuple<Ending, Sink>> {};

TEST_P(SignalsAfterClicks, WriteOutEverythingAndEndByTheSignal)
{
    const Ending ending = std::get<0>(GetParam());
    start(std::get<1>(GetParam()));
    harness::writeText(app, "20 30 160\n");
    const Window w = harness::findWindow(dpy, windowTitle, wait);
    ASSERT_NE(w, 0u) << harness::lastError() << "; stderr " << harness::printable(app.errSeen);

    const int points[][2] = {{10, 20}, {80, 40}, {150, 150}};
    std::string expectedOutput = expected::allPrompts;
    for (const auto &p : points) {
        harness::click(dpy, w, p[0], p[1], harness::leftButton);
        expectedOutput += expected::clickReport(p[0], p[1]);
    }
    // a menu that has opened and closed again was handled after the clicks,
    // so their reports are in the buffer before the signal comes; the
    // placeholder entry writes nothing
    ASSERT_TRUE(harness::chooseMenuEntry(dpy, w, 60, 60, 2, wait)) << harness::lastError();
    // redirected output waits in the buffer while the program runs
    harness::readFor(app, 300);
    EXPECT_TRUE(output().empty()) << "expected no output before the signal, observed "
                                  << harness::printable(output());

    expectEndBy(ending.sig, expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalsAfterClicks,
                         testing::Combine(testing::ValuesIn(endings),
                                          testing::Values(Sink::file, Sink::pipe)),
                         [](const testing::TestParamInfo<std::tuple<Ending, Sink>> &info) {
                             return testing::PrintToString(std::get<0>(info.param)) +
                                    testing::PrintToString(std::get<1>(info.param));
                         });

// Ctrl-C while the first question waits for its answer, as in
// "checkercube > clicks.log": the program ends at once with only that prompt
// written, and never goes on to open its window.
TEST_F(Signals, DuringTheDialogueEndTheProgramAtOnce)
{
    start(Sink::file);
    ASSERT_TRUE(waitInSyscall(app.pid, SYS_read, STDIN_FILENO, wait))
        << "the program did not come to wait for its first answer within " << wait << " ms";
    expectEndBy(SIGINT, expected::askX);
}

// A reader that falls behind fills the pipe, and the program waits in a
// write. A signal then must not cut that write short: the text of a failed
// write is dropped from the buffer, not kept for the final flush.
TEST_F(Signals, WhileAWriteWaitsOnAFullPipeLoseNothing)
{
    start(Sink::pipe);
    // the smallest pipe, so that a few hundred reports fill it and the buffer
    ASSERT_GE(fcntl(app.out, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    harness::writeText(app, "20 30 160\n");
    const Window w = harness::findWindow(dpy, windowTitle, wait);
    ASSERT_NE(w, 0u) << harness::lastError() << "; stderr " << harness::printable(app.errSeen);

    // nothing is read meanwhile; clicking stops once the program waits, so
    // that every click sent is already queued for it when the signal comes
    std::string expectedOutput = expected::allPrompts;
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; i++) {
        harness::click(dpy, w, 10, 20, harness::leftButton);
        expectedOutput += expected::clickReport(10, 20);
        waiting = waitInSyscall(app.pid, SYS_write, STDOUT_FILENO, 0);
    }
    ASSERT_TRUE(waiting && waitInSyscall(app.pid, SYS_write, STDOUT_FILENO, wait))
        << "the program did not come to wait in a write to its full pipe";
    kill(app.pid, SIGTERM);
    ASSERT_TRUE(waitDelivered(app.pid, SIGTERM, wait))
        << "SIGTERM still pending after " << wait << " ms";
    expectEndedBy(SIGTERM, expectedOutput);
}

} // namespace
