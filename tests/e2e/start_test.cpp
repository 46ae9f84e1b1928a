// The program's start-up, which every test of its window needs: the window
// comes titled and placed as the answers say, and Quit from its menu ends the
// program with status 0. The tests of the window require this one (the CTest
// fixture program_window), so that when it fails they are not run, where
// each would wait out its own timeouts.
#include "console_text.h"
#include "harness.h"

#include <gtest/gtest.h>

namespace {

constexpr int stepTimeoutMs = 10000;

TEST(Start, TheWindowComesAsAnsweredAndQuitEndsTheProgramWithStatusZero)
{
    Display *dpy = harness::display();
    harness::Child app;
    const Window w = harness::startProgram(dpy, app, {});
    if (!w) {
        harness::stop(app);
        FAIL() << harness::lastError();
    }
    EXPECT_TRUE(harness::readUntil(app, expected::allPrompts, stepTimeoutMs))
        << harness::lastError();
    const bool ended = harness::quitProgram(dpy, app, w, stepTimeoutMs);
    harness::stop(app);
    ASSERT_TRUE(ended) << harness::lastError();
    EXPECT_TRUE(harness::exitedWith(app.status, 0));
    EXPECT_EQ(app.seen, expected::allPrompts) << "observed " << harness::printable(app.seen);
}

} // namespace
