#include "repere.h"

#include <climits>
#include <cmath>

namespace {
// Toward zero into a 32-bit int; values beyond int (or NaN, from a degenerate frame)
// saturate instead of overflowing.
int Trunc(double v) {
    if (std::fabs(v) < 2147483648.0) return static_cast<int>(v);
    return v != v ? 0 : v < 0.0 ? INT_MIN : INT_MAX;
}
}  // namespace

void DrawBox(const repere& R, const box& X, TColor brush, TColor pen, TBrushStyle style) {
    if (X.isempty) return;
    TCanvas& canvas = R.form->Canvas;
    canvas.Brush.Style = style;
    canvas.Brush.Color = brush;
    canvas.Pen.Color = pen;

    // World to pixel, y growing upwards: column = ax·x + bx, row = ay·y + by, the
    // coefficients stored in single precision and evaluated in double.
    const float ax = static_cast<float>(R.form->ClientWidth() / Width(R.xrange));
    const float bx = static_cast<float>(-ax * Inf(R.xrange));
    const float ay = static_cast<float>(R.form->ClientHeight() / -Width(R.yrange));
    const float by = static_cast<float>(-ay * Sup(R.yrange));
    const double AX = ax, BX = bx, AY = ay, BY = by;

    canvas.Rectangle(Trunc(AX * Inf(X[1]) + BX), Trunc(AY * Inf(X[2]) + BY),
                     Trunc(AX * Sup(X[1]) + BX + 1.0), Trunc(AY * Sup(X[2]) + BY - 1.0));
}
