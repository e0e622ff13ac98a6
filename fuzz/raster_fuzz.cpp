// The rasteriser against the rectangle rule, pixel by pixel: a client area of a size the
// fuzzer chooses (a row pitch wider than it, too), a few rectangles with corners in any
// order, near the edges or at the ends of int, and after each one every pixel must be
// what the rule gives, the row padding untouched. The rectangle's description
// (RectanglePixelsOf), which the vector writers draw from, must say the same pixels.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bytes.h"
#include "platform/raster.h"

namespace {

// A corner coordinate: mostly near the client area, where the edge cases are; else one
// of the ends of int, or any int.
int Coordinate(FuzzBytes& in, int side) {
    const std::uint8_t mode = in.Byte();
    switch (mode % 8) {
        case 6: {
            static constexpr int kEnds[] = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
            return kEnds[in.Byte() % 4];
        }
        case 7:
            return static_cast<int>(in.Word(4));
        default:
            return static_cast<int>(in.Byte() % (side + 7)) - 3;
    }
}

enum Paint : std::uint8_t { kNone, kPen, kBrush };

// The rule itself: what Rectangle(X1, Y1, X2, Y2) puts on pixel (x, y).
Paint Rule(long long X1, long long Y1, long long X2, long long Y2, long long x, long long y) {
    const long long left = std::min(X1, X2), right = std::max(X1, X2);
    const long long top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
    if (x < left || x >= right || y < top || y >= bottom) return kNone;
    if (right - left == 1 && bottom - top == 1) return kNone;
    return x == left || x == right - 1 || y == top || y == bottom - 1 ? kPen : kBrush;
}

bool Inside(const PixelRect& r, long long x, long long y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

[[noreturn]] void Fail(const char* what, int width, int height, int X1, int Y1, int X2, int Y2, int x, int y) {
    std::fprintf(stderr, "raster_fuzz: %s\n  client %dx%d, Rectangle(%d, %d, %d, %d), pixel (%d, %d)\n", what, width,
                 height, X1, Y1, X2, Y2, x, y);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const int width = in.Byte() % 41, height = in.Byte() % 41, pitch = width + in.Byte() % 4;
    constexpr std::uint32_t kUntouched = 0xFF000000u;  // no colour has its top byte set
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * height, kUntouched);
    std::vector<std::uint32_t> want = pixels;
    const PixelBuffer buffer{pixels.data(), width, height, pitch};

    for (std::uint32_t n = 0; n < 8 && in.More(); ++n) {
        const int X1 = Coordinate(in, width), Y1 = Coordinate(in, height);
        const int X2 = Coordinate(in, width), Y2 = Coordinate(in, height);
        const std::uint32_t brush = 2 * n + 1, pen = 2 * n + 2;
        RasterRectangle(buffer, X1, Y1, X2, Y2, brush, pen);

        const RectanglePixels d = RectanglePixelsOf(X1, Y1, X2, Y2, width, height);
        for (const PixelRect* r : {&d.covered, &d.brush})
            if (!r->Empty() && (r->x0 < 0 || r->y0 < 0 || r->x1 > width || r->y1 > height))
                Fail("the description is not clipped to the client area", width, height, X1, Y1, X2, Y2, -1, -1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const Paint rule = x < width ? Rule(X1, Y1, X2, Y2, x, y) : kNone;
                const Paint described = !Inside(d.covered, x, y) ? kNone : Inside(d.brush, x, y) ? kBrush : kPen;
                if (described != rule) Fail("the description differs from the rule", width, height, X1, Y1, X2, Y2, x, y);
                std::uint32_t& w = want[static_cast<std::size_t>(y) * pitch + x];
                if (rule != kNone) w = rule == kPen ? pen : brush;
                if (pixels[static_cast<std::size_t>(y) * pitch + x] != w)
                    Fail(x < width ? "the pixel differs from the rule" : "a pixel of the row padding was written", width,
                         height, X1, Y1, X2, Y2, x, y);
            }
        }
    }
    return 0;
}
