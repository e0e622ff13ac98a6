#pragma once
// A client area in memory drawn by GDI: a 32-bit top-down DIB section selected into a
// memory DC and painted through GdiPainter, exactly as a window's client is. It lets
// GDI's pictures be compared with the shared rasteriser's without a window.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/forms.h"

class GdiBitmapBackend : public TFormBackend {
public:
    // width x height pixels (each at least 1) showing clBtnFace; throws Exception.
    GdiBitmapBackend(int width, int height);
    ~GdiBitmapBackend() override;

    TClientSize ClientSize() const override;
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override;

    // Rows top to bottom, 0x00RRGGBB, width pixels a row.
    std::vector<std::uint32_t> Pixels() const;

private:
    struct Bitmap;
    std::unique_ptr<Bitmap> bitmap_;
};
