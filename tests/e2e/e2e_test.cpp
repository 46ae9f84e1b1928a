// The real checkercube binary on a private Xvfb: its console on a terminal or
// on pipes, its window found, clicked through XTest and captured.
#include "console_text.h"
#include "exit_status.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string &program = harness::programPath();
using expected::allPrompts;
using expected::askSize;
using expected::askX;
using expected::askY;
using expected::windowTitle;

// how long the program may take for any one step: a prompt, its window, a
// report, its end; generous, since other test binaries share the two cores
constexpr int stepTimeoutMs = 10000;
// how long "nothing more arrives" is watched for
constexpr int quietMs = 300;

class EndToEnd : public ::testing::Test {
  protected:
    Display *dpy = harness::display();
    harness::Child app;

    void TearDown() override
    {
        harness::stop(app);
        // the next test must not find this program's window
        EXPECT_TRUE(harness::waitWindowGone(dpy, windowTitle, stepTimeoutMs))
            << harness::lastError();
    }

    // Starts the program, answers the dialogue and returns its window, found
    // titled and placed as the answers say.
    Window start(const harness::Start &how = {})
    {
        const Window w = harness::startProgram(dpy, app, how);
        EXPECT_NE(w, 0u) << harness::lastError();
        // on a pipe the prompts wait in the program's buffer
        if (w && how.how.out.io == harness::Io::pty) {
            EXPECT_TRUE(harness::readUntil(app, askSize, stepTimeoutMs)) << harness::lastError();
        }
        return w;
    }

    Window startOnPipes()
    {
        harness::Start how;
        how.how = harness::onConsole(harness::Console::pipes);
        return start(how);
    }

    // The output must grow by exactly this, and nothing else, within the wait.
    void expectNext(std::size_t from, const std::string &text)
    {
        const bool arrived = harness::readUntil(app, text, stepTimeoutMs, from);
        EXPECT_TRUE(arrived) << harness::lastError();
        if (arrived) {
            EXPECT_EQ(app.seen.substr(from), text)
                << "expected " << harness::printable(text) << " observed "
                << harness::printable(app.seen.substr(from));
        }
    }

    // Chooses a menu entry (1 to 6) from the menu opened at (100, 100).
    void choose(Window w, int entry)
    {
        EXPECT_TRUE(harness::chooseMenuEntry(dpy, w, 100, 100, entry, stepTimeoutMs))
            << harness::lastError();
    }

    // A later capture must differ from a first one while the cube spins.
    void expectAnimating(Window w)
    {
        const harness::Image first = harness::capture(dpy, w);
        ASSERT_FALSE(first.pixels.empty()) << harness::lastError();
        int changed = 0;
        for (const long long end = harness::nowMs() + stepTimeoutMs; changed <= 100;) {
            ASSERT_LT(harness::nowMs(), end)
                << "at most " << changed << " pixels changed in " << stepTimeoutMs << " ms";
            harness::sleepMs(50);
            const harness::Image later = harness::capture(dpy, w);
            ASSERT_EQ(later.pixels.size(), first.pixels.size());
            changed = 0;
            for (std::size_t k = 0; k < first.pixels.size(); k++)
                changed += !harness::near(first.pixels[k], later.pixels[k], 0);
        }
    }
};

// ---- the dialogue -----------------------------------------------------------

TEST_F(EndToEnd, EachPromptAppearsByteForByteBeforeItsAnswer)
{
    ASSERT_TRUE(harness::spawn(app, {program}, harness::Console::pty)) << harness::lastError();
    const std::string answers[3] = {"50\n", "60\n", "300\n"};
    std::string asked;
    for (int k = 0; k < 3; k++) {
        expectNext(asked.size(), expected::prompts[k]);
        asked += expected::prompts[k];
        // it waits for the answer: nothing more comes
        EXPECT_EQ(harness::readFor(app, quietMs), 0u)
            << "after prompt " << k + 1 << " observed " << harness::printable(app.seen);
        harness::writeText(app, answers[k]);
    }
    const Window w = harness::awaitWindow(dpy, app, {50, 60, 300}, stepTimeoutMs);
    ASSERT_NE(w, 0u) << harness::lastError();
    EXPECT_EQ(app.seen, asked) << "observed " << harness::printable(app.seen);
}

// ---- where the window goes ----------------------------------------------------

struct Placement {
    const char *name;
    const char *typed;    // after the first prompt
    bool endInput;        // then end the input
    harness::Place place; // size -1: GLUT's own choice
};

const Placement placements[] = {
    {"OneLine", "50 60 300\n", false, {50, 60, 300}},
    {"XBeyondThePromptedRange", "700 10 250\n", false, {700, 10, 250}},
    // a terminal's end of input holds for the reads after it: they do not wait
    {"YAndSizeReuseXWhenInputEnds", "90\n", true, {90, 90, 90}},
    // X has no window of width 0; freeglut takes a size of 0 as "not given"
    // and uses its own default, so a square window of some positive size
    // appears and the program runs on
    {"SizeZero", "20 30 0\n", false, {20, 30, -1}},
};

void PrintTo(const Placement &c, std::ostream *os)
{
    *os << harness::printable(c.typed) << (c.endInput ? " then end of input" : "");
}

class Placements : public EndToEnd, public ::testing::WithParamInterface<Placement> {};

// The start-up finds the window only with the title and at the place and
// size that the answers give.
TEST_P(Placements, WindowTakesTheAnsweredPlaceAndSizeAndTheTitle)
{
    const Placement &c = GetParam();
    harness::Start how;
    how.typed = c.typed;
    how.endInput = c.endInput;
    how.place = c.place;
    const Window w = start(how);
    ASSERT_NE(w, 0u);
    // every prompt is written, whether the answer was waiting or reused
    EXPECT_EQ(app.seen, allPrompts) << "observed " << harness::printable(app.seen);
    EXPECT_TRUE(harness::running(app)) << harness::describeStatus(app.status);
    expectAnimating(w);
}

INSTANTIATE_TEST_SUITE_P(Answers, Placements, ::testing::ValuesIn(placements),
                         [](const ::testing::TestParamInfo<Placement> &info) {
                             return std::string(info.param.name);
                         });

// ---- the mouse ----------------------------------------------------------------

struct ButtonStep {
    void (*action)(Display *, Window, int, int, unsigned); // harness::press or release
    unsigned button;
    int x, y;
    bool reports; // whether the step writes a report
};

// Steps that write nothing are followed by one that writes, so "nothing" is
// checked without a pause: the later report must come alone.
const ButtonStep buttonSteps[] = {
    {harness::press, harness::leftButton, 10, 20, true},
    {harness::release, harness::leftButton, 10, 20, false},
    {harness::press, harness::middleButton, 60, 70, false},
    {harness::release, harness::middleButton, 60, 70, false},
    {harness::press, harness::leftButton, 0, 0, true},
    {harness::release, harness::leftButton, 5, 5, false},
    {harness::press, harness::leftButton, 299, 1, true},
    {harness::release, harness::leftButton, 299, 1, false},
};

TEST_F(EndToEnd, LeftPressesAreReportedAtOnceAndNothingElseIs)
{
    const Window w = start();
    ASSERT_NE(w, 0u);
    std::size_t from = app.seen.size();
    EXPECT_EQ(app.seen, allPrompts);
    for (const ButtonStep &s : buttonSteps) {
        s.action(dpy, w, s.x, s.y, s.button);
        if (s.reports) {
            // on a terminal the line arrives while the program runs on
            expectNext(from, expected::clickReport(s.x, s.y));
            from = app.seen.size();
        }
    }
    EXPECT_TRUE(harness::running(app)) << harness::describeStatus(app.status);
}

// ---- the menu -------------------------------------------------------------------

TEST_F(EndToEnd, RightButtonOpensAMenuAndWritesNothing)
{
    const Window w = start();
    ASSERT_NE(w, 0u);
    const std::size_t from = app.seen.size();
    harness::press(dpy, w, 100, 100, harness::rightButton);
    const Window menu = harness::findPopup(dpy, stepTimeoutMs);
    ASSERT_NE(menu, 0u) << harness::lastError();
    // it opens at the pointer: window (100, 100) is root (150, 160)
    const harness::Geometry g = harness::geometry(dpy, menu);
    EXPECT_NEAR(g.x, 150, 2);
    EXPECT_NEAR(g.y, 160, 2);
    EXPECT_GT(g.height, g.width / 2) << "six entries stack";
    harness::release(dpy, w, 100, 100, harness::rightButton);
    EXPECT_EQ(harness::readFor(app, quietMs), 0u)
        << "observed " << harness::printable(app.seen.substr(from));
    EXPECT_TRUE(harness::running(app));
}

class PlaceholderEntries : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(PlaceholderEntries, LeaveTheProgramRunningSilentAndAnimating)
{
    const Window w = start();
    ASSERT_NE(w, 0u);
    const std::size_t from = app.seen.size();
    choose(w, GetParam());
    // a report after the choice must come alone: the choice wrote nothing
    harness::click(dpy, w, 10, 20, harness::leftButton);
    expectNext(from, expected::clickReport(10, 20));
    EXPECT_TRUE(harness::running(app)) << harness::describeStatus(app.status);
    expectAnimating(w);
}

INSTANTIATE_TEST_SUITE_P(Entries, PlaceholderEntries, ::testing::Values(2, 3, 4, 5, 6),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "entry" + std::to_string(info.param);
                         });

// ---- the console on a pipe ------------------------------------------------------

// On a pipe the output is fully buffered: nothing comes until the program
// ends, then everything, in order.
TEST_F(EndToEnd, OnAPipeReportsAppearWhenQuitEndsTheProgram)
{
    const Window w = startOnPipes();
    ASSERT_NE(w, 0u);
    harness::click(dpy, w, 10, 20, harness::leftButton);
    harness::click(dpy, w, 7, 8, harness::leftButton);
    EXPECT_EQ(harness::readFor(app, quietMs), 0u) << "observed " << harness::printable(app.seen);
    ASSERT_TRUE(harness::quitProgram(dpy, app, w, stepTimeoutMs)) << harness::lastError();
    EXPECT_TRUE(harness::exitedWith(app.status, 0));
    const std::string text =
        allPrompts + expected::clickReport(10, 20) + expected::clickReport(7, 8);
    EXPECT_EQ(app.seen, text) << "expected " << harness::printable(text) << " observed "
                              << harness::printable(app.seen);
}

// A window manager's close goes to GLUT, whose default is to exit the
// process normally, which writes out what is buffered.
TEST_F(EndToEnd, WindowManagerCloseEndsItThroughGlutAndFlushesReports)
{
    const Window w = startOnPipes();
    ASSERT_NE(w, 0u);
    harness::click(dpy, w, 10, 20, harness::leftButton);
    // X delivers the press before the close: both come through this connection
    harness::sendDeleteWindow(dpy, w);
    ASSERT_TRUE(harness::waitExit(app, stepTimeoutMs)) << harness::lastError();
    EXPECT_TRUE(harness::exitedWith(app.status, 0));
    const std::string text = allPrompts + expected::clickReport(10, 20);
    EXPECT_EQ(app.seen.substr(0, text.size()), text)
        << "expected " << harness::printable(text) << " observed " << harness::printable(app.seen);
}

// ---- GLUT's command line and failures ----------------------------------------------

// The dialogue on a terminal, and GLUT's complaint on a pipe of its own: a
// pipe keeps every byte written before the exit, where a terminal may drop
// what its reader has not yet taken when the program's side closes.
harness::Spawn promptsOnATerminal()
{
    harness::Spawn how;
    how.in = how.out = {harness::Io::pty};
    how.err = {harness::Io::pipe};
    return how;
}

TEST_F(EndToEnd, WithoutADisplayThePromptsComeThenGlutsErrorWithoutACrash)
{
    harness::Spawn how = promptsOnATerminal();
    how.env = {"DISPLAY"};
    ASSERT_TRUE(harness::spawn(app, {program}, how)) << harness::lastError();
    expectNext(0, askX);
    harness::writeText(app, "50 60 300\n");
    ASSERT_TRUE(harness::waitExit(app, stepTimeoutMs)) << harness::lastError();
    // freeglut's own error exit
    EXPECT_TRUE(harness::exitedWith(app.status, 1));
    EXPECT_EQ(app.seen, allPrompts) << "observed " << harness::printable(app.seen);
    EXPECT_NE(app.errSeen.find("display"), std::string::npos)
        << "expected GLUT's complaint about the display, observed "
        << harness::printable(app.errSeen);
}

// The option names a display that is not there: nothing tries it before the
// dialogue ends, then GLUT fails on that very name.
TEST_F(EndToEnd, DisplayOptionReachesGlutOnlyAfterTheDialogue)
{
    const std::string missing = ":64999";
    ASSERT_TRUE(harness::spawn(app, {program, "-display", missing}, promptsOnATerminal()))
        << harness::lastError();
    expectNext(0, askX);
    harness::writeText(app, "50\n");
    expectNext(askX.size(), askY);
    harness::writeText(app, "60\n");
    expectNext(askX.size() + askY.size(), askSize);
    EXPECT_EQ(harness::readFor(app, quietMs), 0u) << "observed " << harness::printable(app.seen);
    EXPECT_TRUE(harness::running(app));
    harness::writeText(app, "300\n");
    ASSERT_TRUE(harness::waitExit(app, stepTimeoutMs)) << harness::lastError();
    EXPECT_TRUE(harness::exitedWith(app.status, 1));
    EXPECT_EQ(app.seen, allPrompts) << "observed " << harness::printable(app.seen);
    EXPECT_NE(app.errSeen.find(missing), std::string::npos)
        << "expected GLUT's complaint about " << missing << ", observed "
        << harness::printable(app.errSeen);
}

struct Options {
    const char *name;
    std::vector<std::string> args; // "@" stands for the test's display
    const char *typed;
    harness::Place place;
};

const Options optionCases[] = {
    {"DisplayOption", {"-display", "@"}, "40 50 200\n", {40, 50, 200}},
    {"AnswersWinOverGeometry",
     {"-display", "@", "-geometry", "320x240+300+150"},
     "40 50 200\n",
     {40, 50, 200}},
    {"GeometryFirst", {"-geometry", "100x100+0+0", "-display", "@"}, "5 6 150\n", {5, 6, 150}},
};

void PrintTo(const Options &c, std::ostream *os)
{
    for (const std::string &a : c.args)
        *os << a << " ";
    *os << "answers " << harness::printable(c.typed);
}

class CommandLine : public EndToEnd, public ::testing::WithParamInterface<Options> {};

// DISPLAY is removed, so only the option can lead GLUT to the server; the
// start-up finds the window only at the answered place and size.
TEST_P(CommandLine, GlutOptionsAreHonouredAndAnswersDecidePlaceAndSize)
{
    const Options &c = GetParam();
    harness::Start how;
    how.args = c.args;
    for (std::string &a : how.args)
        if (a == "@")
            a = harness::displayName();
    how.typed = c.typed;
    how.place = c.place;
    how.how = harness::onConsole(harness::Console::pty, {"DISPLAY"});
    const Window w = start(how);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(app.seen, allPrompts) << "observed " << harness::printable(app.seen);
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLine, ::testing::ValuesIn(optionCases),
                         [](const ::testing::TestParamInfo<Options> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
