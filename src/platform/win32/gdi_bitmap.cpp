/*
 * Draws rectangles with GDI on an off-screen 32-bit bitmap and hands the result out as plain
 * pixels. The constructor prepares the bitmap and starts the painter on its DC, Rectangle draws
 * through that painter, and Pixels copies the memory. The handles sit in a separate Bitmap object,
 * so a constructor that throws halfway still has them released.
 */
#include "gdi_bitmap.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "gdi_painter.h"
#include "platform/raster.h"

struct GdiBitmapBackend::Bitmap {
    int width = 0, height = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ dcBitmap = nullptr;
    std::uint32_t* pixels = nullptr;  // owned by the DIB section
    GdiPainter painter;

    // Also runs on a half-built object, hence the null checks. The painter ends first, while its
    // DC still exists.
    ~Bitmap() {
        painter.End();
        if (dcBitmap) SelectObject(dc, dcBitmap);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
};

GdiBitmapBackend::GdiBitmapBackend(int width, int height) : bitmap_(std::make_unique<Bitmap>()) {
    if (width < 1 || height < 1)
        throw Exception("GdiBitmapBackend: size " + std::to_string(width) + "x" + std::to_string(height));
    Bitmap& b = *bitmap_;
    b.width = width;
    b.height = height;
    b.dc = CreateCompatibleDC(nullptr);
    if (!b.dc) FailWin32("CreateCompatibleDC");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // B, G, R, 0 in memory: 0x00RRGGBB
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    b.bitmap = CreateDIBSection(b.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b.bitmap) FailWin32("CreateDIBSection");
    b.pixels = static_cast<std::uint32_t*>(bits);
    b.dcBitmap = SelectObject(b.dc, b.bitmap);
    if (!b.dcBitmap) FailWin32("SelectObject(bitmap)");
    // One operand is widened first, so the pixel count is computed in size_t, not int.
    std::fill(b.pixels, b.pixels + static_cast<std::size_t>(width) * height, PixelOf(clBtnFace));
    b.painter.Begin(b.dc);
}

// Defaulted here, where Bitmap is a complete type that unique_ptr can delete.
GdiBitmapBackend::~GdiBitmapBackend() = default;

TClientSize GdiBitmapBackend::ClientSize() const { return {bitmap_->width, bitmap_->height}; }

void GdiBitmapBackend::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    bitmap_->painter.Rectangle(X1, Y1, X2, Y2, brush, pen);
}

std::vector<std::uint32_t> GdiBitmapBackend::Pixels() const {
    // GDI may batch its calls: without the flush, the last rectangles could be missing from the
    // copy.
    GdiFlush();
    const Bitmap& b = *bitmap_;
    std::vector<std::uint32_t> out(b.pixels, b.pixels + static_cast<std::size_t>(b.width) * b.height);
    // The top byte carries no colour, so it is cleared: 0xFF112233 becomes 0x00112233.
    for (std::uint32_t& p : out) p &= 0xFFFFFFu;
    return out;
}
