#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "rinterval/kernels.h"
#include "rinterval/rinterval.h"
#include "rinterval/rounding.h"

using rounding::kInf;

namespace {

constexpr rinterval kPi{0x1.921fb54442d18p+1, 0x1.921fb54442d19p+1};
constexpr rinterval kHalfPi{0x1.921fb54442d18p+0, 0x1.921fb54442d19p+0};
constexpr rinterval kE{0x1.5bf0a8b145769p+1, 0x1.5bf0a8b14576ap+1};
// pi / 2 = kHalfPi1 + kHalfPi2 + kHalfPi3.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0, kHalfPi2 = 0x1.1a62633145c07p-54;
constexpr rinterval kHalfPi3{-0x1.f1976b7ed8fbcp-110, -0x1.f1976b7ed8fbbp-110};
constexpr double kTwoOverPiNearest = 0x1.45f306dc9c883p-1;
constexpr rinterval kTwoOverPiEnclosed{0x1.45f306dc9c882p-1, 0x1.45f306dc9c883p-1};
// Beyond this the reduction by pi / 2 takes 2/pi to 1248 bits, in 24-bit pieces:
// 2/pi = sum of kTwoOverPiChunks[i] 2^(-24 (i + 1)).
constexpr double kTrigLimit = 0x1p50;
constexpr double kTwoOverPiChunks[52] = {
    10680707, 7228996,  1387004,  2578385,  16069853, 12639074, 9804092,  4427841,
    16666979, 11263675, 12935607, 2387514,  4345298,  14681673, 3074569,  13734428,
    16653803, 1880361,  10960616, 8533493,  3062596,  8710556,  7349940,  6258241,
    3772886,  3769171,  3798172,  8675211,  12450088, 3874808,  9961438,  366607,
    15675153, 9132554,  7151469,  3571407,  2607881,  12013382, 4155038,  6285869,
    7677882,  13102053, 15825725, 473591,   9065106,  15363067, 6271263,  9264392,
    5636912,  4652155,  7056368,  13614112};

rinterval Pt(double v) { return {v, v}; }

// x = k pi/2 + r with |r| <= pi/4 (a little more where k is rounded), for |x| <= kTrigLimit.
// Where the fast reduction holds (kernels::ReduceFast), r is fast.hi + fast.lo and the interval r
// only carries its sign: [fast.hi, fast.hi].
struct Reduced {
    long long k;
    rinterval r;
    bool fast = false;
    kernels::Reduction exact{};
};

// x - k pi/2, with k pi/2 as four exact parts and a last interval one.
rinterval MinusHalfPis(double x, double k) {
    const double h1 = k * kHalfPi1, l1 = rounding::ProductError(k, kHalfPi1, h1);
    const double h2 = k * kHalfPi2, l2 = rounding::ProductError(k, kHalfPi2, h2);
    return Pt(x) - Pt(h1) - Pt(l1) - Pt(h2) - Pt(l2) - Pt(k) * kHalfPi3;
}

// hi + lo normalised (|hi| >= |lo| before): Fast2Sum.
kernels::Reduction Normalised(long long k, double hi, double lo) {
    const double s = hi + lo;
    return {k, s, lo - (s - hi)};
}

// The same difference as a pair hi + lo for the kernels, for kernels::kFastTrigLimit < |x| <=
// kTrigLimit: x - h1 is exact (Sterbenz), the next two sums keep their exact errors, and the
// rest (l2, k kHalfPi3.lo, three roundings below 2^-52 each) is within |k| 2^-162 + 2^-103 < 2^-102:
// below 2^-60 |r| where |hi| >= 2^-40, as the kernels need. False elsewhere.
bool MinusHalfPisPair(double x, double k, kernels::Reduction& out) {
    const double h1 = k * kHalfPi1, l1 = rounding::ProductError(k, kHalfPi1, h1);
    const double h2 = k * kHalfPi2, l2 = rounding::ProductError(k, kHalfPi2, h2);
    const double a = x - h1;
    const double s1 = a - l1, e1 = rounding::SumError(a, -l1, s1);
    const double s2 = s1 - h2, e2 = rounding::SumError(s1, -h2, s2);
    if (!(std::fabs(s2) >= 0x1p-39)) return false;
    out = Normalised(static_cast<long long>(k), s2, ((e1 + e2) - l2) - k * kHalfPi3.lo);
    return std::fabs(out.hi) >= 0x1p-40;
}

// v - 4 round(v / 4), exactly.
double Mod4(double v) { return v - 4 * std::nearbyint(v * 0.25); }

// x = k pi/2 + r for finite |x| > kTrigLimit, k known modulo 4 only. |x| = M 2^s with an integer
// M < 2^53; x 2/pi modulo 4 needs the pieces of 2/pi from the first whose product with x is not a
// multiple of 4, ten of them (the rest adds less than 2^53 2^(s - 24 first) 2^-240 <= 2^-162). Their
// exact products, reduced modulo 4, are summed with the sum's exact errors kept apart as a pair
// ehi + elo (each error below 2^-51, so |ehi| < 2^-46.6; elo's own roundings add < 2^-145).
// frac = (sum - k) + ehi + elo is then within 2^-143 of x 2/pi - k (modulo 4): r = frac pi/2 keeps
// its relative precision even at the doubles nearest a multiple of pi/2 (about 2^-61 away).
Reduced ReduceHuge(double x) {
    int e;
    const double M = std::ldexp(std::frexp(std::fabs(x), &e), 53);
    const int s = e - 53;  // >= -2
    const int first = s >= 2 ? (s - 2) / 24 : 0;  // <= 40
    double sum = 0, ehi = 0, elo = 0;
    for (int i = first; i < first + 10; ++i) {
        const double h = M * kTwoOverPiChunks[i], l = rounding::ProductError(M, kTwoOverPiChunks[i], h);
        const int shift = s - 24 * (i + 1);
        for (double piece : {Mod4(std::ldexp(h, shift)), Mod4(std::ldexp(l, shift))}) {
            const double next = sum + piece, error = rounding::SumError(sum, piece, next);
            const double t = ehi + error;
            elo += rounding::SumError(ehi, error, t);
            ehi = t;
            sum = Mod4(next);
        }
    }
    const double k = std::nearbyint(sum + ehi);
    const rinterval frac = (Pt(sum) - Pt(k)) + Pt(ehi) + Pt(elo) + rinterval{-0x1p-142, 0x1p-142};
    const rinterval r = frac * kHalfPi;
    // For the kernels: frac as fhi + flo (sum - k is exact) times pi/2 as kHalfPi1 + kHalfPi2, a
    // pair within |r| 2^-104 + 2^-142: below 2^-60 |r| where |hi| >= 2^-80.
    const double f0 = sum - k, fhi = f0 + ehi, flo = rounding::SumError(f0, ehi, fhi) + elo;
    const double rhi = fhi * kHalfPi1;
    const double rlo = rounding::ProductError(fhi, kHalfPi1, rhi) + (fhi * kHalfPi2 + flo * kHalfPi1);
    const kernels::Reduction pair = Normalised(static_cast<long long>(k), rhi, rlo);
    Reduced out{pair.k, r, std::fabs(pair.hi) >= 0x1p-80, pair};
    if (x < 0) out = {-out.k, -out.r, out.fast, {-pair.k, -pair.hi, -pair.lo}};
    return out;
}

Reduced ReduceHalfPi(double x) {
    kernels::Reduction fast;
    if (kernels::ReduceFast(x, fast)) return {fast.k, Pt(fast.hi), true, fast};
    if (std::fabs(x) > kTrigLimit) return ReduceHuge(x);
    // x * 2/pi is off by up to 0.12 near 2^50: k may need a step.
    double k = std::nearbyint(x * kTwoOverPiNearest);
    rinterval r = MinusHalfPis(x, k);
    if (r.lo > 0.7854 || r.hi < -0.7854) {
        k += r.lo > 0 ? 1 : -1;
        r = MinusHalfPis(x, k);
    }
    Reduced out{static_cast<long long>(k), r};
    out.fast = MinusHalfPisPair(x, k, out.exact);
    return out;
}

// sin r and cos r over an interval r of the careful reduction, |r| <= kernels::kTrigR (else
// the whole range: not reached), from the kernels at its endpoints: sin increases there, and cos
// increases up to 0 and decreases after.
bool InKernelRange(const rinterval& r) { return r.lo >= -kernels::kTrigR && r.hi <= kernels::kTrigR; }
rinterval SinSmall(const rinterval& r) {
    if (!InKernelRange(r)) return {-1, 1};
    return {kernels::SinKernel(r.lo, 0).lo, kernels::SinKernel(r.hi, 0).hi};
}
rinterval CosSmall(const rinterval& r) {
    if (!InKernelRange(r)) return {-1, 1};
    if (r.lo >= 0) return {kernels::CosKernel(r.hi, 0).lo, kernels::CosKernel(r.lo, 0).hi};
    if (r.hi <= 0) return {kernels::CosKernel(r.lo, 0).lo, kernels::CosKernel(r.hi, 0).hi};
    return {std::fmin(kernels::CosKernel(r.lo, 0).lo, kernels::CosKernel(r.hi, 0).lo), 1};
}

rinterval Clamp1(const rinterval& v) { return Intersect(v, rinterval{-1, 1}); }

rinterval FromKernel(const kernels::Enclosure& e) { return {e.lo, e.hi}; }

// sin r and cos r for a reduced argument, by the kernels where the fast reduction holds.
rinterval SinOf(const Reduced& x) {
    return x.fast ? FromKernel(kernels::SinKernel(x.exact.hi, x.exact.lo)) : SinSmall(x.r);
}
rinterval CosOf(const Reduced& x) {
    return x.fast ? FromKernel(kernels::CosKernel(x.exact.hi, x.exact.lo)) : CosSmall(x.r);
}

// sin or cos at x = k pi/2 + r.
rinterval SinReduced(const Reduced& x) {
    switch (x.k & 3) {
        case 0: return Clamp1(SinOf(x));
        case 1: return Clamp1(CosOf(x));
        case 2: return Clamp1(-SinOf(x));
        default: return Clamp1(-CosOf(x));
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

// The functions below stay out of line: with link-time optimisation, inlined into a caller
// compiled with contraction for a processor with a fused multiply-add, the kernels' products and
// sums would be fused there, and their bits would change (still enclosures, but not the same).
#define RINTERVAL_OUT_OF_LINE [[gnu::noinline]]

rinterval Pi() { return kPi; }
rinterval E() { return kE; }

// The monotone functions: each bound from the kernel at its endpoint.
RINTERVAL_OUT_OF_LINE rinterval Exp(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo == a.hi) return FromKernel(kernels::Exp(a.lo));
    return {a.lo == -kInf ? 0 : kernels::Exp(a.lo).lo, a.hi == kInf ? kInf : kernels::Exp(a.hi).hi};
}

RINTERVAL_OUT_OF_LINE rinterval Log(const rinterval& a) {
    if (IsEmpty(a) || a.hi <= 0) return Empty();
    if (a.lo == a.hi && a.lo != kInf) return FromKernel(kernels::Log(a.lo));
    return {a.lo <= 0 ? -kInf : kernels::Log(a.lo).lo, a.hi == kInf ? kInf : kernels::Log(a.hi).hi};
}

RINTERVAL_OUT_OF_LINE rinterval Atan(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo == a.hi) return FromKernel(kernels::Atan(a.lo));
    return {a.lo == -kInf ? -kHalfPi.hi : kernels::Atan(a.lo).lo, a.hi == kInf ? kHalfPi.hi : kernels::Atan(a.hi).hi};
}

RINTERVAL_OUT_OF_LINE rinterval Sin(const rinterval& a) { return SinShifted(a, 0); }
RINTERVAL_OUT_OF_LINE rinterval Cos(const rinterval& a) { return SinShifted(a, 1); }

namespace {

// Whether a finite, non-empty a surely holds no pole of tan, with its reduced endpoints.
bool PoleFree(const rinterval& a, Reduced& lo, Reduced& hi) {
    if (Unbounded(a) || !ReduceEnds(a, lo, hi)) return false;
    const Crossings c = QuarterCrossings(lo, hi);
    return c.first > c.last || (c.first == c.last && (c.first & 1) == 0);
}

// tan at x = k pi/2 + r: sin r / cos r, or -cos r / sin r for odd k.
rinterval TanReduced(const Reduced& x) { return (x.k & 1) == 0 ? SinOf(x) / CosOf(x) : -CosOf(x) / SinOf(x); }

}  // namespace

RINTERVAL_OUT_OF_LINE bool TanPoleFree(const rinterval& a) {
    if (IsEmpty(a)) return true;
    Reduced lo, hi;
    return PoleFree(a, lo, hi);
}

RINTERVAL_OUT_OF_LINE rinterval Tan(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    Reduced lo, hi;
    if (!PoleFree(a, lo, hi)) return Entire();
    return a.lo == a.hi ? TanReduced(lo) : rinterval{TanReduced(lo).lo, TanReduced(hi).hi};
}

namespace {

// b^e over a box of positive finite bases and finite exponents from the kernel at its corners:
// e log b is bilinear, so its least and greatest values are at corners, one known from the
// signs of log b (b against 1) and e, or one of two where log b takes both signs. False where the
// kernel cannot take a corner.
bool PowCorners(const rinterval& b, const rinterval& e, rinterval& out) {
    struct Corner {
        double b, e;
    };
    Corner lower[2], upper[2];
    int n = 1;
    if (b.lo >= 1) {
        lower[0] = {e.lo >= 0 ? b.lo : b.hi, e.lo};
        upper[0] = {e.hi >= 0 ? b.hi : b.lo, e.hi};
    } else if (b.hi <= 1) {
        lower[0] = {e.hi >= 0 ? b.lo : b.hi, e.hi};
        upper[0] = {e.lo >= 0 ? b.hi : b.lo, e.lo};
    } else {
        n = 2;
        lower[0] = {b.lo, e.hi}, lower[1] = {b.hi, e.lo};
        upper[0] = {b.lo, e.lo}, upper[1] = {b.hi, e.hi};
    }
    out = {kInf, -kInf};
    for (int i = 0; i < n; ++i) {
        kernels::Enclosure lo, hi;
        if (!kernels::PowOf(lower[i].b, lower[i].e, lo)) return false;
        if (upper[i].b == lower[i].b && upper[i].e == lower[i].e) hi = lo;
        else if (!kernels::PowOf(upper[i].b, upper[i].e, hi)) return false;
        out = {std::fmin(out.lo, lo.lo), std::fmax(out.hi, hi.hi)};
    }
    return true;
}

}  // namespace

RINTERVAL_OUT_OF_LINE rinterval Pow(const rinterval& base, const rinterval& e) {
    const rinterval b = Intersect(base, rinterval{0, kInf});
    if (IsEmpty(b) || IsEmpty(e)) return Empty();
    if (b.hi == 0) return e.hi > 0 ? rinterval{0, 0} : Empty();
    rinterval corners;
    if (b.lo > 0 && b.hi < kInf && std::isfinite(e.lo) && std::isfinite(e.hi) && PowCorners(b, e, corners))
        return corners;
    return Exp(e * Log(b));
}
