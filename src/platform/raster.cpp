#include "raster.h"

#include <algorithm>
#include <cstddef>

namespace {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Spans at least this long are written with the string store, which can write whole
// cache lines without reading them first. A window's surface is memory the display
// server has just read to show the last picture: there, with the vector loop alone, a
// 1920 x 1080 click (its background box is rows of 1920 pixels) took 0.1-0.3 ms longer.
// Shorter spans keep the loop, faster for them.
constexpr long long kStringSpan = 1024;
#endif

void Span(std::uint32_t* row, long long from, long long to, std::uint32_t pixel) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (to - from >= kStringSpan) {
        std::uint32_t* p = row + from;
        std::size_t n = static_cast<std::size_t>(to - from);
        asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(pixel) : "memory");
        return;
    }
#endif
    if (from < to) std::fill(row + from, row + to, pixel);
}
}  // namespace

void RasterRectangle(const PixelBuffer& b, int X1, int Y1, int X2, int Y2, std::uint32_t brush,
                     std::uint32_t pen) {
    const RectanglePixels r = RectanglePixelsOf(X1, Y1, X2, Y2, b.width, b.height);
    const PixelRect& c = r.covered;
    if (c.Empty()) return;

    // Without a brush every row is pen. Otherwise the rows beside the brush are at most
    // one pen pixel, the brush, at most one pen pixel, between at most one pen row above
    // and one below. Each kind of row is written without asking again which it is.
    std::uint32_t* row = b.pixels + c.y0 * b.pitch;
    const PixelRect& in = r.brush;
    if (in.Empty()) {
        for (long long y = c.y0; y < c.y1; ++y, row += b.pitch) Span(row, c.x0, c.x1, pen);
        return;
    }
    if (c.y0 < in.y0) {
        Span(row, c.x0, c.x1, pen);
        row += b.pitch;
    }
    const bool penLeft = in.x0 > c.x0, penRight = c.x1 > in.x1;
    for (long long y = in.y0; y < in.y1; ++y, row += b.pitch) {
        Span(row, in.x0, in.x1, brush);
        if (penLeft) row[c.x0] = pen;
        if (penRight) row[in.x1] = pen;
    }
    if (in.y1 < c.y1) Span(row, c.x0, c.x1, pen);
}

void RasterFill(const PixelBuffer& b, std::uint32_t pixel) {
    for (int y = 0; y < b.height; ++y) Span(b.pixels + static_cast<long long>(y) * b.pitch, 0, b.width, pixel);
}
