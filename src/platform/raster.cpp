#include "raster.h"

#include <algorithm>

namespace {
void Span(std::uint32_t* row, long long from, long long to, std::uint32_t pixel) {
    if (from < to) std::fill(row + from, row + to, pixel);
}
}  // namespace

void RasterRectangle(const PixelBuffer& b, int X1, int Y1, int X2, int Y2, std::uint32_t brush,
                     std::uint32_t pen) {
    const RectanglePixels r = RectanglePixelsOf(X1, Y1, X2, Y2, b.width, b.height);
    const PixelRect& c = r.covered;
    if (c.Empty()) return;

    // Rows above and below the brush are all pen; the rows beside it are at most one
    // pen pixel, the brush, at most one pen pixel. Each kind of row is written without
    // asking again which it is. An empty brush sits at the bottom: every row is pen.
    std::uint32_t* row = b.pixels + c.y0 * b.pitch;
    for (long long y = c.y0; y < r.brush.y0; ++y, row += b.pitch) Span(row, c.x0, c.x1, pen);
    const bool penLeft = r.brush.x0 > c.x0, penRight = c.x1 > r.brush.x1;
    for (long long y = r.brush.y0; y < r.brush.y1; ++y, row += b.pitch) {
        Span(row, r.brush.x0, r.brush.x1, brush);
        if (penLeft) row[c.x0] = pen;
        if (penRight) row[r.brush.x1] = pen;
    }
    for (long long y = r.brush.y1; y < c.y1; ++y, row += b.pitch) Span(row, c.x0, c.x1, pen);
}

void RasterFill(const PixelBuffer& b, std::uint32_t pixel) {
    for (int y = 0; y < b.height; ++y) Span(b.pixels + static_cast<long long>(y) * b.pitch, 0, b.width, pixel);
}
