#pragma once
// A 32-bit top-down DIB section selected into a memory DC: pixels the program writes
// itself (0x00RRGGBB, the shared rasteriser's format) and GDI can draw on or copy out.
// forms.h first: <windows.h> defines macros (DEFAULT_CHARSET) that clash with its names.
#include "platform/forms.h"

#include <windows.h>

#include "platform/raster.h"

class DibSection {
public:
    // width x height pixels, each side at least 1, contents undefined; throws Exception.
    DibSection(int width, int height);
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;
    ~DibSection();

    int Width() const { return buffer_.width; }
    int Height() const { return buffer_.height; }
    HDC Dc() const { return dc_; }
    // The pixels, rows top to bottom. Call GdiFlush before touching them after GDI has
    // drawn on or copied from the DC.
    const PixelBuffer& Buffer() const { return buffer_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ dcBitmap_ = nullptr;
    PixelBuffer buffer_{};  // its pixels are owned by the DIB section
};
