#pragma once
// The one rectangle rasteriser: the rules of TFormBackend::Rectangle over a 32-bit
// pixel buffer. Windows on screen and headless renders draw through it, so the same
// client size gives the same pixels; vector writers draw the same pixels through
// RectanglePixelsOf.
#include <algorithm>
#include <cstdint>

#include "forms.h"

// Pixels are 0x00RRGGBB, rows top to bottom, pitch counted in pixels.
struct PixelBuffer {
    std::uint32_t* pixels;
    int width, height, pitch;
};

// TColor is 0x00BBGGRR.
constexpr std::uint32_t PixelOf(TColor c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Columns x0..x1-1, rows y0..y1-1; empty when either range is.
struct PixelRect {
    long long x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// The pixels one Rectangle(X1, Y1, X2, Y2) writes on a width x height client area:
// every pixel of `covered` is pen except those of `brush`, which lies inside it (an
// empty brush: all pen). An empty `covered` draws nothing. Both are clipped.
struct RectanglePixels {
    PixelRect covered, brush;
};

inline RectanglePixels RectanglePixelsOf(int X1, int Y1, int X2, int Y2, int width, int height) {
    // Half-open pixel ranges in 64 bits, so no corner can overflow a width.
    const long long left = std::min(X1, X2), right = std::max(X1, X2);
    const long long top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
    RectanglePixels r{{std::max(left, 0LL), std::max(top, 0LL), std::min<long long>(right, width),
                       std::min<long long>(bottom, height)},
                      {}};
    if (right - left == 1 && bottom - top == 1) r.covered.x1 = r.covered.x0;  // 1x1 draws nothing
    r.brush = {std::max(left + 1, r.covered.x0), std::max(top + 1, r.covered.y0), std::min(right - 1, r.covered.x1),
               std::min(bottom - 1, r.covered.y1)};
    return r;
}

void RasterRectangle(const PixelBuffer& buffer, int X1, int Y1, int X2, int Y2, std::uint32_t brush,
                     std::uint32_t pen);

// Every pixel of the buffer in one colour.
void RasterFill(const PixelBuffer& buffer, std::uint32_t pixel);
