#pragma once
// TFormBackend's Rectangle on a GDI device context: GDI's own Rectangle with a solid
// brush and a one-pixel solid pen of the canvas's colours. TColor is a COLORREF; its
// top byte is ignored, as the rasteriser ignores it.
// forms.h first: <windows.h> defines macros (DEFAULT_CHARSET) that clash with its names.
#include "platform/forms.h"

#include <windows.h>

class GdiPainter {
public:
    GdiPainter() = default;
    GdiPainter(const GdiPainter&) = delete;
    GdiPainter& operator=(const GdiPainter&) = delete;
    ~GdiPainter();  // ends drawing and deletes the pen and brush

    // Draws on dc until End(); the DC's own pen and brush are put back by End().
    // Throws Exception if a DC is already in use.
    void Begin(HDC dc);
    void End();
    bool Drawing() const { return dc_ != nullptr; }

    // Between Begin and End. A pen or brush is made only when its colour changes, so
    // the thousands of rectangles of a paving cost a handful of GDI objects.
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen);

private:
    HDC dc_ = nullptr;
    HGDIOBJ dcBrush_ = nullptr, dcPen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HPEN pen_ = nullptr;
    COLORREF brushColor_ = 0, penColor_ = 0;
};
