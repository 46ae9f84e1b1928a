// Hostile console conditions against the real program, for what only the
// real binary shows (how each answer converts is the dialogue unit test's):
// a hundred-MiB answer must take no more memory than a normal run, and with
// its standard streams closed or on /dev/null it must still open its window,
// report clicks and quit, its console output never reaching its X connection.
#include "console_text.h"
#include "exit_status.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using expected::windowTitle;
using harness::Io;

// Without a display the program ends in freeglut's error right after the
// dialogue, so its peak resident set is what the dialogue took. The input is
// made once the program has started: until it execs, the forked child's peak
// counts the test's own pages too.
harness::Child runWithoutDisplay(std::string (*input)())
{
    harness::Child child;
    harness::Spawn how;
    how.err = {Io::pipe};
    how.env = {"DISPLAY"};
    EXPECT_TRUE(harness::spawn(child, {harness::programPath()}, how)) << harness::lastError();
    EXPECT_TRUE(harness::writeText(child, input(), 120000))
        << "the program stopped taking input before its answers were written: "
        << harness::lastError();
    harness::closeInput(child);
    const bool ended = harness::waitExit(child, 120000);
    if (!ended)
        harness::stop(child);
    EXPECT_TRUE(ended) << "still running after 120 s";
    EXPECT_TRUE(harness::exitedWith(child.status, 1))
        << " from freeglut without a display; stderr " << harness::printable(child.errSeen);
    return child;
}

TEST(HugeAnswer, TakesNoMoreMemoryThanANormalRun)
{
    const harness::Child normal = runWithoutDisplay([] { return std::string("10 20 150\n"); });
    const harness::Child huge = runWithoutDisplay(
        [] { return "-" + std::string(std::size_t{100} << 20, '9') + " 30 160\n"; });
#ifdef CHECKERCUBE_SANITIZED
    // the peak then measures the sanitizer (shadow memory, quarantine, the
    // preloaded GL driver), which alone varies by more than the bound; the
    // sanitized run still reads the whole answer
#else
    ASSERT_GT(normal.usage.ru_maxrss, 0) << "no resource usage from the normal run";
    EXPECT_LE(huge.usage.ru_maxrss, normal.usage.ru_maxrss + 1024)
        << "expected a peak resident set within 1 MiB of a normal run's " << normal.usage.ru_maxrss
        << " KiB, observed " << huge.usage.ru_maxrss << " KiB";
    std::printf("peak resident set: normal run %ld KiB, hundred-MiB answer %ld KiB\n",
                normal.usage.ru_maxrss, huge.usage.ru_maxrss);
#endif
}

struct StreamCase {
    const char *name;
    Io in, out, err;
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

// A closed stream leaves a gap among descriptors 0 to 2 that the next open
// fills: the program's own /dev/null must fill it before the X connection
// can. Where stdin is closed, the descriptor that the signal set-up opens
// takes 0 first, so only with stdout closed too does the X connection reach
// for 1 if the program leaves it free.
const StreamCase streamCases[] = {
    {"StdinDevNull", Io::devNull, Io::pipe, Io::pipe},
    {"StdinClosed", Io::closed, Io::pipe, Io::pipe},
    {"StdoutClosed", Io::pipe, Io::closed, Io::pipe},
    {"StderrClosed", Io::pipe, Io::pipe, Io::closed},
    {"StdoutAndStderrClosed", Io::pipe, Io::closed, Io::closed},
    {"StdinAndStdoutClosed", Io::closed, Io::closed, Io::pipe},
    {"AllClosed", Io::closed, Io::closed, Io::closed},
};

// enough reports to overflow stdout's buffer more than once
constexpr int clicks = 600;

// what one of its descriptors refers to, for failure messages
std::string descriptorTarget(pid_t pid, int fd)
{
    char target[256] = "";
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "(closed)";
}

class StandardStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, ClosedOrEmptyLeaveTheWindowWorking)
{
    const StreamCase &c = GetParam();
    Display *dpy = harness::display();
    harness::Child child;
    harness::Spawn how;
    how.in = {c.in};
    how.out = {c.out};
    how.err = {c.err};
    ASSERT_TRUE(harness::spawn(child, {harness::programPath()}, how)) << harness::lastError();
    // without input the answers are 0: freeglut's own size at (0, 0)
    if (c.in == Io::pipe) {
        harness::writeText(child, "10 20 150\n");
        harness::closeInput(child);
    }

    const harness::Place place =
        c.in == Io::pipe ? harness::Place{10, 20, 150} : harness::Place{0, 0, -1};
    const Window w = harness::awaitWindow(dpy, child, place, 60000);
    if (!w) {
        harness::stop(child);
        FAIL() << harness::lastError();
    }
    for (int i = 0; i < clicks; i++)
        harness::click(dpy, w, 10, 20, harness::leftButton);
    const std::string fds = "fd 0 " + descriptorTarget(child.pid, 0) + ", fd 1 " +
                            descriptorTarget(child.pid, 1) + ", fd 2 " +
                            descriptorTarget(child.pid, 2);
    if (!harness::quitProgram(dpy, child, w, 30000)) {
        harness::stop(child);
        FAIL() << "after " << clicks
               << " clicks the program no longer handles events: " << harness::lastError()
               << "; its descriptors: " << fds << "; stderr " << harness::printable(child.errSeen);
    }
    EXPECT_TRUE(harness::exitedWith(child.status, 0))
        << " after Quit; its descriptors were " << fds << "; stderr "
        << harness::printable(child.errSeen);
    if (c.out == Io::pipe) {
        std::string reports;
        for (int i = 0; i < clicks; i++)
            reports += expected::clickReport(10, 20);
        EXPECT_EQ(child.seen, expected::allPrompts + reports);
    }
    // the next case must not find this window
    harness::waitWindowGone(dpy, windowTitle, 10000);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardStreams, testing::ValuesIn(streamCases),
                         [](const testing::TestParamInfo<StreamCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
