// The spin and zoom steps, run for whole cycles from their start values.
#include "scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each tick's angle comes from the one before it, so a whole turn is read by stepping from 0 until
// the angle returns to exactly 0.
TEST(Spin, OneTurnHas241ValuesAndHolds360ForOneTick)
{
    std::vector<float> turn{0.0f};
    // The cap of 1000 ends the test if the angle never returns to exactly 0.
    for (float a = nextSpinAngle(0.0f); a != 0.0f; a = nextSpinAngle(a)) {
        turn.push_back(a);
        ASSERT_LT(turn.size(), 1000u) << "the angle never wrapped";
    }
    // 0 to 360 in steps of 1.5 is 240 steps plus the start, so 241 values means 360 itself is held
    // for a tick before the wrap.
    ASSERT_EQ(turn.size(), 241u);
    for (std::size_t k = 0; k < turn.size(); k++)
        EXPECT_EQ(turn[k], 1.5f * static_cast<float>(k)) << "tick " << k;
    EXPECT_EQ(turn.back(), 360.0f);
}

struct Zoom {
    // growing[n] is the direction after frame n, 1 while growing and 0 while shrinking.
    std::vector<float> scale; // scale[n] after n frames; scale[0] is the start
    std::vector<int> growing;
};

Zoom runZoom(int frames)
{
    Zoom z{{1.0f}, {1}};
    for (int n = 0; n < frames; n++) {
        // The new scale is computed first and the direction from it, so a turn shows only on the
        // frame after a bound is passed.
        const float s = nextTexScale(z.scale.back(), z.growing.back());
        z.growing.push_back(nextScaleGrowing(s, z.growing.back()));
        z.scale.push_back(s);
    }
    return z;
}

TEST(Zoom, TurnsJustAfterPassingThree)
{
    const Zoom z = runZoom(100);
    // Forty steps of 0.05 from 1 land just under 3 after float rounding, so the zoom is still
    // growing here.
    EXPECT_LT(z.scale[40], 3.0f);
    EXPECT_NEAR(z.scale[40], 3.0f, 1e-5f);
    EXPECT_EQ(z.growing[40], 1);
    EXPECT_GT(z.scale[41], 3.0f);
    EXPECT_NEAR(z.scale[41], 3.05f, 1e-5f);
    EXPECT_EQ(z.growing[41], 0);
    EXPECT_LT(z.scale[42], 3.0f);
    // One step up to about 3.05 and one back down returns exactly to frame 40's value.
    EXPECT_EQ(z.scale[42], z.scale[40]);
}

TEST(Zoom, TurnsOneUnitBelowOne)
{
    const Zoom z = runZoom(100);
    for (int n = 42; n < 82; n++)
        ASSERT_GE(z.scale[n], 1.0f) << "frame " << n;
    // Forty shrinking steps from frame 42 end one unit in the last place below 1, where the
    // direction turns.
    EXPECT_EQ(z.scale[82], std::nextafter(1.0f, 0.0f)); // 1 - 2^-24
    EXPECT_EQ(z.growing[82], 1);
    EXPECT_EQ(z.scale[83], z.scale[1]);
}

TEST(Zoom, RepeatsEvery82FramesAndNeverReturnsToOne)
{
    const Zoom z = runZoom(5 * 82 + 1);
    // The check starts at frame 1 because the start value 1.0 never recurs.
    for (std::size_t n = 1; n + 82 < z.scale.size(); n++) {
        ASSERT_EQ(z.scale[n + 82], z.scale[n]) << "frame " << n;
        ASSERT_EQ(z.growing[n + 82], z.growing[n]) << "frame " << n;
    }
    for (std::size_t n = 1; n < z.scale.size(); n++)
        ASSERT_NE(z.scale[n], 1.0f) << "frame " << n;
    // a shorter period would be a different zoom
    for (int p = 1; p < 82; p++)
        EXPECT_FALSE(z.scale[1 + p] == z.scale[1] && z.growing[1 + p] == z.growing[1])
            << "period " << p;
}

TEST(Zoom, StaysWithinOneStepOfItsBounds)
{
    const Zoom z = runZoom(3 * 82);
    for (float s : z.scale) {
        EXPECT_GT(s, 1.0f - 0.05f);
        // The extra 1e-5 allows for float rounding on top of one 0.05 step past 3.
        EXPECT_LT(s, 3.0f + 0.05f + 1e-5f);
    }
}

} // namespace
