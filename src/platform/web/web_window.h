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
        presenter_.Rectangle(X1, Y1, X2, Y2, brush, pen);
    }

    // A new backing-store size, negative sides taken as 0: the client area shows the
    // form's background. A buffer too large for the address space, or memory running
    // out, stops the module (StopModule).
    void Resize(int width, int height);
    // What a left press and release on the canvas does: the form's OnClick.
    void Click();

    // width x height pixels, rows top to bottom, each pixel the bytes R, G, B, 255 in
    // memory: the layout of a canvas's ImageData.
    const std::uint32_t* Pixels() const { return pixels_.data(); }

private:
    TClientSize WindowClientSize() const override { return {width_, height_}; }
    PixelBuffer BeginFrame() override { return PixelBuffer{pixels_.data(), width_, height_, width_}; }
    void PresentFrame() override {}
    void EndFrame() noexcept override {}
    std::uint32_t FramePixel(TColor color) const override;

    TForm* form_ = nullptr;
    int width_ = 0, height_ = 0;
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
