// The independent model of the picture; see cube_model.h.
#include "cube_model.h"

#include <cmath>

namespace model {

// The cube from -1 to 1: the first four corners have z = 1 and the last four z = -1, each group
// going counter-clockwise seen from +z.
const Vec corners[8] = {{-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                        {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
// predict spans each face from corners a, b and d alone, so c has to be the corner opposite a, as
// it is in each row.
const int faces[6][4] = {{0, 3, 2, 1}, {2, 3, 7, 6}, {0, 4, 7, 3},
                         {1, 2, 6, 5}, {4, 5, 6, 7}, {0, 1, 5, 4}};

static Vec operator-(const Vec &a, const Vec &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Rotation by degrees about an axis (normalised here), Rodrigues' formula.
static Vec rotate(const Vec &p, double degrees, const Vec &axis)
{
    const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const Vec k{axis.x / n, axis.y / n, axis.z / n};
    // acos(-1) is pi, so 90 degrees becomes about 1.5708 radians.
    const double a = degrees * std::acos(-1.0) / 180.0, c = std::cos(a), s = std::sin(a);
    const double dot = k.x * p.x + k.y * p.y + k.z * p.z;
    const Vec cross{k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x};
    return {p.x * c + cross.x * s + k.x * dot * (1 - c),
            p.y * c + cross.y * s + k.y * dot * (1 - c),
            p.z * c + cross.z * s + k.z * dot * (1 - c)};
}

// glRotatef about (1,1,1), then (1,0,1), then (0,1,1) multiplies onto the
// matrix, so a corner turns about (0,1,1) first and about (1,1,1) last.
Vec turnPoint(Vec p, double degrees)
{
    p = rotate(p, degrees, {0, 1, 1});
    p = rotate(p, degrees, {1, 0, 1});
    return rotate(p, degrees, {1, 1, 1});
}

// The board's colour at texture coordinates (s, t), repeat wrapping included.
static harness::Rgb texel(double s, double t)
{
    // 32 texels per unit of s or t, wrapped by & 31, which keeps negative floors in range: -1 & 31
    // = 31. Squares are 8 texels wide; s = 0.3, t = 0.1 give j = 9 and i = 3, whose bit 3 differs,
    // so bright.
    const int j = static_cast<int>(std::floor(s * 32)) & 31;
    const int i = static_cast<int>(std::floor(t * 32)) & 31;
    return (((i & 8) == 0) != ((j & 8) == 0)) ? bright : dark;
}

TurnedCube turnCube(double degrees)
{
    TurnedCube cube{};
    for (int k = 0; k < 8; k++)
        cube.corner[k] = turnPoint(corners[k], degrees);
    return cube;
}

Sample predict(const TurnedCube &cube, double scale, double wx, double wy, int side, Depth depth)
{
    // the +-2 box maps onto the window
    const double x = (wx - side / 2.0) / (side / 4.0), y = (wy - side / 2.0) / (side / 4.0);
    Sample sample;
    double nearest = 0;
    for (int f = 0; f < 6; f++) {
        const int *face = faces[f];
        const Vec a = cube.corner[face[0]], b = cube.corner[face[1]], d = cube.corner[face[3]];
        const Vec ed = d - a, eb = b - a;
        // Solves (x, y) = a + u*ed + v*eb by Cramer's rule, with det the 2D cross product of the
        // two edges; u runs towards d and v towards b.
        const double det = ed.x * eb.y - eb.x * ed.y;
        if (std::fabs(det) < 1e-9)
            continue; // seen edge-on
        const double u = ((x - a.x) * eb.y - eb.x * (y - a.y)) / det;
        const double v = (ed.x * (y - a.y) - (x - a.x) * ed.y) / det;
        if (u < 0 || u > 1 || v < 0 || v > 1)
            continue;
        // the eye looks down -z, so the larger z is in front; faces are
        // drawn in table order
        const double z = a.z + u * ed.z + v * eb.z;
        // The first face hit always sets the sample; after that lastDrawn takes every later hit,
        // nearest only one with a larger z.
        if (sample.face < 0 || depth == Depth::lastDrawn || z > nearest) {
            nearest = z;
            sample.face = f;
            // Scaling u and v repeats the board: at scale 2 a face holds it twice each way.
            sample.colour = texel(scale * u, scale * v);
        }
    }
    return sample;
}

bool robustPrediction(const TurnedCube &cube, double scale, int px, int py, int side,
                      Sample &sample, Depth depth)
{
    const double cx = px + 0.5, cy = py + 0.5;
    sample = predict(cube, scale, cx, cy, side, depth);
    // Predicts a 3x3 grid at offsets of -2, 0 and 2 px, the centre included, and rejects the pixel
    // on any colour difference at all.
    for (int dx = -2; dx <= 2; dx += 2)
        for (int dy = -2; dy <= 2; dy += 2)
            if (!harness::near(predict(cube, scale, cx + dx, cy + dy, side, depth).colour,
                               sample.colour, 0))
                return false;
    return true;
}

bool robustPrediction(double degrees, double scale, int px, int py, int side, Sample &sample,
                      Depth depth)
{
    return robustPrediction(turnCube(degrees), scale, px, py, side, sample, depth);
}

double spinDegrees(int step)
{
    return degreesPerStep * step;
}

std::vector<float> texScales(int frames)
{
    std::vector<float> scales;
    float scale = 1.0f;
    bool growing = true;
    for (int n = 0; n < frames; n++) {
        scales.push_back(scale);
        // Each step is added in double and then rounded to float, so the floats drift as GL's
        // would.
        scale = static_cast<float>(static_cast<double>(scale) + (growing ? 0.05 : -0.05));
        // The turn is tested after the step, so the scale just past 3 (about 3.05) is still pushed
        // on the next frame before the steps go down, and likewise the one just under 1.
        if (scale > 3.0f)
            growing = false;
        if (scale < 1.0f)
            growing = true;
    }
    return scales;
}

} // namespace model
