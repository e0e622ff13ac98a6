/*
 * Brackets painting in a frame: Begin takes the pixels, drawing fills them, Present shows them and
 * End drops them. A click's rectangles share one frame, shown in between when enough time has
 * passed. Begin resets the counters and the time by which Rectangle paces those presents.
 */
#include "presenter.h"

#ifdef SIVIA_PRESENT_TIMING
#include <cstdio>
#endif

TClientSize Presenter::ClientSize() const {
    if (painting_) return {frame_.width, frame_.height};
    return target_->WindowClientSize();
}

void Presenter::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    if (!painting_) {
        // The nested call finds painting_ set and draws, so this recurses only once.
        PaintOnce([&] { Rectangle(X1, Y1, X2, Y2, brush, pen); });
        return;
    }
    RasterRectangle(frame_, X1, Y1, X2, Y2, target_->FramePixel(brush.Color), target_->FramePixel(pen.Color));
    if (++sinceCheck_ < kRectanglesPerClockCheck) return;
    sinceCheck_ = 0;
    if (now_ && Now() - lastPresent_ >= kPresentIntervalMs) Present();
}

void Presenter::Click(TForm& form) {
    const double start = Now();
    PaintOnce([&] { form.Click(); });
    // lastPresent_ now dates from PaintOnce's final present; if painting throws, the previous
    // timing stays.
    lastClick_ = ClickTiming{start, lastPresent_ - start, lastPresentTook_, presents_};
#ifdef SIVIA_PRESENT_TIMING
    // The clock's reading too: under Wine it is the host's CLOCK_MONOTONIC_RAW, which the
    // benchmark reads as well.
    std::fprintf(stderr, "sivia: click to last present %.3f ms, %u presents; the last present %.3f ms; at %.3f ms\n",
                 lastClick_.toLastPresentMs, lastClick_.presents, lastClick_.lastPresentMs, lastClick_.startMs);
    std::fflush(stderr);
#endif
}

void Presenter::ShowBackground() {
    PaintOnce([this] { RasterFill(frame_, target_->FramePixel(clBtnFace)); });
}

void Presenter::Begin() {
    frame_ = target_->BeginFrame();
    // Set only after BeginFrame returns, so if that throws, ClientSize still asks the window.
    painting_ = true;
    lastPresent_ = Now();
    sinceCheck_ = 0;
    presents_ = 0;
}

void Presenter::Present() {
    const double start = Now();
    target_->PresentFrame();
    lastPresent_ = Now();
    lastPresentTook_ = lastPresent_ - start;
    ++presents_;
}

void Presenter::End() noexcept {
    target_->EndFrame();
    painting_ = false;
    frame_ = PixelBuffer{};
}
