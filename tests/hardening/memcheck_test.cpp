// A short real run under valgrind memcheck: the dialogue, a few hundred
// frames, one click and Quit, with no invalid access, no use of uninitialised
// values and no leak but the GL libraries' own (memcheck.supp).
#include "console_text.h"
#include "exit_status.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Memcheck, ShortRunHasNoErrors)
{
    const std::string log = std::string(MEMCHECK_LOG);
    std::remove(log.c_str());
    Display *dpy = harness::display();
    // llvmpipe on the one thread keeps valgrind's serialised threads from
    // slowing the run further
    harness::Child app;
    harness::Start how;
    how.wrapper = {VALGRIND,
                   "--tool=memcheck",
                   "--error-exitcode=99",
                   "--leak-check=full",
                   "--show-leak-kinds=definite",
                   "--errors-for-leak-kinds=definite",
                   "--num-callers=40",
                   std::string("--suppressions=") + MEMCHECK_SUPPRESSIONS,
                   "--log-file=" + log};
    how.how = harness::onConsole(harness::Console::pipes, {"LP_NUM_THREADS=0"});
    how.place = {30, 40, 120};
    how.endInput = true;
    how.timeoutMs = 180000;
    const Window w = harness::startProgram(dpy, app, how);
    bool ok = w != 0;
    // a copy: the reads below may overwrite it
    std::string why = ok ? "" : harness::lastError();
    // count the frames that reach the window by its changing pixels
    int frames = 0;
    const long long start = harness::nowMs();
    for (harness::Image previous; ok && frames < 300 && harness::nowMs() - start < 120000;) {
        harness::Image image = harness::capture(dpy, w);
        bool same = image.pixels.size() == previous.pixels.size();
        for (std::size_t k = 0; same && k < image.pixels.size(); k++)
            same = harness::near(image.pixels[k], previous.pixels[k], 0);
        frames += !same;
        previous = std::move(image);
        harness::sleepMs(5);
    }
    if (ok) {
        harness::click(dpy, w, 12, 34, harness::leftButton);
        ok = harness::quitProgram(dpy, app, w, 180000);
        if (!ok)
            why = harness::lastError();
    }
    const bool ended = ok;
    harness::readToEnd(app, 5000);
    harness::stop(app);

    const std::string report = harness::readFile(log);
    std::printf("memcheck run: %d frames seen in %lld ms; %s\n", frames, harness::nowMs() - start,
                ended ? harness::describeStatus(app.status).c_str() : "did not end");
    ASSERT_TRUE(ended) << "the run under valgrind did not end: " << why << "; output "
                       << harness::printable(app.seen);
    EXPECT_GE(frames, 100) << "expected a few hundred frames, observed " << frames;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos)
        << "expected no memcheck errors, observed:\n"
        << report;
    EXPECT_TRUE(harness::exitedWith(app.status, 0)) << " after Quit (99 is valgrind's for errors)";
    EXPECT_EQ(app.seen, expected::allPrompts + expected::clickReport(12, 34));
}

} // namespace
