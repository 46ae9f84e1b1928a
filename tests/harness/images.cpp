// Captures of a window's inside, and the one pixel probe.
#include "images.h"

#include "diagnostics.h"

#include <X11/Xlib.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace harness {

// Takes the bits of pixel under mask and scales them to 0..255: a 5-bit mask 0xF800 shifts by 11
// to 0x1F, so a field value of 16 becomes 16*255/31 = 131.
static int channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask would never reach a set bit in the loop below, so it yields 0.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    const unsigned long value = (pixel >> shift) & mask;
    // scale any channel width to 0..255
    return static_cast<int>(value * 255 / mask);
}

// Sizes the capture from geometry(); an empty size returns an empty image without touching
// lastError().
Image capture(Display *dpy, Window w)
{
    Image image;
    const Geometry g = geometry(dpy, w);
    if (g.width <= 0 || g.height <= 0)
        return image;
    // ZPixmap with AllPlanes lets XGetPixel return whole pixel values, which the image's own
    // colour masks then split.
    XImage *x = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(g.width),
                          static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!x) {
        setError("XGetImage failed");
        return image;
    }
    image.width = g.width;
    image.height = g.height;
    image.pixels.reserve(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    // row by row, the order of Image::at
    for (int y = 0; y < g.height; y++)
        for (int xx = 0; xx < g.width; xx++) {
            const unsigned long p = XGetPixel(x, xx, y);
            image.pixels.push_back(
                {channel(p, x->red_mask), channel(p, x->green_mask), channel(p, x->blue_mask)});
        }
    // The pixels are already copied out, so the XImage can be freed here.
    XDestroyImage(x);
    return image;
}

// Swaps row top with row bottom, moving inward; with height 3 rows 0 and 2 trade places and row 1
// stays.
Image glRows(Image image)
{
    // A signed width keeps the iterator offsets below in the iterator's own difference type.
    const auto width = static_cast<std::ptrdiff_t>(image.width);
    for (int top = 0, bottom = image.height - 1; top < bottom; top++, bottom--)
        std::swap_ranges(image.pixels.begin() + top * width,
                         image.pixels.begin() + (top + 1) * width,
                         image.pixels.begin() + bottom * width);
    return image;
}

bool writePpm(const Image &image, const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A P6 header, then three raw bytes per pixel in the same row order as pixels.
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    for (const Rgb &c : image.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(c.r),
                                      static_cast<unsigned char>(c.g),
                                      static_cast<unsigned char>(c.b)};
        std::fwrite(rgb, 1, 3, f);
    }
    // Success is judged by whether fclose succeeds.
    return std::fclose(f) == 0;
}

// For example, (10,20,30) against (12,20,27) passes with tolerance 3 but fails with 2, since blue
// differs by 3.
bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

testing::AssertionResult probe(const Image &image, int x, int y, Rgb expected, int tolerance)
{
    return probe(image, x, y, std::vector<Rgb>{expected}, tolerance);
}

testing::AssertionResult probe(const Image &image, int x, int y, const std::vector<Rgb> &anyOf,
                               int tolerance)
{
    // x and y must lie inside the image.
    const Rgb observed = image.at(x, y);
    std::string wanted;
    for (const Rgb &c : anyOf) {
        // The first colour within tolerance wins; on failure every colour has been added to
        // wanted.
        if (near(observed, c, tolerance))
            return testing::AssertionSuccess();
        wanted += " " + describe(c);
    }
    // Reads like "expected one of (0,0,0) (255,255,255) observed (1,2,3) at (4,5) within 2".
    return testing::AssertionFailure()
           << "expected" << (anyOf.size() > 1 ? " one of" : "") << wanted << " observed "
           << describe(observed) << " at (" << x << "," << y << ")"
           << (tolerance > 0 ? " within " + std::to_string(tolerance) : "");
}

} // namespace harness
