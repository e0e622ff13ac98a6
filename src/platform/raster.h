#pragma once
// The one rectangle rasteriser: the rules of TFormBackend::Rectangle over a 32-bit
// pixel buffer. Windows on screen and headless renders draw through it, so the same
// client size gives the same pixels.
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

void RasterRectangle(const PixelBuffer& buffer, int X1, int Y1, int X2, int Y2, std::uint32_t brush,
                     std::uint32_t pen);

// Every pixel of the buffer in one colour.
void RasterFill(const PixelBuffer& buffer, std::uint32_t pixel);
