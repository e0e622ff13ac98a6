#include <cfloat>
#include <cmath>

#include "rinterval/rinterval.h"
#include "rinterval/rounding.h"

using rounding::kInf;

namespace {

constexpr rinterval kPi{0x1.921fb54442d18p+1, 0x1.921fb54442d19p+1};
constexpr rinterval kHalfPi{0x1.921fb54442d18p+0, 0x1.921fb54442d19p+0};
constexpr rinterval kE{0x1.5bf0a8b145769p+1, 0x1.5bf0a8b14576ap+1};
// ln 2 = kLn2Hi + kLn2Lo, kLn2Hi with 42 significant bits: k * kLn2Hi is exact for |k| < 2^11.
constexpr double kLn2Hi = 0x1.62e42fefa38p-1;
constexpr rinterval kLn2Lo{0x1.ef35793c7673p-45, 0x1.ef35793c76731p-45};
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
// pi / 2 = kHalfPi1 + kHalfPi2 + kHalfPi3.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0, kHalfPi2 = 0x1.1a62633145c07p-54;
constexpr rinterval kHalfPi3{-0x1.f1976b7ed8fbcp-110, -0x1.f1976b7ed8fbbp-110};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Beyond this the reduction by pi / 2 is not carried out.
constexpr double kTrigLimit = 0x1p50;

rinterval Pt(double v) { return {v, v}; }

// v * 2^k rounded down / up, for v of either sign and any k the reductions give.
double ScaleDown(double v, int k) {
    if (k > 1000) return rounding::MulDown(v * 0x1p600, std::ldexp(1.0, k - 600));
    if (k < -1000) return rounding::MulDown(v * 0x1p-600, std::ldexp(1.0, k + 600));
    return rounding::MulDown(v, std::ldexp(1.0, k));
}
double ScaleUp(double v, int k) { return -ScaleDown(-v, k); }

// exp(x) for finite x.
rinterval ExpPoint(double x) {
    if (x == 0) return {1, 1};
    if (x > 709.79) return {DBL_MAX, kInf};      // exp(709.79) > DBL_MAX
    if (x < -745.2) return {0, DBL_TRUE_MIN};    // exp(-745.2) < 2^-1074
    const double k = std::nearbyint(x * kInvLn2);
    // x = k ln 2 + r, |r| <= 0.35; x - k * kLn2Hi is exact.
    const rinterval r = Pt(x - k * kLn2Hi) - Pt(k) * kLn2Lo;
    if (!(r.lo >= -0.35 && r.hi <= 0.35)) return {0, kInf};  // not reached
    // exp(r) = 1 + r (1 + r/2 (1 + r/3 (...))) to r^14; the rest is below 2e-19.
    rinterval p{1, 1};
    for (int n = 14; n >= 1; --n) p = rinterval{1, 1} + r * p / Pt(n);
    p = p + rinterval{-2e-19, 2e-19};
    const int ki = static_cast<int>(k);
    return {std::fmax(0.0, ScaleDown(p.lo, ki)), ScaleUp(p.hi, ki)};
}

// log(x) for finite x > 0.
rinterval LogPoint(double x) {
    int e;
    double m = std::frexp(x, &e);
    if (m < 0x1.6a09e667f3bcdp-1) {  // m in [sqrt(1/2), sqrt(2))
        m *= 2;
        e -= 1;
    }
    // log m = 2 atanh s = 2 s (1 + t/3 + t^2/5 + ...), s = (m - 1) / (m + 1), t = s^2 <= 0.0295.
    const rinterval s = (Pt(m) - rinterval{1, 1}) / (Pt(m) + rinterval{1, 1});
    const rinterval t = Sqr(s);
    rinterval q = rinterval{1, 1} / Pt(23);
    for (int n = 10; n >= 0; --n) q = rinterval{1, 1} / Pt(2 * n + 1) + t * q;
    q = q + rinterval{0, 2e-20};  // the terms from t^12 on: t^12 / (25 (1 - t)) < 2e-20
    const rinterval logm = Pt(2) * s * q;
    if (e == 0) return logm;
    return Pt(e * kLn2Hi) + (Pt(e) * kLn2Lo + logm);
}

// atan(u) for an interval u in [0, 1].
rinterval AtanUnit(rinterval u) {
    // atan u = 2 atan(u / (1 + sqrt(1 + u^2))) until u <= 0.2.
    int halvings = 0;
    while (u.hi > 0.2) {
        u = u / (rinterval{1, 1} + Sqrt(rinterval{1, 1} + Sqr(u)));
        ++halvings;
    }
    // atan u = u (1 - t/3 + t^2/5 - ...), t = u^2 <= 0.04, alternating with falling terms:
    // the rest after t^11 / 23 lies between 0 and t^12 / 25.
    const rinterval t = Sqr(u);
    rinterval q = rinterval{1, 1} / Pt(23);
    for (int n = 10; n >= 0; --n) q = rinterval{1, 1} / Pt(2 * n + 1) - t * q;
    q = q + rinterval{0, rounding::DivUp(Pow(t, 12).hi, 25)};
    return Pt(std::ldexp(1.0, halvings)) * u * q;
}

// atan(x) for finite x.
rinterval AtanPoint(double x) {
    if (x == 0) return {0, 0};
    const double a = std::fabs(x);
    const rinterval r = a <= 1 ? AtanUnit(Pt(a)) : kHalfPi - AtanUnit(rinterval{1, 1} / Pt(a));
    return x < 0 ? -r : r;
}

// x = k pi/2 + r with |r| <= pi/4 (a little more where k is rounded), for |x| <= kTrigLimit.
struct Reduced {
    long long k;
    rinterval r;
};

Reduced ReduceHalfPi(double x) {
    if (std::fabs(x) <= 0.78) return {0, Pt(x)};
    const double k = std::nearbyint(x * kTwoOverPi);
    const double h1 = k * kHalfPi1, l1 = rounding::ProductError(k, kHalfPi1, h1);
    const double h2 = k * kHalfPi2, l2 = rounding::ProductError(k, kHalfPi2, h2);
    // x - h1 is exact: x and h1 are within a factor 2 of each other.
    const rinterval r = Pt(x - h1) - Pt(l1) - Pt(h2) - Pt(l2) - Pt(k) * kHalfPi3;
    return {static_cast<long long>(k), r};
}

// sin r and cos r for |r| <= 0.79, by their alternating series to r^19 / 19! and r^18 / 18!.
rinterval SinSmall(const rinterval& r) {
    const rinterval t = Sqr(r);
    rinterval p{1, 1};
    for (int n = 9; n >= 1; --n) p = rinterval{1, 1} - t * p / Pt(2.0 * n * (2 * n + 1));
    return r * (p + rinterval{0, 1e-21});  // the rest: between 0 and t^10 / 21! < 1e-21
}
rinterval CosSmall(const rinterval& r) {
    const rinterval t = Sqr(r);
    rinterval p{1, 1};
    for (int n = 9; n >= 1; --n) p = rinterval{1, 1} - t * p / Pt(2.0 * n * (2 * n - 1));
    return p + rinterval{0, 1e-20};  // the rest: between 0 and t^10 / 20! < 1e-20
}

rinterval Clamp1(const rinterval& v) { return Intersect(v, rinterval{-1, 1}); }

// sin or cos at x = k pi/2 + r.
rinterval SinReduced(const Reduced& x) {
    switch (x.k & 3) {
        case 0: return Clamp1(SinSmall(x.r));
        case 1: return Clamp1(CosSmall(x.r));
        case 2: return Clamp1(-SinSmall(x.r));
        default: return Clamp1(-CosSmall(x.r));
    }
}

bool Huge(const rinterval& a) { return !(std::fabs(a.lo) <= kTrigLimit && std::fabs(a.hi) <= kTrigLimit); }

// The integers m with m pi/2 possibly in [a.lo, a.hi]: [first, last] (none when first > last).
struct Crossings {
    long long first, last;
};
Crossings QuarterCrossings(const Reduced& lo, const Reduced& hi) {
    return {lo.k + (lo.r.lo > 0 ? 1 : 0), hi.k - (hi.r.hi < 0 ? 1 : 0)};
}
bool HasResidue(const Crossings& c, long long residue) {  // some m = residue (mod 4)?
    if (c.last - c.first >= 3) return true;
    for (long long m = c.first; m <= c.last; ++m)
        if ((m & 3) == residue) return true;
    return false;
}

// sin over a when shift = 0, cos (sin(x + pi/2)) when shift = 1: the endpoint values and any
// extremum inside.
rinterval SinShifted(const rinterval& a, int shift) {
    if (IsEmpty(a)) return Empty();
    if (Huge(a)) return {-1, 1};
    Reduced lo = ReduceHalfPi(a.lo), hi = a.lo == a.hi ? lo : ReduceHalfPi(a.hi);
    lo.k += shift;
    hi.k += shift;
    rinterval v = Hull(SinReduced(lo), SinReduced(hi));
    const Crossings c = QuarterCrossings(lo, hi);
    if (HasResidue(c, 1)) v.hi = 1;
    if (HasResidue(c, 3)) v.lo = -1;
    return v;
}

}  // namespace

rinterval Pi() { return kPi; }
rinterval E() { return kE; }

rinterval Exp(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    return {a.lo == -kInf ? 0 : ExpPoint(a.lo).lo, a.hi == kInf ? kInf : ExpPoint(a.hi).hi};
}

rinterval Log(const rinterval& a) {
    if (IsEmpty(a) || a.hi <= 0) return Empty();
    return {a.lo <= 0 ? -kInf : LogPoint(a.lo).lo, a.hi == kInf ? kInf : LogPoint(a.hi).hi};
}

rinterval Atan(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    return {a.lo == -kInf ? -kHalfPi.hi : AtanPoint(a.lo).lo, a.hi == kInf ? kHalfPi.hi : AtanPoint(a.hi).hi};
}

rinterval Sin(const rinterval& a) { return SinShifted(a, 0); }
rinterval Cos(const rinterval& a) { return SinShifted(a, 1); }

bool TanPoleFree(const rinterval& a) {
    if (IsEmpty(a)) return true;
    if (Huge(a)) return false;
    const Reduced lo = ReduceHalfPi(a.lo), hi = a.lo == a.hi ? lo : ReduceHalfPi(a.hi);
    const Crossings c = QuarterCrossings(lo, hi);
    return c.first > c.last || (c.first == c.last && (c.first & 1) == 0);
}

rinterval Tan(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (!TanPoleFree(a)) return Entire();
    const auto tan = [](double x) {
        const Reduced r = ReduceHalfPi(x);
        return (r.k & 1) == 0 ? SinSmall(r.r) / CosSmall(r.r) : -CosSmall(r.r) / SinSmall(r.r);
    };
    return {tan(a.lo).lo, tan(a.hi).hi};
}

rinterval Pow(const rinterval& base, const rinterval& e) {
    const rinterval b = Intersect(base, rinterval{0, kInf});
    if (IsEmpty(b) || IsEmpty(e)) return Empty();
    if (b.hi == 0) return e.hi > 0 ? rinterval{0, 0} : Empty();
    return Exp(e * Log(b));
}
