#include "repere.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Toward zero into a 32-bit int; values beyond int (or NaN, from a degenerate frame)
// saturate instead of overflowing.
int Trunc(double v) {
#if defined(__SSE2__)
    // The instruction truncates, and gives INT_MIN for anything it cannot: only then
    // does the value need a second look.
    const int t = _mm_cvttsd_si32(_mm_set_sd(v));
    if (t != INT_MIN) [[likely]]
        return t;
#else
    if (std::fabs(v) < 2147483648.0) return static_cast<int>(v);
#endif
    return v != v ? 0 : v < 0.0 ? INT_MIN : INT_MAX;
}
// World to pixel, y growing upwards: column = ax·x + bx, row = ay·y + by, the
// coefficients rounded to single precision and evaluated in double. They are kept
// here as the doubles their float values convert to, which is exact. What single
// precision cannot hold stays a double: a scale (ax, ay) beyond the range of normal
// floats (a box below about 1e-35 across, or above 1e35), and an offset (bx, by) that it
// would move by more than kOffsetSlack of a pixel (a box far from the origin for its
// width has offsets far larger than the client, and rounded they would shift the whole
// picture by pixels).
struct Coefficients {
    // What they were computed from: the client size and the ranges' bounds, bit for bit.
    std::uint64_t width, height, xlo, xhi, ylo, yhi;
    double ax, bx, ay, by;
};

constexpr double kOffsetSlack = 1.0 / 256;

// exact rounded to single precision; a value out of its range (infinities and NaN
// included) stays as it is.
double Single(double exact) {
    return std::fabs(exact) <= FLT_MAX ? static_cast<double>(static_cast<float>(exact)) : exact;
}

double Scale(double exact) {
    const double single = Single(exact);
    return std::fabs(single) >= FLT_MIN ? single : exact;
}

double Offset(double exact) {
    const double single = Single(exact);
    return std::fabs(single - exact) <= kOffsetSlack ? single : exact;
}

std::uint64_t Bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The coefficients for this client size and these ranges. A paving asks thousands of
// times for the same ones, so the last are kept and their divisions not redone. Inlined
// into each painting of a box: its check of the last ones is on the paver's hot path.
[[gnu::always_inline]] inline const Coefficients& CoefficientsFor(int width, int height, const interval& xrange, const interval& yrange) {
    static SIVIA_THREAD_STATE Coefficients last{~0ull, ~0ull, 0, 0, 0, 0, 0, 0, 0, 0};
    const double xlo = Inf(xrange), xhi = Sup(xrange), ylo = Inf(yrange), yhi = Sup(yrange);
    const std::uint64_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    if (((last.width ^ w) | (last.height ^ h) | (last.xlo ^ Bits(xlo)) | (last.xhi ^ Bits(xhi)) |
         (last.ylo ^ Bits(ylo)) | (last.yhi ^ Bits(yhi))) == 0) [[likely]]
        return last;
    const double ax = Scale(width / Width(xrange));
    const double bx = Offset(-ax * xlo);
    const double ay = Scale(height / -Width(yrange));
    const double by = Offset(-ay * yhi);
    last = Coefficients{w, h, Bits(xlo), Bits(xhi), Bits(ylo), Bits(yhi), ax, bx, ay, by};
    return last;
}

// Paints [xlo, xhi] x [ylo, yhi]: the one place world bounds become pixels.
[[gnu::always_inline]] inline void DrawRect(const repere& R, double xlo, double xhi, double ylo, double yhi,
                                            TColor brush, TColor pen, TBrushStyle style) {
    TCanvas& canvas = R.form->Canvas;
    canvas.Brush.Style = style;
    canvas.Brush.Color = brush;
    canvas.Pen.Color = pen;

    const TClientSize client = R.form->ClientSize();
    const Coefficients& c = CoefficientsFor(client.Width, client.Height, R.xrange, R.yrange);
    const double AX = c.ax, BX = c.bx, AY = c.ay, BY = c.by;  // single-precision values
    canvas.Rectangle(Trunc(AX * xlo + BX), Trunc(AY * ylo + BY), Trunc(AX * xhi + BX + 1.0),
                     Trunc(AY * yhi + BY - 1.0));
}

}  // namespace

void DrawBox(const repere& R, const box& X, TColor brush, TColor pen, TBrushStyle style) {
    if (X.isempty) return;
    DrawRect(R, Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2]), brush, pen, style);
}

void DrawBox(const repere& R, const PaveBox& X, TColor brush, TColor pen, TBrushStyle style) {
    DrawRect(R, X.xlo, X.xhi, X.ylo, X.yhi, brush, pen, style);
}
