#pragma once
// The window backend of the web page: NewPlatformWindow() (forms.h) gives a form whose
// client area is a pixel buffer in the module's memory, standing for the page's canvas
// in device pixels. The page is the message loop: it calls Resize when the canvas's
// backing store changes size and Click on a left click, then puts Pixels() on the
// canvas. Nothing here calls out of the module.
#include <cstdint>
#include <vector>

#include "platform/forms.h"
#include "platform/presenter.h"

class WebWindow : public TWindow, private FrameTarget {
public:
    // The page shows the pixels when a call returns: no clock, no present meanwhile.
    WebWindow() : presenter_(*this, nullptr) {}

    // Remembers the form; the client area is empty until the page gives it a size.
    void Open(TForm& form) override { form_ = &form; }
    // Returns at once: the browser delivers the events, through the module's exports.
    void Run() override {}

    TClientSize ClientSize() const override { return presenter_.ClientSize(); }
    // Draws with the shared rasteriser, straight in the canvas's byte order.
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        if (tiled_) return TileRectangle(X1, Y1, X2, Y2, brush, pen);
        presenter_.Rectangle(X1, Y1, X2, Y2, brush, pen);
    }

    // A new backing-store size, negative sides taken as 0: the client area shows the
    // form's background. A buffer too large for the address space, or memory running
    // out, stops the module (StopModule).
    void Resize(int width, int height);
    // What a left press and release on the canvas does: the form's OnClick.
    void Click();
    // A width x height client area of which only the tile of columns x0..x1-1 and rows
    // y0..y1-1 (within it, or empty) is kept, cleared to 0 (no colour, all of whose
    // pixels are opaque): what a leaf paints is clipped to it. Pixels() is the tile then,
    // its rows top to bottom, until the next Resize.
    void Tile(int width, int height, int x0, int y0, int x1, int y1);

    // width x height pixels, rows top to bottom, each pixel the bytes R, G, B, 255 in
    // memory: the layout of a canvas's ImageData.
    const std::uint32_t* Pixels() const { return pixels_.data(); }

private:
    TClientSize WindowClientSize() const override { return {width_, height_}; }
    PixelBuffer BeginFrame() override {
        if (tiled_) return PixelBuffer{pixels_.data(), tile_[2] - tile_[0], tile_[3] - tile_[1], tile_[2] - tile_[0]};
        return PixelBuffer{pixels_.data(), width_, height_, width_};
    }
    void PresentFrame() override {}
    void EndFrame() noexcept override {}
    std::uint32_t FramePixel(TColor color) const override;
    void TileRectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen);

    TForm* form_ = nullptr;
    int width_ = 0, height_ = 0;
    bool tiled_ = false;
    int tile_[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
    std::vector<std::uint32_t> pixels_;
    Presenter presenter_;
};

// Ends the module's work for good: the message is kept for the page
// (sivia_stop_message) and the current call traps, so the page sees it fail.
[[noreturn]] void StopModule(const char* message);

// The window NewPlatformWindow() made last: the page's one form. Null before.
WebWindow* MainWebWindow();

// A TColor (0x00BBGGRR) as a pixel of the buffer above: R, G, B, 255 in memory on this
// little-endian target.
constexpr std::uint32_t CanvasPixelOf(TColor c) { return 0xFF000000u | (c & 0xFFFFFFu); }
