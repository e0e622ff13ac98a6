/*
 * Makes a memory DC and a 32-bit bitmap and selects one into the other, so that GDI and plain code
 * share the same pixels. A constructor that throws gets no destructor call, so each failing step
 * releases what the earlier ones made.
 */
#include "dib_section.h"

#include <string>

#include "win32_error.h"

DibSection::DibSection(int width, int height) {
    if (width < 1 || height < 1)
        throw Exception("DibSection: size " + std::to_string(width) + "x" + std::to_string(height));
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) FailWin32("CreateCompatibleDC");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // B, G, R, 0 in memory: 0x00RRGGBB
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) {
        // Saved across the clean-up, which may change the last error that FailWin32 reports.
        const DWORD code = GetLastError();
        DeleteDC(dc_);
        SetLastError(code);
        FailWin32("CreateDIBSection");
    }
    dcBitmap_ = SelectObject(dc_, bitmap_);
    if (!dcBitmap_) {
        const DWORD code = GetLastError();
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        SetLastError(code);
        FailWin32("SelectObject(DIB section)");
    }
    // Rows of 32-bit pixels need no padding, so the stride equals the width.
    buffer_ = PixelBuffer{static_cast<std::uint32_t*>(bits), width, height, width};
}

DibSection::~DibSection() {
    // GDI does not delete a bitmap still selected into a DC, so the DC's own goes back first.
    SelectObject(dc_, dcBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}
