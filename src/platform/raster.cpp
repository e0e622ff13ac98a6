#include "raster.h"

#include <algorithm>

namespace {
void Span(std::uint32_t* row, long long from, long long to, std::uint32_t pixel) {
    if (from < to) std::fill(row + from, row + to, pixel);
}
}  // namespace

void RasterRectangle(const PixelBuffer& b, int X1, int Y1, int X2, int Y2, std::uint32_t brush,
                     std::uint32_t pen) {
    // Half-open pixel ranges in 64 bits, so no corner can overflow a width.
    const long long left = std::min(X1, X2), right = std::max(X1, X2);
    const long long top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
    if (left == right || top == bottom || (right - left == 1 && bottom - top == 1)) return;

    const long long x0 = std::max(left, 0LL), x1 = std::min<long long>(right, b.width);
    const long long y0 = std::max(top, 0LL), y1 = std::min<long long>(bottom, b.height);
    if (x0 >= x1 || y0 >= y1) return;

    // The outermost rows are all pen where they are visible; the rows between them are
    // pen, brush, pen. Each kind of row is written without asking again which it is.
    const bool topRow = top >= 0, bottomRow = bottom <= b.height;
    if (topRow) Span(b.pixels + top * b.pitch, x0, x1, pen);
    if (bottomRow && bottom - 1 != top) Span(b.pixels + (bottom - 1) * b.pitch, x0, x1, pen);

    const long long from = topRow ? top + 1 : y0, to = bottomRow ? bottom - 1 : y1;
    if (from >= to) return;
    const long long innerLeft = std::max(left + 1, x0), innerRight = std::min(right - 1, x1);
    const bool penLeft = left >= x0, penRight = right - 1 < x1 && right - 1 > left;
    std::uint32_t* row = b.pixels + from * b.pitch;
    for (long long y = from; y < to; ++y, row += b.pitch) {
        Span(row, innerLeft, innerRight, brush);
        if (penLeft) row[left] = pen;
        if (penRight) row[right - 1] = pen;
    }
}

void RasterFill(const PixelBuffer& b, std::uint32_t pixel) {
    for (int y = 0; y < b.height; ++y) Span(b.pixels + static_cast<long long>(y) * b.pitch, 0, b.width, pixel);
}
