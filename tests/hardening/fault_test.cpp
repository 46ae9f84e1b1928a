// Faults under the running program: its X server dies, it is sent SIGTERM,
// or a window manager asks its window to close. Each must end it promptly and
// without a crash signal; the status each gives is printed.
#include "console_text.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <string>
#include <sys/wait.h>

namespace {

enum class Fault : unsigned char { ServerDies, Sigterm, WindowManagerClose };

struct FaultCase {
    const char *name;
    Fault fault;
    bool (*expected)(int status);
    const char *expectedText;
};

std::ostream &operator<<(std::ostream &os, const FaultCase &c)
{
    return os << c.name;
}

// Xlib's handler for a lost connection exits with a failure status
bool failedExit(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// the program writes out its output, then still ends by SIGTERM itself
bool terminated(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

// GLUT's default on a window close is to exit
bool exited(int status)
{
    return WIFEXITED(status);
}

bool crashSignal(int status)
{
    if (!WIFSIGNALED(status))
        return false;
    const int sig = WTERMSIG(status);
    return sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
           sig == SIGTRAP || sig == SIGSYS;
}

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndTheProgramWithoutHangOrCrash)
{
    const FaultCase &c = GetParam();
    // a server of this test's own, since one of the faults kills it
    harness::Xvfb server;
    ASSERT_TRUE(harness::startXvfb(server));
    Display *dpy = XOpenDisplay(server.name.c_str());
    ASSERT_NE(dpy, nullptr);
    harness::Child child;
    harness::Spawn how;
    how.err = {harness::Io::pipe};
    how.env = {"DISPLAY=" + server.name};
    ASSERT_TRUE(harness::spawn(child, {CHECKERCUBE_PATH}, how)) << harness::lastError();
    harness::writeText(child, "20 30 160\n", 30000);
    harness::closeInput(child);
    const Window w = harness::findWindow(dpy, expected::windowTitle, 60000);
    if (w) {
        // let it run a while before the fault
        harness::click(dpy, w, 5, 6, harness::leftButton);
        harness::waitExit(child, 1000);
        switch (c.fault) {
        case Fault::ServerDies:
            XCloseDisplay(dpy);
            dpy = nullptr;
            kill(server.process.pid, SIGKILL);
            break;
        case Fault::Sigterm:
            kill(child.pid, SIGTERM);
            break;
        case Fault::WindowManagerClose:
            harness::sendDeleteWindow(dpy, w);
            break;
        }
    }
    const bool ended = w && harness::waitExit(child, 30000);
    if (!ended)
        harness::stop(child);
    if (dpy)
        XCloseDisplay(dpy);
    harness::stopXvfb(server);
    ASSERT_TRUE(w) << "no window; " << harness::lastError() << "; stderr "
                   << harness::printable(child.errSeen);
    ASSERT_TRUE(ended) << "still running 30 s after the fault; stderr "
                       << harness::printable(child.errSeen);
    EXPECT_FALSE(crashSignal(child.status))
        << "expected no crash signal, observed " << harness::describeStatus(child.status)
        << "; stderr " << harness::printable(child.errSeen);
    EXPECT_TRUE(c.expected(child.status))
        << "expected " << c.expectedText << ", observed " << harness::describeStatus(child.status);
    std::printf("%s: %s; stdout %s; stderr %s\n", c.name,
                harness::describeStatus(child.status).c_str(),
                harness::printable(child.seen).c_str(), harness::printable(child.errSeen).c_str());
}

const FaultCase faultCases[] = {
    {"ServerDies", Fault::ServerDies, failedExit, "an exit with a failure status"},
    {"Sigterm", Fault::Sigterm, terminated, "death by SIGTERM"},
    {"WindowManagerClose", Fault::WindowManagerClose, exited, "a normal exit"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Faults, testing::ValuesIn(faultCases),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
