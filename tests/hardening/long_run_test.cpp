// A long run under Xvfb with clicks and menu openings spread through it: the
// process's anonymous memory must not grow after warm-up, each click must
// still be reported at once on a terminal, and Quit must still give status 0.
#include "console_text.h"
#include "exit_status.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// clicks at window pixel (x, y) and waits for its report; the delay in
// milliseconds, or -1 if it did not come within timeoutMs
long long clickAndTime(Display *dpy, harness::Child &app, Window w, int x, int y, int timeoutMs)
{
    const std::string report = expected::clickReport(x, y);
    const std::size_t from = app.seen.size();
    const long long start = harness::nowMs();
    harness::click(dpy, w, x, y, harness::leftButton);
    if (!harness::readUntil(app, report, timeoutMs, from))
        return -1;
    return harness::nowMs() - start;
}

TEST(LongRun, MemoryStaysFlatAndClicksAndQuitStillWork)
{
    const long long runMs = CHECKERCUBE_LONG_RUN_SECONDS * 1000LL;
    const long long warmUpMs = 8000;
    // long enough that each window holds samples taken between the buffer
    // swaps described below
    const long long windowMs = 10000;
    // without a leak the floor did not move at all, under load too; a leak of
    // 4 KiB per click raised it by 376 KiB or more, one of 2 KiB by 0 to
    // 180 KiB, so a leak that small may pass
    const long limitKiB = 128;
    // Now and then after a menu has been open, Mesa's software renderer
    // replaces one of the window's buffers, of about 0.5 MiB (at times 1 MiB),
    // as it swaps, allocating the new one before it frees the old. glibc maps
    // blocks that large on their own, but freeing one raises its mapping
    // threshold to that size; from then on the buffers come from the heap,
    // which keeps a freed one resident, and memory steps up by 0.5 MiB at a
    // random moment. glibc's starting thresholds, held fixed, keep every such
    // block mapped apart and returned when freed.
    const std::vector<std::string> env = {
        "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"};
    Display *dpy = harness::display();
    // on a terminal each report must reach it the moment it is written
    harness::Child app;
    harness::Start how;
    how.how = harness::onConsole(harness::Console::pty, env);
    how.place = {100, 80, 200};
    how.timeoutMs = 60000;
    const Window w = harness::startProgram(dpy, app, how);
    if (!w) {
        harness::stop(app);
        FAIL() << harness::lastError();
    }
    ASSERT_TRUE(harness::readUntil(app, expected::askSize, 20000)) << harness::lastError();

    const long long start = harness::nowMs();
    // (milliseconds into the run, KiB) after each step
    std::vector<std::pair<long long, long>> samples;
    int clicks = 0, menus = 0, missed = 0;
    long long worst = 0;
    for (int k = 0; harness::nowMs() - start < runMs; k++) {
        const int x = 5 + (k * 37) % 190, y = 5 + (k * 53) % 190;
        const long long delay = clickAndTime(dpy, app, w, x, y, 5000);
        clicks++;
        if (delay < 0) {
            missed++;
            ADD_FAILURE() << "click " << clicks << " at " << x << "," << y
                          << " was not reported within 5 s; " << harness::lastError();
        }
        worst = std::max(worst, delay);
        if (k % 5 == 2) {
            EXPECT_TRUE(harness::openAndDismissMenu(dpy, w, x, y, 10000))
                << "menu " << menus + 1 << " at " << x << "," << y << ": " << harness::lastError();
            menus++;
        }
        // the more clicks in the run, the more a leak per click shows
        harness::sleepMs(300);
        const long kib = harness::anonymousKiB(app.pid);
        if (kib < 0)
            break;
        samples.emplace_back(harness::nowMs() - start, kib);
        if (missed > 3)
            break;
    }
    const long long lastDelay = clickAndTime(dpy, app, w, 17, 29, 5000);
    const bool ended = harness::quitProgram(dpy, app, w, 30000);
    const std::string why = ended ? "" : harness::lastError();
    harness::stop(app);

    // a leak raises the floor; a buffer swap caught mid-way lifts a single
    // sample. So growth is the lowest sample of the run's last window over
    // the lowest of the window that follows warm-up.
    const long long lastFrom = samples.empty() ? 0 : samples.back().first - windowMs;
    long firstLow = -1, lastLow = -1;
    std::string trace;
    for (const auto &[ms, kib] : samples) {
        if (ms >= warmUpMs && ms < warmUpMs + windowMs)
            firstLow = firstLow < 0 ? kib : std::min(firstLow, kib);
        if (ms >= lastFrom)
            lastLow = lastLow < 0 ? kib : std::min(lastLow, kib);
        trace += " " + std::to_string(ms / 1000) + "s:" + std::to_string(kib);
    }
    std::printf("long run %lld s: %d clicks, %d menus, worst report delay %lld ms, last %lld ms; "
                "anonymous memory at least %ld KiB after warm-up, %ld KiB at the end; %s\n",
                runMs / 1000, clicks, menus, worst, lastDelay, firstLow, lastLow,
                ended ? harness::describeStatus(app.status).c_str() : "did not end");
    ASSERT_GE(lastFrom, warmUpMs + windowMs)
        << "the run ended before its last window was clear of the first; samples" << trace;
    ASSERT_GT(firstLow, 0) << "no sample after warm-up; samples" << trace;
    EXPECT_LT(lastLow - firstLow, limitKiB)
        << "expected anonymous memory growth after warm-up < " << limitKiB << " KiB, observed "
        << lastLow - firstLow << " KiB (lowest " << firstLow << " KiB after warm-up, " << lastLow
        << " KiB in the last " << windowMs / 1000 << " s); samples" << trace;
    EXPECT_GE(lastDelay, 0) << "the last click was not reported within 5 s";
    EXPECT_LT(lastDelay, 1000) << "expected the last report at once, observed after " << lastDelay
                               << " ms";
    ASSERT_TRUE(ended) << why;
    EXPECT_TRUE(harness::exitedWith(app.status, 0)) << " from Quit";
}

} // namespace
