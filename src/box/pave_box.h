#pragma once
// The box of the plane the pavers work on, and the one rule by which they split it: the
// widest side (ties: x) at PaveMid.
#include <cmath>

// The box [xlo, xhi] x [ylo, yhi]; the pavers are given finite bounds, lo < hi.
struct PaveBox {
    double xlo, xhi, ylo, yhi;
    friend bool operator==(const PaveBox&, const PaveBox&) = default;
};

// The midpoint (lo + hi) * 0.5 as the ring's paver computes it; where the sum overflows,
// lo * 0.5 + hi * 0.5.
inline double PaveMid(double lo, double hi) {
    const double m = (lo + hi) * 0.5;
    return std::isfinite(m) ? m : lo * 0.5 + hi * 0.5;
}

// The width of the widest side.
inline double WidestSide(const PaveBox& X) {
    const double wx = X.xhi - X.xlo, wy = X.yhi - X.ylo;
    return wy > wx ? wy : wx;
}

// Splits X on its widest side (ties: x) at PaveMid: X becomes the lower half and upper
// the upper one. False, nothing changed, when the side is too narrow to split.
inline bool SplitWidest(PaveBox& X, PaveBox& upper) {
    const bool alongY = X.yhi - X.ylo > X.xhi - X.xlo;
    const double lo = alongY ? X.ylo : X.xlo, hi = alongY ? X.yhi : X.xhi;
    const double m = PaveMid(lo, hi);
    if (!(lo < m && m < hi)) return false;
    upper = X;
    (alongY ? X.yhi : X.xhi) = m;
    (alongY ? upper.ylo : upper.xlo) = m;
    return true;
}
