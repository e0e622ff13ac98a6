#pragma once
// A form backend whose client area is a buffer in memory, of a size that can change.
#include <cstdint>
#include <vector>

#include "platform/forms.h"
#include "platform/raster.h"

class OffscreenBackend : public TFormBackend {
public:
    // A client area of width x height pixels showing the form's background.
    OffscreenBackend(int width, int height) { Resize(width, height); }

    // A new size clears the client area to the background, as a window repaint would.
    void Resize(int width, int height);

    TClientSize ClientSize() const override { return {width_, height_}; }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        RasterRectangle(Buffer(), X1, Y1, X2, Y2, PixelOf(brush.Color), PixelOf(pen.Color));
    }

    // Rows top to bottom, 0x00RRGGBB, width pixels a row.
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
    std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    PixelBuffer Buffer() { return PixelBuffer{pixels_.data(), width_, height_, width_}; }

    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};
