/*
 * Draws rectangles on a borrowed device context with a cached brush and pen. The pair outlives End
 * and is selected again by the next Begin, so a colour that stays the same needs no new object.
 */
#include "gdi_painter.h"

#include "platform/win32/win32_error.h"

namespace {
COLORREF ColorOf(TColor c) { return c & 0xFFFFFFu; }

// Selects made (just created by `create`) into dc in place of held, which is deleted.
template <class Handle>
void Replace(HDC dc, Handle& held, Handle made, const char* create) {
    if (!made) FailWin32(create);
    if (!SelectObject(dc, made)) {
        DeleteObject(made);
        FailWin32("SelectObject");
    }
    // Deleted only now that made has taken its place: a pen or brush must not be deleted while
    // selected into a DC.
    if (held) DeleteObject(held);
    held = made;
}
}  // namespace

GdiPainter::~GdiPainter() {
    End();
    if (brush_) DeleteObject(brush_);
    if (pen_) DeleteObject(pen_);
}

void GdiPainter::Begin(HDC dc) {
    if (dc_) throw Exception("GdiPainter::Begin: already drawing");
    dc_ = dc;
    dcBrush_ = GetCurrentObject(dc_, OBJ_BRUSH);
    dcPen_ = GetCurrentObject(dc_, OBJ_PEN);
    if ((brush_ && !SelectObject(dc_, brush_)) || (pen_ && !SelectObject(dc_, pen_))) {
        End();
        FailWin32("SelectObject");
    }
}

void GdiPainter::End() {
    if (!dc_) return;
    GdiFlush();
    // This also deselects brush_ and pen_, which the destructor deletes after calling End.
    if (dcBrush_) SelectObject(dc_, dcBrush_);
    if (dcPen_) SelectObject(dc_, dcPen_);
    dc_ = nullptr;
    dcBrush_ = dcPen_ = nullptr;
}

void GdiPainter::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    if (!dc_) throw Exception("GdiPainter::Rectangle: not drawing");
    const COLORREF b = ColorOf(brush.Color), p = ColorOf(pen.Color);
    // The null test is needed for the first call: brushColor_ starts at 0, which is also the value
    // of black.
    if (!brush_ || b != brushColor_) {
        Replace(dc_, brush_, CreateSolidBrush(b), "CreateSolidBrush");
        brushColor_ = b;
    }
    if (!pen_ || p != penColor_) {
        Replace(dc_, pen_, CreatePen(PS_SOLID, 1, p), "CreatePen");
        penColor_ = p;
    }
    if (!::Rectangle(dc_, X1, Y1, X2, Y2)) FailWin32("Rectangle");
}
