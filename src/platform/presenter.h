#pragma once
// What every window does alike, whatever shows its pixels: a click paints one frame
// through the shared rasteriser; while it paints, the frame is shown at most every
// kPresentIntervalMs and once more when the click handler returns, and the client size
// is the frame's; a rectangle drawn outside a click is shown at once. A backend supplies
// only the frame (FrameTarget): begin it, present it, end it.
#include <cstdint>
#include <functional>
#include <utility>

#include "forms.h"
#include "raster.h"

// The hooks of one window backend.
class FrameTarget {
public:
    // The client area's size in the pixels a frame has, outside a frame.
    virtual TClientSize WindowClientSize() const = 0;
    // Starts a frame: the pixels to paint, the client's size (0 x 0 when there is nothing
    // to paint on). Throws Exception.
    virtual PixelBuffer BeginFrame() = 0;
    // Shows what the frame holds now. Throws Exception.
    virtual void PresentFrame() = 0;
    // Ends the frame, after its last present or a failure.
    virtual void EndFrame() noexcept = 0;
    // A colour as a pixel of the frame.
    virtual std::uint32_t FramePixel(TColor color) const { return PixelOf(color); }

protected:
    ~FrameTarget() = default;
};

// What one click took, on the presenter's clock.
struct ClickTiming {
    double startMs = 0;          // when the click was taken, before its frame began
    double toLastPresentMs = 0;  // from then to the return of its last present
    double lastPresentMs = 0;    // how long that last present took
    unsigned presents = 0;       // presents during the click, the final one included
};

class Presenter {
public:
    static constexpr double kPresentIntervalMs = 16;
    // The clock is read once every this many rectangles.
    static constexpr unsigned kRectanglesPerClockCheck = 32;

    // now: a monotonic clock in milliseconds; without one, a frame is shown only when it
    // ends (a page, which shows the pixels when the click's call returns).
    Presenter(FrameTarget& target, std::function<double()> now) : target_(&target), now_(std::move(now)) {}

    bool Painting() const { return painting_; }
    // During a frame its size, else the window's.
    TClientSize ClientSize() const;
    // Draws into the frame being painted; outside one, in a frame of its own.
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen);
    // form.Click() in one frame; with SIVIA_PRESENT_TIMING defined where this is built,
    // its ClickTiming is written on stderr.
    void Click(TForm& form);
    // The whole client area in the form's background colour, in one frame.
    void ShowBackground();
    // Paints one frame with paint() and presents it once more at its end; the frame
    // ends also when paint() throws.
    template <class Paint>
    void PaintOnce(Paint paint);

    const ClickTiming& LastClick() const { return lastClick_; }

private:
    double Now() const { return now_ ? now_() : 0; }
    void Begin();
    void Present();
    void End() noexcept;

    FrameTarget* target_;
    std::function<double()> now_;
    bool painting_ = false;
    PixelBuffer frame_{};
    double lastPresent_ = 0;
    unsigned sinceCheck_ = 0;
    unsigned presents_ = 0;
    double lastPresentTook_ = 0;
    ClickTiming lastClick_{};
};

template <class Paint>
void Presenter::PaintOnce(Paint paint) {
    Begin();
    struct Ending {
        Presenter* presenter;
        ~Ending() { presenter->End(); }
    } ending{this};
    paint();
    Present();
}

// A left-button click: a press and a release both inside the client area (columns 0 to
// width - 1, rows 0 to height - 1), in the coordinates the client size is given in.
class ClickRule {
public:
    void Press(int x, int y, TClientSize client) { pressed_ = Inside(x, y, client); }
    // Whether this release makes a click; it ends the press either way.
    bool Release(int x, int y, TClientSize client) {
        const bool pressed = pressed_;
        pressed_ = false;
        return pressed && Inside(x, y, client);
    }
    // The press is lost (the window lost the focus or the pointer's capture).
    void Cancel() { pressed_ = false; }

private:
    static bool Inside(int x, int y, TClientSize c) { return x >= 0 && y >= 0 && x < c.Width && y < c.Height; }
    bool pressed_ = false;
};
