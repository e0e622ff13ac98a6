/*
 * Paints into a DIB section through a GdiPainter that starts drawing in the constructor and stops
 * when the bitmap is destroyed; Pixels copies out what has been drawn so far.
 */
#include "gdi_bitmap.h"

#include <windows.h>

#include "platform/win32/dib_section.h"
#include "gdi_painter.h"

struct GdiBitmapBackend::Bitmap {
    Bitmap(int width, int height) : dib(width, height) {}
    // Members are destroyed after this body, so the DC gets its own pen and brush back while dib
    // still exists.
    ~Bitmap() { painter.End(); }
    DibSection dib;
    GdiPainter painter;
};

GdiBitmapBackend::GdiBitmapBackend(int width, int height) : bitmap_(std::make_unique<Bitmap>(width, height)) {
    RasterFill(bitmap_->dib.Buffer(), PixelOf(clBtnFace));
    bitmap_->painter.Begin(bitmap_->dib.Dc());
}

GdiBitmapBackend::~GdiBitmapBackend() = default;

TClientSize GdiBitmapBackend::ClientSize() const { return {bitmap_->dib.Width(), bitmap_->dib.Height()}; }

void GdiBitmapBackend::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    bitmap_->painter.Rectangle(X1, Y1, X2, Y2, brush, pen);
}

std::vector<std::uint32_t> GdiBitmapBackend::Pixels() const {
    // GDI may batch drawing calls, and the direct read below could otherwise miss the latest
    // rectangles.
    GdiFlush();
    const PixelBuffer& b = bitmap_->dib.Buffer();
    std::vector<std::uint32_t> out(b.pixels, b.pixels + static_cast<std::size_t>(b.width) * b.height);
    for (std::uint32_t& p : out) p &= 0xFFFFFFu;
    return out;
}
