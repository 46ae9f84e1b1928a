// Ending signals under the running program: SIGINT, SIGTERM and SIGHUP after
// the dialogue and a few clicks, with standard output going to a file or a
// pipe, and SIGINT while the dialogue waits for an answer. Each must leave the
// whole output written so far and end the program by that very signal.
#include "console_text.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

const char *const title = "Checker Cube";
// generous: the sanitizer build and other tests share the two cores
constexpr int wait = 60000;
// a caught signal takes effect within a frame or at once in the dialogue
constexpr int endWait = 10000;

enum class Sink { file, pipe };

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

std::string describeSignal(int sig)
{
    return std::string("death by SIG") + sigabbrev_np(sig);
}

std::string fileText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// True once pid waits in a read of its standard input.
bool waitReadingInput(pid_t pid, int timeoutMs)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    const long long end = harness::nowMs() + timeoutMs;
    do {
        std::ifstream file(path);
        std::string line;
        if (std::getline(file, line) && line.compare(0, reading.size(), reading) == 0)
            return true;
        harness::sleepMs(10);
    } while (harness::nowMs() < end);
    return false;
}

class Signals : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // a runner that ignores these would hand the ignore on, and the
        // program rightly keeps an inherited ignore
        for (const Ending &e : endings)
            std::signal(e.sig, SIG_DFL);
    }

    Display *dpy = harness::display();
    harness::Child app;
    Sink sink = Sink::pipe;
    std::string path = testing::TempDir() + "checkercube-signal-" + std::to_string(getpid());

    void TearDown() override
    {
        harness::stop(app);
        std::remove(path.c_str());
        // the next case must not find this program's window
        harness::waitWindowGone(dpy, title, wait);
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
        ASSERT_TRUE(harness::spawn(app, {CHECKERCUBE_BINARY}, how)) << harness::lastError();
    }

    // What has reached the sink so far.
    std::string output()
    {
        return sink == Sink::file ? fileText(path) : app.seen;
    }

    // Sends sig, waits for the end and checks the whole output and the way
    // the program ended.
    void expectEndBy(int sig, const std::string &expectedOutput)
    {
        kill(app.pid, sig);
        const bool ended = harness::waitExit(app, endWait);
        ASSERT_TRUE(ended) << "expected " << describeSignal(sig) << " within " << endWait
                           << " ms, observed it still running; output "
                           << harness::printable(output());
        EXPECT_TRUE(WIFSIGNALED(app.status) && WTERMSIG(app.status) == sig)
            << "expected " << describeSignal(sig) << ", observed "
            << harness::describeStatus(app.status) << "; stderr "
            << harness::printable(app.errSeen);
        const std::string observed = output();
        EXPECT_TRUE(observed == expectedOutput)
            << "expected output " << harness::printable(expectedOutput) << "\nobserved output "
            << harness::printable(observed);
    }
};

class SignalsAfterClicks : public Signals,
                           public testing::WithParamInterface<std::tuple<Ending, Sink>> {};

TEST_P(SignalsAfterClicks, WriteOutEverythingAndEndByTheSignal)
{
    const Ending ending = std::get<0>(GetParam());
    start(std::get<1>(GetParam()));
    harness::writeText(app, "20 30 160\n");
    const Window w = harness::findWindow(dpy, title, wait);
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
    ASSERT_TRUE(waitReadingInput(app.pid, wait))
        << "the program did not come to wait for its first answer within " << wait << " ms";
    expectEndBy(SIGINT, expected::askX);
}

} // namespace
