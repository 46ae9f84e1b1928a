// The real program's depth buffer: the visual of its window, and its frames
// captured while it spins, each matched to the pose and scale that the
// independent model finds for it. The near faces must hide the far ones; a
// frame drawn without a depth buffer shows the faces drawn last instead.
#include "console_text.h"
#include "cube_model.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace {

using expected::windowTitle;
constexpr int side = 400;
// how long the program may take for any one step: a prompt, its window, its
// first frame; generous, since other test binaries share the two cores
constexpr int stepTimeoutMs = 10000;

class Depth : public ::testing::Test {
  protected:
    Display *dpy = harness::display();
    harness::Child app;
    Window window = 0;

    void SetUp() override
    {
        harness::Start how;
        how.place = {10, 10, side};
        window = harness::startProgram(dpy, app, how);
        ASSERT_NE(window, 0u) << harness::lastError();
    }

    void TearDown() override
    {
        harness::stop(app);
        EXPECT_TRUE(harness::waitWindowGone(dpy, windowTitle, stepTimeoutMs))
            << harness::lastError();
    }

    // The next capture that shows the cube, or an empty image with a failure:
    // the window is mapped before its first frame is drawn.
    harness::Image capture()
    {
        for (const long long end = harness::nowMs() + stepTimeoutMs; harness::nowMs() < end;
             harness::sleepMs(20)) {
            harness::Image image = harness::glRows(harness::capture(dpy, window));
            if (image.width != side || image.height != side) {
                ADD_FAILURE() << "expected a capture of " << side << "x" << side << " observed "
                              << image.width << "x" << image.height << ": " << harness::lastError();
                return {};
            }
            for (const harness::Rgb &pixel : image.pixels)
                if (!harness::near(pixel, model::black, 0))
                    return image;
        }
        ADD_FAILURE() << "expected the cube drawn within " << stepTimeoutMs
                      << " ms, observed a black window";
        return {};
    }
};

TEST_F(Depth, TheWindowsVisualHasADepthBufferAndDoubleBuffering)
{
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(dpy, window, &attributes), 0);
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(dpy, VisualIDMask, &wanted, &count);
    ASSERT_NE(visual, nullptr) << "no visual info for visual " << wanted.visualid;
    struct {
        int attribute;
        const char *name;
    } const checks[] = {{GLX_RGBA, "GLX_RGBA"},
                        {GLX_DOUBLEBUFFER, "GLX_DOUBLEBUFFER"},
                        {GLX_DEPTH_SIZE, "GLX_DEPTH_SIZE"}};
    for (const auto &check : checks) {
        int value = 0;
        EXPECT_EQ(glXGetConfig(dpy, visual, check.attribute, &value), 0) << check.name;
        EXPECT_GT(value, 0) << "expected the window's visual 0x" << std::hex << wanted.visualid
                            << std::dec << " to have " << check.name << " above 0, observed "
                            << value;
    }
    XFree(visual);
}

// The pose (angle step and scale) of a frame: the one whose predicted
// picture has the fewest mismatches.
struct Fit {
    int step = -1;
    float scale = 0;
    int probes = 0;
    int wrong = 0;
    std::string misses;   // the first few, as "expected ... observed ..."
    int farWouldShow = 0; // probes where drawing order alone would show another colour
};

// Angle steps whose silhouette matches the frame's at every point clear of
// an edge, on a coarse grid: the scale does not move the silhouette.
std::vector<int> silhouetteSteps(const harness::Image &frame)
{
    std::vector<int> steps;
    for (int step = 0; step < model::spinSteps; step++) {
        const model::TurnedCube cube = model::turnCube(model::spinDegrees(step));
        bool fits = true;
        for (int y = 5; y < side && fits; y += 10)
            for (int x = 5; x < side && fits; x += 10) {
                const bool inside = model::predict(cube, 1, x + 0.5, y + 0.5, side).face >= 0;
                bool clear = true;
                for (int d = -3; d <= 3 && clear; d += 6)
                    clear =
                        (model::predict(cube, 1, x + 0.5 + d, y + 0.5, side).face >= 0) == inside &&
                        (model::predict(cube, 1, x + 0.5, y + 0.5 + d, side).face >= 0) == inside;
                if (clear)
                    fits = inside != harness::near(frame.at(x, y), model::black, 0);
            }
        if (fits)
            steps.push_back(step);
    }
    return steps;
}

Fit fitAt(const harness::Image &frame, int step, float scale, model::Depth depth)
{
    Fit fit;
    fit.step = step;
    fit.scale = scale;
    const double degrees = model::spinDegrees(step);
    const model::TurnedCube cube = model::turnCube(degrees);
    for (int y = 2; y < side; y += 6)
        for (int x = 2; x < side; x += 6) {
            model::Sample expected;
            if (!model::robustPrediction(cube, scale, x, y, side, expected, depth))
                continue;
            fit.probes++;
            const model::Sample painted =
                model::predict(cube, scale, x + 0.5, y + 0.5, side, model::Depth::lastDrawn);
            fit.farWouldShow += !harness::near(painted.colour, expected.colour, 0);
            const testing::AssertionResult pixel = harness::probe(frame, x, y, expected.colour, 0);
            if (!pixel && fit.wrong++ < 5)
                fit.misses +=
                    "\n  face " + std::to_string(expected.face + 1) + ": " + pixel.message();
        }
    return fit;
}

Fit bestFit(const harness::Image &frame, const std::vector<float> &scales, model::Depth depth)
{
    Fit best;
    for (const int step : silhouetteSteps(frame))
        for (const float scale : scales) {
            const Fit fit = fitAt(frame, step, scale, depth);
            if (best.step < 0 || fit.wrong < best.wrong)
                best = fit;
            if (best.wrong == 0)
                return best;
        }
    return best;
}

// Frames at whatever pose the spin has reached when they are captured: each
// must show the nearest face at every probe clear of an edge, for the angle
// and scale that fit it, and the frames together must include poses where a
// far face would show through without the depth test.
TEST_F(Depth, FarFacesStayHiddenBehindNearOnesInEveryFrame)
{
    // one whole zoom cycle holds every scale a frame can have
    std::vector<float> scales = model::texScales(model::zoomCycle + 1);
    int revealing = 0;
    for (int k = 0; k < 4; k++) {
        if (k > 0)
            harness::sleepMs(150);
        const harness::Image frame = capture();
        ASSERT_FALSE(frame.pixels.empty());
        const Fit fit = bestFit(frame, scales, model::Depth::nearest);
        ASSERT_GE(fit.step, 0) << "capture " << k + 1
                               << ": expected the silhouette of the cube at some angle step, "
                                  "observed one that fits none";
        if (fit.wrong > 0) {
            // what the frame looks like instead: drawn in table order, last on top
            const Fit unordered = bestFit(frame, scales, model::Depth::lastDrawn);
            ADD_FAILURE() << "capture " << k + 1 << ": expected the nearest face at every probe, "
                          << "observed at the closest fit (angle " << model::spinDegrees(fit.step)
                          << ", scale " << fit.scale << ") " << fit.wrong << " of " << fit.probes
                          << " probes wrong" << fit.misses
                          << "\n  drawn without depth, each face over those drawn before it, "
                          << "angle " << model::spinDegrees(unordered.step) << " scale "
                          << unordered.scale << " fits with " << unordered.wrong << " of "
                          << unordered.probes << " probes wrong";
        }
        if (fit.wrong == 0 && fit.farWouldShow > 50)
            revealing++;
    }
    EXPECT_GT(revealing, 0) << "expected a capture at a pose where drawing order alone would show "
                               "a far face, observed none";
}

} // namespace
