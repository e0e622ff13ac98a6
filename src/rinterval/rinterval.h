#pragma once
// Closed intervals of reals with outward rounding: every operation's result encloses the
// exact image of its arguments, on every target (the rounding mode is never changed; results
// are the nearest value and its exact error, stepped one ulp outwards when the error points
// that way). For + - * / Sqr Pow(int) Sqrt the bounds are the directed roundings of the exact
// bounds, bit for bit the same on every target.

struct rinterval {  // the closed set [lo, hi] of reals; empty when !(lo <= hi)
    double lo, hi;  // lo may be -inf (never +inf), hi +inf (never -inf); never NaN
};

// Defined inline at the end of this header: the hot loops of the pavers call them.
rinterval Empty();                // canonical empty: lo = +inf, hi = -inf
rinterval Entire();               // [-inf, +inf]
rinterval Point(double v);        // [v, v]; Empty() for an infinite or NaN v (not a real)
bool IsEmpty(const rinterval& a);
rinterval Hull(const rinterval& a, const rinterval& b);       // the smallest interval holding both
rinterval Intersect(const rinterval& a, const rinterval& b);  // Empty() when disjoint

// Arithmetic: the result encloses {f(a, b) : a in A, b in B, f defined}; empty in, empty out.
// + and - (inline below) are the directed roundings of the exact bounds by an error-free sum:
// no multiplication, so no contraction into a fused multiply-add can change their bits.
rinterval operator+(const rinterval& a, const rinterval& b);
rinterval operator-(const rinterval& a, const rinterval& b);
rinterval operator-(const rinterval& a);
rinterval operator*(const rinterval& a, const rinterval& b);  // 0 * inf counts as 0 (limits)
// b holding 0: the hull of the image over b \ {0} ([1,2] / [0,1] = [1, +inf]); b = [0,0]: empty.
rinterval operator/(const rinterval& a, const rinterval& b);
rinterval Sqr(const rinterval& a);          // tight, lo >= 0
// Integer power, n of any sign, as tight as repeated directed products; Pow(x, 2) == Sqr(x),
// Pow(x, 0) = [1, 1]; negative n: 1 / x^|n| over x != 0.
rinterval Pow(const rinterval& a, int n);
rinterval Sqrt(const rinterval& a);         // over a >= 0: Sqrt([-1, 4]) = [0, 2]; all negative: empty
// Whether * / Sqr Pow Sqrt use the processor's fused multiply-add, where it has one (the
// default), or not (for tests and benchmarks: the bounds are the same bits); returns the
// setting now in force.
bool RintervalUseFma(bool wanted);

// Elementary functions: enclosures from kernels with proven error bounds (the same bits on every
// target), a few ulps wide at a point (at most 10 over the MPFR check's cases).
rinterval Exp(const rinterval& a);          // exp(-inf) = 0, overflow to +inf
rinterval Log(const rinterval& a);          // over a > 0: Log([0, 1]) = [-inf, 0]; a <= 0: empty
rinterval Sin(const rinterval& a);
rinterval Cos(const rinterval& a);
rinterval Tan(const rinterval& a);          // over a minus the poles; a holding a pole: Entire()
bool TanPoleFree(const rinterval& a);       // true only if a surely holds no pi/2 + k*pi
rinterval Atan(const rinterval& a);         // Atan([0, +inf]) = [0, pi/2]
// Real power exp(e * log(base)) over base >= 0 (0^e = 0 for e > 0); a negative base: empty.
rinterval Pow(const rinterval& base, const rinterval& e);
rinterval Abs(const rinterval& a);
rinterval Min(const rinterval& a, const rinterval& b);
rinterval Max(const rinterval& a, const rinterval& b);
rinterval Pi();  // the two doubles around pi
rinterval E();   // the two doubles around e

// The inline definitions of the operations above that are cheap and called most.
#include <algorithm>
#include <cmath>

#include "rinterval/rounding.h"

[[gnu::always_inline]] inline rinterval Empty() { return {rounding::kInf, -rounding::kInf}; }
[[gnu::always_inline]] inline rinterval Entire() { return {-rounding::kInf, rounding::kInf}; }
inline rinterval Point(double v) { return std::isfinite(v) ? rinterval{v, v} : Empty(); }
[[gnu::always_inline]] inline bool IsEmpty(const rinterval& a) { return !(a.lo <= a.hi); }

inline rinterval Hull(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a)) return IsEmpty(b) ? Empty() : b;
    if (IsEmpty(b)) return a;
    return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

[[gnu::always_inline]] inline rinterval Intersect(const rinterval& a, const rinterval& b) {
    const rinterval r{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
    return IsEmpty(r) || IsEmpty(a) || IsEmpty(b) ? Empty() : r;
}

[[gnu::always_inline]] inline rinterval operator+(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {rounding::AddDown(a.lo, b.lo), rounding::AddUp(a.hi, b.hi)};
}

[[gnu::always_inline]] inline rinterval operator-(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {rounding::AddDown(a.lo, -b.hi), rounding::AddUp(a.hi, -b.lo)};
}

// a + b and a - b, the same bits, for sums that are seldom exact (of rounded values rather
// than box bounds): without a branch on the rounding error's sign, which goes either way.
[[gnu::always_inline]] inline rinterval AddInexact(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {rounding::AddDown<true>(a.lo, b.lo), rounding::AddUp<true>(a.hi, b.hi)};
}
[[gnu::always_inline]] inline rinterval SubInexact(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {rounding::AddDown<true>(a.lo, -b.hi), rounding::AddUp<true>(a.hi, -b.lo)};
}

[[gnu::always_inline]] inline rinterval operator-(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    return {-a.hi, -a.lo};
}
