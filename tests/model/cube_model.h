// The independent model of what the window shows: the cube's corners and
// face corner orders, the three rotations, the board and the view box, worked
// out in double precision without GL, so that a frame drawn by the program
// can be checked pixel by pixel against it (with harness::probe, on an image
// in GL's row order: harness::glRows).
#ifndef CHECKERCUBE_CUBE_MODEL_H
#define CHECKERCUBE_CUBE_MODEL_H

#include "images.h"

#include <vector>

namespace model {

const harness::Rgb black{0, 0, 0};
const harness::Rgb dark{1, 0, 0};
const harness::Rgb bright{0, 255, 255};

struct Vec {
    double x, y, z;
};

// The cube's corners and the faces' corner orders (a, b, c, d): s runs from
// a to d, t from a to b.
extern const Vec corners[8];
extern const int faces[6][4];

// A point turned by the frame's three rotations at this angle.
Vec turnPoint(Vec p, double degrees);

// How faces that overlap on the screen resolve: the nearest wins, as with a
// depth buffer and its test; or the one drawn last, as without either.
enum class Depth : unsigned char { nearest, lastDrawn };

struct Sample {
    harness::Rgb colour = black;
    int face = -1; // index into faces; -1 for the background
};

// The eight corners turned to one angle, for many predictions at that angle.
struct TurnedCube {
    Vec corner[8];
};
TurnedCube turnCube(double degrees);

// What a square window of side pixels shows at window point (wx, wy), in GL
// window coordinates (y up), at this angle and texture scale.
Sample predict(const TurnedCube &cube, double scale, double wx, double wy, int side,
               Depth depth = Depth::nearest);

// The prediction for the centre of pixel (px, py), or false where the colour
// changes within 2 px, so that edge rounding cannot decide a probe.
bool robustPrediction(const TurnedCube &cube, double scale, int px, int py, int side,
                      Sample &sample, Depth depth = Depth::nearest);
bool robustPrediction(double degrees, double scale, int px, int py, int side, Sample &sample,
                      Depth depth = Depth::nearest);

// The angles a frame can be drawn at: step k is k * degreesPerStep, for k from
// 0 to spinSteps - 1, that is 0 to 360 degrees.
constexpr double degreesPerStep = 1.5;
constexpr int spinSteps = 241;
double spinDegrees(int step);

// The texture scale of each of the first frames from the start of a run:
// 1.0 for the first frame, then one step of 0.05 per frame, taken in double
// precision and rounded to float, turning after passing 3 and after passing 1.
std::vector<float> texScales(int frames);
// From the second frame on, the scales repeat after this many frames, so the
// first zoomCycle + 1 frames hold every scale there is.
constexpr int zoomCycle = 82;

} // namespace model

#endif
