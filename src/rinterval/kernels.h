#pragma once
// Enclosures of exp, log, atan, sin and cos at one double, at the cost of a few multiplications.
// Private to src/rinterval (elementary.cpp builds the interval functions on them).
//
// Each kernel reduces its argument exactly (or with an error bounded below), evaluates a
// truncated Taylor series in round-to-nearest, and returns [big + small - err, big + small + err]
// rounded outwards, where big is an exact double, small the rest and err a proven bound on
// every error: of the reduction, of the tables (kernel_tables.h, each pair within 2^-105 of its
// value), of the coefficients (each the nearest double), of the series' truncation and of every
// rounding in the evaluation. The bounds are derived in the comments, with u = 2^-53 the unit
// roundoff, from fl(a op b) = (a op b)(1 + d), |d| <= u, away from underflow (the kernels keep
// their operations out of it) and one fact about the polynomials, each c0 + z q with
// q = (c1 + z c2) + z^2 (c3 + z c4) + z^4 ((c5 + z c6) + z^2 c7) (Estrin's form, short latency):
//
//   (H) where |c_{k+1} z| <= s |c_k| for every k, q's relative error is at most
//       e_q = (4 + 8s/(1 - s)) u / (1 - s/(1 - s)) (c1 passes its own rounding and three sums,
//       z c2 one more product, and each later term at most 8 roundings, s^k times smaller);
//       then c0 + z q's is at most 2u + s (e_q + 2u) / (1 - s) (u less for an exact c0), up to
//       terms in u^2. For s <= 0.031: e_q < 4.4 u and the whole < 2.21 u.
//
// Each bound err is itself computed in round-to-nearest: its few roundings, relative u each,
// are inside the margins between the derived values and the constants the code uses.
//
// Only + - * / of doubles in round-to-nearest are used, with no contraction into fused
// operations (the library is compiled with -ffp-contract=off), and exact error terms
// (rounding::ProductError, rounding::SumError), which are the same value with or without a fused
// multiply-add: every target gives the same bits. mpfr-check tests every result against MPFR,
// at the boundaries of every reduction below.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "rinterval/kernel_tables.h"
#include "rinterval/rounding.h"

namespace kernels {

struct Enclosure {
    double lo, hi;
};

inline constexpr double kU = 0x1p-53;

// big + small +- err rounded outwards: small - err and small + err are rounded to nearest and then
// stepped one double outwards, so they bound the exact values; the sums are directed (the sign
// of a sum's exact error by Knuth's TwoSum; every value here is far below 2^1023, and a sum with
// a negative error is not 0).
[[gnu::always_inline]] inline Enclosure Around(double big, double small, double err) {
    const double down = rounding::StepDown(small - err), up = rounding::StepUp(small + err);
    const double lo = big + down, hi = big + up;
    const double lo_b = lo - big, hi_b = hi - big;
    const double lo_e = (big - (lo - lo_b)) + (down - lo_b), hi_e = (big - (hi - hi_b)) + (up - hi_b);
    return {rounding::PredFiniteIf(lo_e < 0, lo), rounding::SuccFiniteIf(hi_e > 0, hi)};
}

// The integer nearest to v (ties to even) for |v| < 2^51, by the classic shift through 1.5 * 2^52.
[[gnu::always_inline]] inline double NearestInteger(double v) { return (v + 0x1.8p52) - 0x1.8p52; }

// 2^e for -1022 <= e <= 1023.
[[gnu::always_inline]] inline double TwoTo(int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// v * 2^k rounded down, for any k the kernels give (the slow path at the edges of the range).
[[gnu::noinline]] inline double ScaleDown(double v, int k) {
    if (k > 1000) return rounding::MulDown(v * 0x1p600, std::ldexp(1.0, k - 600));
    if (k < -1000) return rounding::MulDown(v * 0x1p-600, std::ldexp(1.0, k + 600));
    return rounding::MulDown(v, std::ldexp(1.0, k));
}
inline double ScaleUp(double v, int k) { return -ScaleDown(-v, k); }

// ---- exp ----------------------------------------------------------------------------------
// x = k ln2/64 + r, k = 64 e + j, exp x = 2^e 2^(j/64) exp r with 2^(j/64) = T = Thi + Tlo.
// k: |x kExpInvL - k| <= 1/2 + 2e-11 (the roundings of the product and of 64/ln2, |x| <= 745.2), so
// |r| <= R = 0.005416. r = (x - k L1) - k L2: k L1 is exact (|k| <= 68800 < 2^17); x - k L1 is exact
// (Sterbenz's lemma for |k| >= 2, and for |k| = 1 both are multiples of 2^-60 with a difference
// below 2^-7). Its error, for k != 0: |k| |ln2/64 - L1 - L2| + u |k L2| + u |r| < 0.00543 u; exp
// multiplies it by at most T e^R < 2.02: 0.011 u. For k = 0, r = x exactly.
// q = r + r^2 (1/2 + r/6 + r^2/24 + r^3/120 + r^4/720) approximates expm1(r):
//   truncation  sum of r^n/n!, n >= 7, <= |r| R^6 / 5040 e^R < 0.046 u |r| < 0.047 u |q|
//   coefficients  u |r| R^2/6 < 1e-5 u |r|
//   evaluation  the inner polynomial P ~ 1/2 (exact) by (H) with s = 0.0019: 1.02 u; z = r^2: u; z P: 3.02 u
//               on |z P| <= 0.0027 |r|; the sum r + z P: u |q|. In all, |q^ - q| <= 1.06 u |q|.
// small = Tlo + Thi q: with Thi < 2, q's error 2.12 u |q|, the product's rounding 2 u |q^|, the sum's
// u |small| <= 2 u |q^| + u 2^-53; for k != 0 also the reduction (0.011 u), Tlo q left out (|Tlo| <=
// 2^-53: 0.0055 u) and the table (2^-104). Bound on everything, with |q| <= 1.001 |q^|:
//   6.13 u |q^| + [k != 0] 0.017 u < 2^-50 |q^| + [k != 0] 2^-57,
// Thi + small is then within [0.9946, 1.99): multiplying by 2^e is exact while the result is normal.
// ExpOver(x, xl, ex) encloses exp over [x + xl - ex, x + xl + ex], for |xl| <= 2^-53 |x| and
// ex <= 2^-50 |x| (the powers' arguments): r gains xl and one more rounding (a further 0.011 u,
// within the 2^-57) and exp's derivative, at most 2.02 before the scaling, carries ex: 2.03 ex.
// The range checks hold with the margins there are (709.79 - 709.7827 and 745.2 - 745.134 far above
// 2^-50 745).
inline Enclosure ExpOver(double x, double xl, double ex) {  // x finite
    if (x > 709.79) return {DBL_MAX, rounding::kInf};  // exp(709.79) > DBL_MAX
    if (x < -745.2) return {0, DBL_TRUE_MIN};           // exp(-745.2) < 2^-1074
    if (std::fabs(x) < 0x1p-60 && xl == 0 && ex == 0) {  // 1 + x within an ulp of 1
        if (x == 0) return {1, 1};
        return x > 0 ? Enclosure{1, 1 + 0x1p-52} : Enclosure{1 - 0x1p-53, 1};
    }
    const double kd = NearestInteger(x * kExpInvL);
    const double r = ((x - kd * kExpL1) - kd * kExpL2) + xl;
    const int k = static_cast<int>(kd), j = k & 63, e = (k - j) / 64;
    const double z = r * r;
    const double p = 0.5 + r * ((kExpC[0] + r * kExpC[1]) + z * (kExpC[2] + r * kExpC[3]));
    const double q = r + z * p;
    const Pair& t = kExp2[j];
    const double small = t.lo + t.hi * q;
    const double err = 0x1p-50 * std::fabs(q) + (k != 0 || xl != 0 ? 0x1p-57 : 0.0) + 2.03 * ex;
    const Enclosure m = Around(t.hi, small, err);
    if (e >= -1021 && e <= 1023) {
        const double s = TwoTo(e);
        return {m.lo * s, m.hi * s};
    }
    return {std::fmax(0.0, ScaleDown(m.lo, e)), ScaleUp(m.hi, e)};
}
inline Enclosure Exp(double x) { return ExpOver(x, 0, 0); }

// ---- log ----------------------------------------------------------------------------------
// x = 2^e m, m in [sqrt(1/2), sqrt(2)); i = round(128 (m - 1)) (exact: m - 1 is exact), so
// |m - c| <= 1/256 with c = 1 + i/128; inv = kLogInv[i], 24 bits, within 2^-24 of 1/c.
// log x = e ln2 + log(1/inv) + log1p(t), t = m inv - 1 = thi + pe exactly: pe = m inv - p by
// ProductError and thi = p - 1 (Sterbenz, p in [0.99, 1.01]); |t| <= T = 0.0054946 (over every i);
// for i = 0, inv = 1 and t = m - 1 exactly.
// B = e kLn2Hi + hi(log(1/inv)) is exact (both multiples of 2^-42, |e| <= 1075, |B| < 2^10);
// B + thi = big + be by SumError, exactly.
// log1p(thi + pe) = thi + pe (1 - thi) + tail(thi) + O(pe t^2), tail = thi^2 (-1/2 + thi/3 - ... - thi^6/8):
//   truncation   |t|^9 / 9 / (1 - T) <= 8.4e-4 u |t|
//   tail         by (H) with s = 0.0048 and -1/2 exact: 1.03 u, z: u, z Q: 3.03 u on |tail| <= 0.00276 |t|:
//                0.0084 u |t|
//   sums         three roundings of at most 0.0028 |t| + |be| + 2^-52 + 6e-11 (e kLn2Lo): 0.0084 u |t| + 1e-26
//   absolute     |pe| t^2 <= 2^-53 3.1e-5, e (ln2 - kLn2Hi - kLn2Lo) and the roundings of e kLn2Lo,
//                log(1/inv)'s lo and pe (1 - thi), and the sums' part: < 3.5e-21 < 2^-66 (only where
//                e != 0 or i != 0; for e = i = 0, t = thi, pe = be = 0 and B = 0)
// Bound: 0.018 u |t| + [e != 0 or i != 0] 3.5e-21 < 2^-58 |thi| + [e != 0 or i != 0] 2^-66
// (|t| <= |thi| + 2^-53, and pe = 0 where i = 0).
struct Parts {  // the value is within err of big + small
    double big, small, err;
};
inline Parts LogParts(double x) {  // x finite, > 0
    if (x == 1) return {0, 0, 0};
    int e = 0;
    if (x < DBL_MIN) {
        x *= 0x1p54;
        e = -54;
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    e += static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    if (m >= 0x1.6a09e667f3bcdp0) {  // the double above sqrt(2)
        m *= 0.5;
        e += 1;
    }
    const int i = static_cast<int>(NearestInteger((m - 1) * 128));
    double thi = m - 1, pe = 0;
    if (i != 0) {
        const double inv = kLogInv[i + 37], p = m * inv;
        pe = rounding::ProductError(m, inv, p);
        thi = p - 1;
    }
    const Pair& l = kLogOfInv[i + 37];
    const double b = e * kLn2Hi + l.hi;
    const double big = b + thi, be = rounding::SumError(b, thi, big);
    const double z = thi * thi;
    const double z2 = z * z;
    const double tail =
        z * (-0.5 + thi * ((kLogC[0] + thi * kLogC[1]) + z * (kLogC[2] + thi * kLogC[3]) + z2 * (kLogC[4] + thi * kLogC[5])));
    const double small = (be + (pe * (1 - thi) + tail)) + (e * kLn2Lo + l.lo);
    const double err = 0x1p-58 * std::fabs(thi) + (e != 0 || i != 0 ? 0x1p-66 : 0.0);
    return {big, small, err};
}
inline Enclosure Log(double x) {
    const Parts l = LogParts(x);
    return x == 1 ? Enclosure{0, 0} : Around(l.big, l.small, l.err);
}

// ---- real powers --------------------------------------------------------------------------
// b^e = exp(e log b) with log b = big + small within err (LogParts; |err| < 2^-57 |log b|, as
// its bound shows: 2^-58 |t| with |t| < 1.01 |log b| where e = i = 0, and |log b| >= 2^-8
// elsewhere). e big = ph + pe exactly (ProductError: e and big are in [2^-500, 2^501)), and
// e small is rounded: the argument is yh + yl (Fast2Sum of ph and pe + e small, |yl| <= 2^-53 |yh|)
// within |e| err + 2^-52 (|pe| + |e small|) (the two roundings), taken 2^-50 larger for the
// roundings of this bound itself. False where e or big is outside that range.
inline bool PowOf(double b, double e, Enclosure& out) {  // b > 0 and e finite
    if (e == 0 || b == 1) {
        out = {1, 1};
        return true;
    }
    const Parts l = LogParts(b);
    if (!rounding::Safe(e) || !rounding::Safe(l.big)) return false;
    const double ph = e * l.big, pe = rounding::ProductError(e, l.big, ph), es = e * l.small;
    const double yl = pe + es, yh = ph + yl;
    const double ex = (std::fabs(e) * l.err + 0x1p-51 * (std::fabs(pe) + std::fabs(es))) * (1 + 0x1p-50);
    out = ExpOver(yh, yl - (yh - ph), ex);
    return true;
}

// ---- atan ---------------------------------------------------------------------------------
// For a = |x| <= 1, u = a; for 1 < a <= 2^60, atan a = pi/2 - atan u, u = 1/a = uhi + ulo: uhi the
// rounded quotient, ulo = (1 - uhi a) uhi with 1 - uhi a exact (the remainder of a rounded
// quotient, by ProductError), so u is within 2 u^2 |u| of 1/a.
// j = round(64 uhi); j <= 3 is taken as 0. Then atan u = atan(j/64) + atan t:
//   j = 0      t = u = thi + tlo exactly, |t| <= 3.5/64 = 0.0547;
//   j >= 4     t = ((uhi - c) + ulo) / (1 + uhi c), c = j/64, uhi - c exact (Sterbenz), |t| <= 1/128;
//              its relative error: the sum u, the denominator 2 u (with ulo c <= u/2 left out), the
//              quotient u: t^ = t (1 + d), |d| <= 4.01 u. Since atan(c) >= atan(1/16), |t| / atan u < 0.143.
// atan(thi + tlo) = thi + tlo (1 - thi^2) + tail(thi), tail = thi^3 (-1/3 + thi^2/5 - ... - thi^14/15):
//   truncation   |t|^17/17 < 4e-6 u |t|; tlo's term: |tlo| t^4 < 1e-5 u |t|
//   tail         by (H) with s = 0.0026: 2.02 u; z, z P, t z P: 5.02 u on |tail| <= 0.001 |t|: 0.0051 u |t|;
//                for j >= 4, also the tail at t^ rather than t: t^2 4.01 u |t| < 2.5e-4 u |t|
//   sums         roundings of at most 0.0011 |t| + |be| + |lo|: 0.0034 u |t| + 2^-104
// The table pair (2^-105 relative), be (exact) and 1/a (2 u^2) add < 2^-101.
// Bound: j = 0 (t exact): 0.0086 u |t| < 2^-59 |thi|; j >= 4: t^'s 4.01 u |t| and 0.009 u |t|, < 4.03 u
// |t| < 0x1.1p-51 |thi|; both + 2^-100.
inline Enclosure Atan(double x) {  // x finite
    const double a = std::fabs(x);
    Enclosure r;
    if (a < 0x1p-27) {  // a - a^3/3 < atan a < a, within an ulp
        if (a == 0) return {x, x};
        r = {rounding::PredFinite(a), a};
    } else if (a > 0x1p60) {  // pi/2 - 2^-60 < atan a < pi/2: the two doubles around pi/2
        r = {0x1.921fb54442d18p0, 0x1.921fb54442d19p0};
    } else {
        double uhi = a, ulo = 0;
        const bool inverted = a > 1;
        if (inverted) {
            uhi = 1 / a;
            const double p = uhi * a;
            ulo = ((1 - p) - rounding::ProductError(uhi, a, p)) * uhi;
        }
        int j = static_cast<int>(NearestInteger(uhi * 64));
        double thi = uhi, tlo = ulo;
        if (j <= 3) {
            j = 0;
        } else {
            const double c = j * (1.0 / 64);
            thi = ((uhi - c) + ulo) / (1 + uhi * c);
            tlo = 0;
        }
        const double z = thi * thi;
        const double z2 = z * z, z4 = z2 * z2;
        const double q = (kAtanC[1] + z * kAtanC[2]) + z2 * (kAtanC[3] + z * kAtanC[4]) + z4 * (kAtanC[5] + z * kAtanC[6]);
        const double tail = thi * (z * (kAtanC[0] + z * q));
        const double rest = tlo * (1 - z) + tail;
        const double err = (j == 0 ? 0x1p-59 : 0x1.1p-51) * std::fabs(thi) + 0x1p-100;
        if (!inverted) {
            const Pair& c = kAtanOf[j];
            const double big = c.hi + thi, be = rounding::SumError(c.hi, thi, big);
            r = Around(big, (c.lo + be) + rest, err);
        } else {
            const Pair& c = kHalfPiMinusAtanOf[j];
            const double big = c.hi - thi, be = rounding::SumError(c.hi, -thi, big);
            r = Around(big, (c.lo + be) - rest, err);
        }
    }
    return x < 0 ? Enclosure{-r.hi, -r.lo} : r;
}

// ---- sin, cos -----------------------------------------------------------------------------
// x = k pi/2 + r for |x| <= kFastTrigLimit (|k| <= 2^20): k = round(x 2/pi); x - k P1 is exact (k P1
// is, and Sterbenz's lemma: |x| > pi/4 > P1/2), k P2 is exact, their difference is kept with its
// exact error, and k P3 is rounded. r = hi + lo (normalised, |lo| <= u |hi|) within
//   |k| |pi/2 - P1 - P2 - P3| + u |k P3| + u |lo| < 1.1e-31 + 2.4e-31 + 2.5e-31 < 6e-31,
// |r| <= (1/2 + 2^-32) pi/2 < 0.7854; the kernels below hold for |r| <= R = kTrigR (R^2 < 0.6169).
// Where |hi| < 2^-40 (x within 2^-40 of a multiple of pi/2, k != 0) this is left to the careful
// reduction, so that the reduction's error is below 6e-31 / 2^-40 < 2^-60 of |r|, as the kernels
// need (the careful reduction gives its pairs under the same condition). For |x| <= RN(pi/4),
// k = 0 and r = x exactly.
inline constexpr double kFastTrigLimit = 1.6e6;
inline constexpr double kTrigR = 0.78542;

struct Reduction {
    long long k;
    double hi, lo;
};

// False where the careful reduction must be used.
inline bool ReduceFast(double x, Reduction& out) {
    const double a = std::fabs(x);
    if (a <= 0x1.921fb54442d18p-1) {  // the double below pi/4
        out = {0, x, 0};
        return true;
    }
    if (!(a <= kFastTrigLimit)) return false;
    const double kd = NearestInteger(x * kTwoOverPi);
    const double r1 = x - kd * kHalfPi1, p2 = kd * kHalfPi2;
    const double r2 = r1 - p2, e2 = rounding::SumError(r1, -p2, r2);
    const double lo = e2 - kd * kHalfPi3;
    const double hi = r2 + lo;
    if (!(std::fabs(hi) >= 0x1p-40)) return false;
    out = {static_cast<long long>(kd), hi, lo - (hi - r2)};  // |lo| <= 2^-48 < |r2|: Fast2Sum
    return true;
}

// sin(hi + lo), |hi| <= R: hi + [lo (1 - hi^2/2) + hi z S(z)], z = hi^2, S = -1/6 + z/120 - ... + z^7/17!.
//   truncation   |hi| z^9/19! < 0.001 u |hi|
//   z S          by (H) with s = 0.031: 2.21 u; z: u; z S: 4.21 u; hi z S: 5.21 u on |hi z S| <= 0.103 |hi|: 0.537 u |hi|
//   lo           cos(hi) against 1 - z/2: |lo| z^2/24 <= 0.016 u |hi|; lo^2 and the roundings: u^2
//   sum          u |small| <= 0.103 u |hi|
//   reduction    < 2^-60 |hi| < 0.0087 u |hi|
// Bound: 0.67 u |hi| < u |hi| (no underflow: |hi| >= 2^-40). For |hi| < 2^-40, where k = 0 and
// r = hi exactly, hi - hi^3/6 < sin hi < hi within an ulp.
inline Enclosure SinKernel(double hi, double lo) {
    if (std::fabs(hi) < 0x1p-40) {
        if (hi == 0) return {hi, hi};
        return hi > 0 ? Enclosure{rounding::PredFinite(hi), hi} : Enclosure{hi, rounding::SuccFinite(hi)};
    }
    const double z = hi * hi, z2 = z * z, z4 = z2 * z2;
    const double q = (kSinC[1] + z * kSinC[2]) + z2 * (kSinC[3] + z * kSinC[4]) + z4 * ((kSinC[5] + z * kSinC[6]) + z2 * kSinC[7]);
    const double s = kSinC[0] + z * q;
    const double small = lo * (1 - 0.5 * z) + hi * (z * s);
    return Around(hi, small, kU * std::fabs(hi));
}

// cos(hi + lo), |hi| <= R: z = hi^2 = zhi + zlo exactly; 1 - zhi/2 = big + be exactly;
// cos = big + [be - zlo/2 - lo hi + zhi^2 C(zhi)], C = 1/24 - z/720 + ... + z^6/16!:
//   truncation   z^9/18! < 0.0182 u
//   zhi^2 C      by (H) with s = 0.021: 2.14 u; zhi^2: 3 u; product: 6.14 u on |z^2 C| <= 0.0159: 0.098 u
//   zlo in C     |zlo| 2 z / 24 <= 0.032 u
//   lo           sin(hi) against hi: |lo| |hi|^3/6 <= 0.0635 u; lo^2 and lo hi's rounding: u^2
//   sums         three roundings of at most 0.016: 0.048 u
//   reduction    < 2^-60 |hi| < 0.0087 u (cos' = -sin)
// Bound: 0.27 u < 2^-54 (absolute; cos >= 0.7). For |r| < 2^-27 + 2^-60, 1 - 2^-55 < cos r <= 1.
inline Enclosure CosKernel(double hi, double lo) {
    if (std::fabs(hi) < 0x1p-27) return hi == 0 ? Enclosure{1, 1} : Enclosure{1 - 0x1p-53, 1};
    const double zhi = hi * hi, zlo = rounding::ProductError(hi, hi, zhi);
    const double h = 0.5 * zhi, big = 1 - h, be = rounding::SumError(1, -h, big);
    const double z2 = zhi * zhi, z4 = z2 * z2;
    const double q = (kCosC[1] + zhi * kCosC[2]) + z2 * (kCosC[3] + zhi * kCosC[4]) + z4 * (kCosC[5] + zhi * kCosC[6]);
    const double c = kCosC[0] + zhi * q;
    const double small = ((be - 0.5 * zlo) - lo * hi) + z2 * c;
    return Around(big, small, 0x1p-54);
}

}  // namespace kernels
