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
// World to pixel, y growing upwards: column = ax·x + bx, row = ay·y + by, the
// coefficients stored in single precision and evaluated in double.
struct Coefficients {
    int width, height;
    double xlo, xhi, ylo, yhi;
    float ax, bx, ay, by;
};

// The coefficients for this client size and these ranges. A paving asks thousands of
// times for the same ones, so the last are kept and their divisions not redone.
const Coefficients& CoefficientsFor(int width, int height, const interval& xrange, const interval& yrange) {
    thread_local Coefficients last{-1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    const double xlo = Inf(xrange), xhi = Sup(xrange), ylo = Inf(yrange), yhi = Sup(yrange);
    if (width == last.width && height == last.height && xlo == last.xlo && xhi == last.xhi && ylo == last.ylo &&
        yhi == last.yhi)
        return last;
    const float ax = static_cast<float>(width / Width(xrange));
    const float bx = static_cast<float>(-ax * xlo);
    const float ay = static_cast<float>(height / -Width(yrange));
    const float by = static_cast<float>(-ay * yhi);
    last = Coefficients{width, height, xlo, xhi, ylo, yhi, ax, bx, ay, by};
    return last;
}

}  // namespace

void DrawBox(const repere& R, const box& X, TColor brush, TColor pen, TBrushStyle style) {
    if (X.isempty) return;
    TCanvas& canvas = R.form->Canvas;
    canvas.Brush.Style = style;
    canvas.Brush.Color = brush;
    canvas.Pen.Color = pen;

    const Coefficients& c = CoefficientsFor(R.form->ClientWidth(), R.form->ClientHeight(), R.xrange, R.yrange);
    const double AX = c.ax, BX = c.bx, AY = c.ay, BY = c.by;
    canvas.Rectangle(Trunc(AX * Inf(X[1]) + BX), Trunc(AY * Inf(X[2]) + BY),
                     Trunc(AX * Sup(X[1]) + BX + 1.0), Trunc(AY * Sup(X[2]) + BY - 1.0));
}
