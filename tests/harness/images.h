// Captures of a window's inside, and the one pixel probe: every pixel check
// fails through probe(), which says "expected (r,g,b) observed (r,g,b) at
// (x,y)".
#ifndef CHECKERCUBE_HARNESS_IMAGES_H
#define CHECKERCUBE_HARNESS_IMAGES_H

#include "windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harness {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A capture: width x height pixels, row 0 at the top as X counts, or at the
// bottom as GL counts once turned by glRows.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Captures the window's inside with XGetImage (empty image on failure).
Image capture(Display *dpy, Window w);
// The image with its rows in GL's order, so that at(x, y) and probe() take
// GL window coordinates, row 0 at the bottom.
Image glRows(Image image);
// Writes a binary PPM, for looking at a failure afterwards.
bool writePpm(const Image &image, const std::string &path);

// True when every channel of a is within tolerance of b.
bool near(Rgb a, Rgb b, int tolerance);
std::string describe(Rgb c);

// Whether pixel (x, y) is within tolerance of expected in every channel; a
// failure reads "expected (0,255,255) observed (1,0,0) at (x,y)". With more
// than one colour, any of them will do.
testing::AssertionResult probe(const Image &image, int x, int y, Rgb expected, int tolerance);
testing::AssertionResult probe(const Image &image, int x, int y, const std::vector<Rgb> &anyOf,
                               int tolerance);

} // namespace harness

#endif
