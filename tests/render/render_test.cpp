// Frames drawn by the scene code into a real GL context on a private Xvfb,
// read back and probed at points whose colour follows from the cube's
// geometry, the view box, the rotation maths and the board alone.
#include "cube_model.h"
#include "glut_window.h"
#include "harness.h"
#include "scene.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

constexpr int side = 400;
// decal mode with nearest sampling hands texel colours through untouched, and
// an 8-bit visual stores them exactly, so the colours must match exactly
constexpr int tolerance = 0;

using model::black;
using model::bright;
using model::dark;

bool exposed = false;
// idle ticks given so far; the angle runs 0, 1.5, ..., 360 and then 0 again
int ticks = 0;
Window window = 0;

void onExpose()
{
    exposed = true;
}

// A 400 x 400 GLUT window on the private server, with the scene set up, once
// for the whole program: GLUT cannot be started twice.
class RenderWindow : public ::testing::Environment {
  public:
    void SetUp() override
    {
        openGlutWindow("render_test", "render test", side, side, 0, 0);
        glutDisplayFunc(onExpose);
        initScene();
        // the front buffer has pixels to read only once the window is mapped
        for (const long long end = harness::nowMs() + 10000; !exposed && harness::nowMs() < end;)
            glutMainLoopEvent();
        ASSERT_TRUE(exposed) << "the window was not exposed within 10 s";
        window = harness::findWindow(harness::display(), "render test", 10000);
        ASSERT_NE(window, 0u) << harness::lastError();
    }
};

// GoogleTest owns and sets up what it is given here, before the first test
::testing::Environment *const renderWindow = ::testing::AddGlobalTestEnvironment(new RenderWindow);

void spinTo(int step)
{
    while (ticks % model::spinSteps != step) {
        advanceSpin();
        ticks++;
    }
}

// Draws one frame at the given angle step and scale and captures the window,
// its rows in GL's order: row 0 at the bottom.
harness::Image frame(int step, float scale)
{
    spinTo(step);
    texScale = scale;
    renderFrame();
    glFinish();
    harness::Image image = harness::glRows(harness::capture(harness::display(), window));
    if (image.width != side || image.height != side) {
        ADD_FAILURE() << "capture of " << image.width << "x" << image.height << ": "
                      << harness::lastError();
        image.width = image.height = side;
        image.pixels.assign(std::size_t{side} * side, black);
    }
    return image;
}

bool same(harness::Rgb a, harness::Rgb b)
{
    return harness::near(a, b, 0);
}

// ---- tests -------------------------------------------------------------------

// The face on z = 1 at rest covers the centre half of the window, its board
// square (p, q) counted from the bottom left dark when p + q is even.
void expectFrontBoard(const harness::Image &image, int squares, const char *what)
{
    const double size = 200.0 / squares;
    for (int q = 0; q < squares; q++)
        for (int p = 0; p < squares; p++) {
            const int x = static_cast<int>(100 + (p + 0.5) * size);
            const int y = static_cast<int>(100 + (q + 0.5) * size);
            EXPECT_TRUE(harness::probe(image, x, y, (p + q) % 2 == 0 ? dark : bright, tolerance))
                << what << ": square " << p << "," << q;
        }
}

TEST(Render, AtRestTheFrontFaceShowsFourByFourSquaresOf50px)
{
    const harness::Image image = frame(0, 1.0f);
    expectFrontBoard(image, 4, "angle 0, scale 1");
    // the face's own bottom-left corner, just inside
    EXPECT_TRUE(harness::probe(image, 102, 102, dark, tolerance));
    // a square is 50 px: probes 3 px either side of the first boundary differ
    EXPECT_TRUE(harness::probe(image, 147, 125, dark, tolerance));
    EXPECT_TRUE(harness::probe(image, 153, 125, bright, tolerance));
}

TEST(Render, AtScaleThreeTheFrontFaceShowsTwelveByTwelveSquares)
{
    expectFrontBoard(frame(0, 3.0f), 12, "angle 0, scale 3");
}

TEST(Render, OutsideTheCubeAtRestIsBlack)
{
    const harness::Image image = frame(0, 1.0f);
    int wrong = 0;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            // 1 px clear of the face's edges at 100 and 300
            if (x >= 99 && x <= 300 && y >= 99 && y <= 300)
                continue;
            const testing::AssertionResult pixel = harness::probe(image, x, y, black, tolerance);
            if (!pixel && wrong++ < 10)
                ADD_FAILURE() << pixel.message();
        }
    EXPECT_EQ(wrong, 0) << "non-black pixels outside the face";
}

struct Pose {
    int step;
    float scale;
};

void PrintTo(const Pose &pose, std::ostream *os)
{
    *os << "angle " << model::spinDegrees(pose.step) << " scale " << pose.scale;
}

class RenderPose : public ::testing::TestWithParam<Pose> {};

// Every pixel of any frame is background or one of the two board colours.
TEST_P(RenderPose, OnlyTheThreeColoursAppear)
{
    const Pose pose = GetParam();
    const harness::Image image = frame(pose.step, pose.scale);
    int counts[3] = {0, 0, 0}, wrong = 0;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const harness::Rgb c = image.at(x, y);
            if (same(c, black))
                counts[0]++;
            else if (same(c, dark))
                counts[1]++;
            else if (same(c, bright))
                counts[2]++;
            else if (wrong++ < 10)
                ADD_FAILURE() << "angle " << model::spinDegrees(pose.step) << " scale "
                              << pose.scale << ": "
                              << harness::probe(image, x, y, {black, dark, bright}, 0).message();
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(counts[1], 0) << "no dark texels drawn";
    EXPECT_GT(counts[2], 0) << "no bright texels drawn";
}

// Pixels well away from any edge show what the rotation maths predicts:
// background outside the silhouette, and on the cube the board square of the
// face nearest the viewer. A different rotation order moves the silhouette
// and the faces.
TEST_P(RenderPose, MatchesTheRotationMathsAwayFromEdges)
{
    const Pose pose = GetParam();
    const double degrees = model::spinDegrees(pose.step);
    const harness::Image image = frame(pose.step, pose.scale);
    int probes = 0, wrong = 0, kinds[3] = {0, 0, 0};
    for (int y = 2; y < side; y += 6)
        for (int x = 2; x < side; x += 6) {
            model::Sample expected;
            if (!model::robustPrediction(degrees, pose.scale, x, y, side, expected))
                continue;
            probes++;
            kinds[same(expected.colour, black) ? 0 : same(expected.colour, dark) ? 1 : 2]++;
            const testing::AssertionResult pixel =
                harness::probe(image, x, y, expected.colour, tolerance);
            if (!pixel && wrong++ < 10)
                ADD_FAILURE() << "angle " << degrees << " scale " << pose.scale << ": "
                              << pixel.message();
        }
    if (wrong > 0) {
        // the frame as seen, for a look afterwards
        const std::string path = "render-step" + std::to_string(pose.step) + ".ppm";
        if (harness::writePpm(image, path))
            ADD_FAILURE() << "observed frame written to " << path;
    }
    EXPECT_EQ(wrong, 0) << "of " << probes << " probes";
    // the pose must give the probes something to tell apart
    EXPECT_GT(kinds[0], 100);
    EXPECT_GT(kinds[1], 50);
    EXPECT_GT(kinds[2], 50);
}

// 30, 45, 100.5, 217.5 and 358.5 degrees, at both ends of the zoom and between.
INSTANTIATE_TEST_SUITE_P(Angles, RenderPose,
                         ::testing::Values(Pose{20, 1.0f}, Pose{30, 1.0f}, Pose{30, 3.0f},
                                           Pose{67, 2.25f}, Pose{145, 1.5f}, Pose{239, 1.0f}),
                         [](const ::testing::TestParamInfo<Pose> &info) {
                             return "step" + std::to_string(info.param.step) + "_scale" +
                                    std::to_string(static_cast<int>(info.param.scale * 100));
                         });

// ---- every face's board --------------------------------------------------------

// The angle step at which the face's centre comes nearest the viewer, so
// that the face fills as much of the window as the spin ever lets it.
int stepFacing(int face)
{
    model::Vec centre{0, 0, 0};
    for (int k = 0; k < 4; k++) {
        const model::Vec &c = model::corners[model::faces[face][k]];
        centre = {centre.x + c.x / 4, centre.y + c.y / 4, centre.z + c.z / 4};
    }
    int best = 0;
    for (int step = 1; step < model::spinSteps; step++)
        if (model::turnPoint(centre, model::spinDegrees(step)).z >
            model::turnPoint(centre, model::spinDegrees(best)).z)
            best = step;
    return best;
}

struct FaceCase {
    int face; // index into the corner table
    float scale;
};

void PrintTo(const FaceCase &c, std::ostream *os)
{
    *os << "face " << c.face + 1 << " scale " << c.scale;
}

class RenderFace : public ::testing::TestWithParam<FaceCase> {};

// Each face's corner order decides how its board lies. At scale 1 a quarter
// turn of the corners swaps the colours of every square; at a scale between
// whole numbers the board no longer ends on a square's edge, so a half turn
// shows as well.
TEST_P(RenderFace, BoardLiesAsTheCornerOrderPutsIt)
{
    const FaceCase c = GetParam();
    const int step = stepFacing(c.face);
    const double degrees = model::spinDegrees(step);
    const harness::Image image = frame(step, c.scale);
    const int *corners = model::faces[c.face];
    std::ostringstream describe;
    describe << "face " << c.face + 1 << " (corners " << corners[0] << " " << corners[1] << " "
             << corners[2] << " " << corners[3] << ") at angle " << degrees << " scale " << c.scale;
    const std::string what = describe.str();
    int probes = 0, wrong = 0, kinds[2] = {0, 0};
    for (int y = 2; y < side; y += 4)
        for (int x = 2; x < side; x += 4) {
            model::Sample expected;
            if (!model::robustPrediction(degrees, c.scale, x, y, side, expected) ||
                expected.face != c.face)
                continue;
            probes++;
            kinds[same(expected.colour, dark) ? 0 : 1]++;
            const testing::AssertionResult pixel =
                harness::probe(image, x, y, expected.colour, tolerance);
            if (!pixel && wrong++ < 10)
                ADD_FAILURE() << what << ": " << pixel.message();
        }
    EXPECT_EQ(wrong, 0) << what << ": of " << probes << " probes";
    // the face must show enough of both colours for its orientation to tell
    EXPECT_GT(kinds[0], 200) << what << ": dark probes";
    EXPECT_GT(kinds[1], 200) << what << ": bright probes";
}

INSTANTIATE_TEST_SUITE_P(Faces, RenderFace,
                         ::testing::Values(FaceCase{0, 1.0f}, FaceCase{1, 1.0f}, FaceCase{2, 1.0f},
                                           FaceCase{3, 1.0f}, FaceCase{4, 1.0f}, FaceCase{5, 1.0f},
                                           FaceCase{0, 1.3f}, FaceCase{1, 1.3f}, FaceCase{2, 1.3f},
                                           FaceCase{3, 1.3f}, FaceCase{4, 1.3f}, FaceCase{5, 1.3f}),
                         [](const ::testing::TestParamInfo<FaceCase> &info) {
                             return "face" + std::to_string(info.param.face + 1) + "_scale" +
                                    std::to_string(static_cast<int>(info.param.scale * 100));
                         });

} // namespace
