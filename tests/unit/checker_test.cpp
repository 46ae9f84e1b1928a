// The checkerboard's texels: 8 x 8 squares, cyan and (1, 0, 0).
#include "scene.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Rgba = std::array<int, 4>;
const Rgba dark{1, 0, 0, 255};
const Rgba cyan{0, 255, 255, 255};

Rgba texel(int row, int col)
{
    GLubyte t[4];
    checkerTexel(row, col, t);
    return {t[0], t[1], t[2], t[3]};
}

// Every texel, against squares counted independently of the bit test that
// builds them: square (row / 8, col / 8) is cyan when its two indices differ
// in parity, so texel (0, 0) is dark and (0, 8) cyan.
TEST(Board, IsFourByFourSquaresOfEightTexels)
{
    for (int i = 0; i < checkerSize; i++)
        for (int j = 0; j < checkerSize; j++)
            ASSERT_EQ(texel(i, j), (i / 8 + j / 8) % 2 == 1 ? cyan : dark)
                << "texel (" << i << ", " << j << ")";
}

} // namespace
