#include <cfloat>
#include <cmath>
#include <initializer_list>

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
constexpr rinterval kTwoOverPiEnclosed{0x1.45f306dc9c882p-1, 0x1.45f306dc9c883p-1};
// Beyond this the reduction by pi / 2 takes 2/pi to 1152 bits, in 24-bit pieces:
// 2/pi = sum of kTwoOverPiChunks[i] 2^(-24 (i + 1)).
constexpr double kTrigLimit = 0x1p50;
constexpr double kTwoOverPiChunks[48] = {
    10680707, 7228996,  1387004,  2578385,  16069853, 12639074, 9804092,  4427841,
    16666979, 11263675, 12935607, 2387514,  4345298,  14681673, 3074569,  13734428,
    16653803, 1880361,  10960616, 8533493,  3062596,  8710556,  7349940,  6258241,
    3772886,  3769171,  3798172,  8675211,  12450088, 3874808,  9961438,  366607,
    15675153, 9132554,  7151469,  3571407,  2607881,  12013382, 4155038,  6285869,
    7677882,  13102053, 15825725, 473591,   9065106,  15363067, 6271263,  9264392};

rinterval Pt(double v) { return {v, v}; }

// A polynomial c[0] + c[1] x + ... + c[n - 1] x^(n - 1) with interval coefficients.
struct Series {
    rinterval c[16];
    int n;
};

rinterval Horner(const Series& s, const rinterval& x) {
    rinterval p = s.c[s.n - 1];
    for (int k = s.n - 2; k >= 0; --k) p = s.c[k] + x * p;
    return p;
}

enum class Kind { kExp, kSin, kCos, kAtanh, kAtan };

// The truncated series: exp r in r, to r^14; sin r / r and cos r in r^2, to r^18 and r^18;
// atanh(s) / s and atan(t) / t in their squares, to the 11th and the 7th power.
Series MakeSeries(Kind kind) {
    Series s{};
    s.n = kind == Kind::kExp ? 15 : kind == Kind::kSin || kind == Kind::kCos ? 10 : kind == Kind::kAtanh ? 12 : 8;
    rinterval factorial{1, 1};  // k!, enclosed
    for (int k = 0; k < 2 * s.n; ++k) {
        if (k > 0) factorial = factorial * Pt(k);
        const int i = kind == Kind::kExp ? k : k / 2;
        if (i >= s.n) break;
        const rinterval sign{i % 2 ? -1.0 : 1.0, i % 2 ? -1.0 : 1.0};
        switch (kind) {
            case Kind::kExp: s.c[i] = rinterval{1, 1} / factorial; break;
            case Kind::kSin: if (k % 2 == 1) s.c[i] = sign / factorial; break;
            case Kind::kCos: if (k % 2 == 0) s.c[i] = sign / factorial; break;
            case Kind::kAtanh: if (k % 2 == 1) s.c[i] = rinterval{1, 1} / Pt(k); break;
            case Kind::kAtan: if (k % 2 == 1) s.c[i] = sign / Pt(k); break;
        }
    }
    return s;
}

// Made on first use, so that functions called during another file's static initialisation
// find them ready.
template <Kind kind>
const Series& SeriesOf() {
    static const Series s = MakeSeries(kind);
    return s;
}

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
    // x = k ln 2 + r, |r| <= 0.35.
    const rinterval r = Pt(x) - Pt(k * kLn2Hi) - Pt(k) * kLn2Lo;
    if (!(r.lo >= -0.35 && r.hi <= 0.35)) return {0, kInf};  // not reached
    // The rest of the series after r^14 is below 0.35^15 / 15! e^0.35 < 2e-19.
    const rinterval p = Horner(SeriesOf<Kind::kExp>(), r) + rinterval{-2e-19, 2e-19};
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
    // The terms from t^12 on: below t^12 / (25 (1 - t)) < 2e-20.
    const rinterval q = Horner(SeriesOf<Kind::kAtanh>(), t) + rinterval{0, 2e-20};
    const rinterval logm = Pt(2) * s * q;
    if (e == 0) return logm;
    return Pt(e * kLn2Hi) + (Pt(e) * kLn2Lo + logm);
}

// atan(j / 8), j = 0 .. 8: the two doubles around each.
constexpr rinterval kAtanEighths[9] = {
    {0, 0},
    {0x1.fd5ba9aac2f6dp-4, 0x1.fd5ba9aac2f6ep-4},
    {0x1.f5b75f92c80ddp-3, 0x1.f5b75f92c80dep-3},
    {0x1.6f61941e4defp-2, 0x1.6f61941e4def1p-2},
    {0x1.dac670561bb4fp-2, 0x1.dac670561bb5p-2},
    {0x1.1e00babdefeb3p-1, 0x1.1e00babdefeb4p-1},
    {0x1.4978fa3269ee1p-1, 0x1.4978fa3269ee2p-1},
    {0x1.700a7c5784633p-1, 0x1.700a7c5784634p-1},
    {0x1.921fb54442d18p-1, 0x1.921fb54442d19p-1},
};

// atan(u) for a narrow interval u in [0, 1]: atan(c) + atan((u - c) / (1 + u c)) with c the
// nearest multiple of 1/8, so that the series runs on |t| <= 1/16.
rinterval AtanUnit(const rinterval& u) {
    const int j = static_cast<int>(std::nearbyint(std::fmin(std::fmax(u.lo, 0.0), 1.0) * 8));
    const rinterval c = Pt(j / 8.0);
    const rinterval t = (u - c) / (rinterval{1, 1} + u * c);
    if (!(t.lo >= -0.07 && t.hi <= 0.07)) return {0, kHalfPi.hi / 2};  // not reached
    // atan t = t (1 - t^2/3 + t^4/5 - ...), alternating with falling terms: the rest after
    // t^14 / 15 lies between 0 and t^16 / 17.
    const rinterval t2 = Sqr(t);
    const rinterval q = Horner(SeriesOf<Kind::kAtan>(), t2) + rinterval{0, rounding::DivUp(Pow(t2, 8).hi, 17)};
    return kAtanEighths[j] + t * q;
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

// x - k pi/2, with k pi/2 as four exact parts and a last interval one.
rinterval MinusHalfPis(double x, double k) {
    const double h1 = k * kHalfPi1, l1 = rounding::ProductError(k, kHalfPi1, h1);
    const double h2 = k * kHalfPi2, l2 = rounding::ProductError(k, kHalfPi2, h2);
    return Pt(x) - Pt(h1) - Pt(l1) - Pt(h2) - Pt(l2) - Pt(k) * kHalfPi3;
}

// v - 4 round(v / 4), exactly.
double Mod4(double v) { return v - 4 * std::nearbyint(v * 0.25); }

// x = k pi/2 + r for finite |x| > kTrigLimit, k known modulo 4 only. |x| = M 2^s with an integer
// M < 2^53; x 2/pi modulo 4 needs the pieces of 2/pi from the first whose product with x is not a
// multiple of 4, eight of them (the rest adds less than 2^-100). Their exact products, reduced
// modulo 4, are summed with the sum's exact error kept apart.
Reduced ReduceHuge(double x) {
    int e;
    const double M = std::ldexp(std::frexp(std::fabs(x), &e), 53);
    const int s = e - 53;  // >= -2
    const int first = s >= 2 ? (s - 2) / 24 : 0;
    double sum = 0, error = 0;
    for (int i = first; i < first + 8; ++i) {
        const double h = M * kTwoOverPiChunks[i], l = rounding::ProductError(M, kTwoOverPiChunks[i], h);
        const int shift = s - 24 * (i + 1);
        for (double piece : {Mod4(std::ldexp(h, shift)), Mod4(std::ldexp(l, shift))}) {
            const double next = sum + piece;
            error += rounding::SumError(sum, piece, next);  // |error| < 2^-46, its rounding < 2^-94
            sum = Mod4(next);
        }
    }
    const double k = std::nearbyint(sum + error);
    const rinterval frac = (Pt(sum) - Pt(k)) + Pt(error) + rinterval{-0x1p-90, 0x1p-90};
    const rinterval r = frac * kHalfPi;
    return x < 0 ? Reduced{-static_cast<long long>(k), -r} : Reduced{static_cast<long long>(k), r};
}

Reduced ReduceHalfPi(double x) {
    if (std::fabs(x) > kTrigLimit) return ReduceHuge(x);
    if (std::fabs(x) <= 0.78) return {0, Pt(x)};
    // x * 2/pi is off by up to 0.12 near 2^50: k may need a step.
    double k = std::nearbyint(x * kTwoOverPi);
    rinterval r = MinusHalfPis(x, k);
    if (r.lo > 0.7854 || r.hi < -0.7854) {
        k += r.lo > 0 ? 1 : -1;
        r = MinusHalfPis(x, k);
    }
    return {static_cast<long long>(k), r};
}

// sin r and cos r for |r| <= 0.79 (else the whole range), by their alternating series to
// r^19 / 19! and r^18 / 18!.
bool InSeriesRange(const rinterval& r) { return r.lo >= -0.79 && r.hi <= 0.79; }
rinterval SinSmall(const rinterval& r) {
    if (!InSeriesRange(r)) return {-1, 1};  // not reached: |r| <= pi/4 + tiny
    const rinterval t = Sqr(r);
    return r * (Horner(SeriesOf<Kind::kSin>(), t) + rinterval{0, 1e-21});  // the rest: between 0 and t^10 / 21! < 1e-21
}
rinterval CosSmall(const rinterval& r) {
    if (!InSeriesRange(r)) return {-1, 1};
    const rinterval t = Sqr(r);
    return Horner(SeriesOf<Kind::kCos>(), t) + rinterval{0, 1e-20};  // the rest: between 0 and t^10 / 20! < 1e-20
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

bool Unbounded(const rinterval& a) { return !(std::isfinite(a.lo) && std::isfinite(a.hi)); }

// The integers m with m pi/2 possibly in [a.lo, a.hi]: [first, last] (none when first > last).
struct Crossings {
    long long first, last;
};
Crossings QuarterCrossings(const Reduced& lo, const Reduced& hi) {
    return {lo.k + (lo.r.lo > 0 ? 1 : 0), hi.k - (hi.r.hi < 0 ? 1 : 0)};
}

// The reduced endpoints of a finite a with consistent k (hi.k - lo.k the number of quarter
// periods between them), or false where that cannot be told (then any extremum may be inside).
// Beyond kTrigLimit the k are known modulo 4 only: the difference comes from the width.
bool ReduceEnds(const rinterval& a, Reduced& lo, Reduced& hi) {
    lo = ReduceHalfPi(a.lo);
    if (a.lo == a.hi) {
        hi = lo;
        return true;
    }
    hi = ReduceHalfPi(a.hi);
    if (std::fabs(a.lo) <= kTrigLimit && std::fabs(a.hi) <= kTrigLimit) return true;
    const rinterval width = Pt(a.hi) - Pt(a.lo);
    if (!(width.hi < 8)) return false;
    const rinterval quarters = (width - (hi.r - lo.r)) * kTwoOverPiEnclosed;  // an integer
    const double d = std::nearbyint(quarters.lo);
    if (!(quarters.lo > d - 0.5 && quarters.hi < d + 0.5) || ((lo.k + static_cast<long long>(d) - hi.k) & 3) != 0)
        return false;
    hi.k = lo.k + static_cast<long long>(d);
    return true;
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
    Reduced lo, hi;
    if (Unbounded(a) || !ReduceEnds(a, lo, hi)) return {-1, 1};
    lo.k += shift;
    hi.k += shift;
    rinterval v = a.lo == a.hi ? SinReduced(lo) : Hull(SinReduced(lo), SinReduced(hi));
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
    if (a.lo == a.hi) return ExpPoint(a.lo);
    return {a.lo == -kInf ? 0 : ExpPoint(a.lo).lo, a.hi == kInf ? kInf : ExpPoint(a.hi).hi};
}

rinterval Log(const rinterval& a) {
    if (IsEmpty(a) || a.hi <= 0) return Empty();
    if (a.lo == a.hi && a.lo != kInf) return LogPoint(a.lo);
    return {a.lo <= 0 ? -kInf : LogPoint(a.lo).lo, a.hi == kInf ? kInf : LogPoint(a.hi).hi};
}

rinterval Atan(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo == a.hi) return AtanPoint(a.lo);
    return {a.lo == -kInf ? -kHalfPi.hi : AtanPoint(a.lo).lo, a.hi == kInf ? kHalfPi.hi : AtanPoint(a.hi).hi};
}

rinterval Sin(const rinterval& a) { return SinShifted(a, 0); }
rinterval Cos(const rinterval& a) { return SinShifted(a, 1); }

bool TanPoleFree(const rinterval& a) {
    if (IsEmpty(a)) return true;
    Reduced lo, hi;
    if (Unbounded(a) || !ReduceEnds(a, lo, hi)) return false;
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
    return a.lo == a.hi ? tan(a.lo) : rinterval{tan(a.lo).lo, tan(a.hi).hi};
}

rinterval Pow(const rinterval& base, const rinterval& e) {
    const rinterval b = Intersect(base, rinterval{0, kInf});
    if (IsEmpty(b) || IsEmpty(e)) return Empty();
    if (b.hi == 0) return e.hi > 0 ? rinterval{0, 0} : Empty();
    return Exp(e * Log(b));
}
