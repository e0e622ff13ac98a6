#pragma once
// Directed rounding of one operation without a rounding mode: the nearest result, the sign of
// its exact error, and one ulp outwards when the error points that way. For src/rinterval
// (rinterval.h's inline + and - use it) only.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace rounding {

inline constexpr double kInf = INFINITY;

// The next double above / below x (x not NaN); +inf and -inf stay.
inline double StepUp(double x) {
    if (x == kInf) return x;
    if (x == 0) return DBL_TRUE_MIN;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return std::bit_cast<double>(x > 0 ? bits + 1 : bits - 1);
}
inline double StepDown(double x) { return -StepUp(-x); }

// Whether the whole build targets a fused multiply-add.
#ifdef __FMA__
inline constexpr bool kBuildFma = true;
#else
inline constexpr bool kBuildFma = false;
#endif

// The exact error of p = fl(a * b), a * b - p, for arguments where it is representable
// (no overflow, and the product's lowest bit above the subnormal grid). kFma: by one fused
// multiply-add, for code compiled for a processor that has it (elsewhere the library's
// fma, exact but slow); otherwise by splitting the factors. Both give the same value. With
// kFma the quotient's and the square root's error signs below come from their remainders,
// a - q b and a - q^2, which are doubles in the same ranges and so exact.
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double ProductError(double a, double b, double p) {
    if constexpr (kFma) {
        return __builtin_fma(a, b, -p);
    } else {
        constexpr double kSplit = 134217729.0;  // 2^27 + 1
        const double ca = kSplit * a, cb = kSplit * b;
        const double ah = ca - (ca - a), al = a - ah;
        const double bh = cb - (cb - b), bl = b - bh;
        return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    }
}

// The exact error of s = fl(a + b), a + b - s; s finite. The larger operand goes first, so no
// intermediate overflows.
inline double SumError(double a, double b, double s) {
    return std::fabs(a) >= std::fabs(b) ? b - (s - a) : a - (s - b);
}

inline int Sign(double x) { return (x > 0) - (x < 0); }

// The sign of x + y + z, exactly (no overflow in the partial sums): the largest component of
// the sum as a nonoverlapping expansion.
inline int SignOfSum(double x, double y, double z) {
    const double s1 = y + x, e1 = SumError(y, x, s1);
    const double q1 = z + e1, g1 = SumError(z, e1, q1);
    const double q2 = q1 + s1, g2 = SumError(q1, s1, q2);
    if (q2 != 0) return Sign(q2);
    if (g2 != 0) return Sign(g2);
    return Sign(g1);
}

// Magnitudes inside which the fast paths' error terms are exact: [2^-500, 2^501), read from the
// exponent bits (zero, subnormals, infinities and NaN are outside).
inline bool Safe(double x) {
    const std::uint64_t e = (std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
    return e - (1023 - 500) <= 1000;
}

// The sign of a + b - fl(a + b); a, b finite and the sum finite.
inline int SumErrorSign(double a, double b, double s) { return Sign(SumError(a, b, s)); }

// The sign of a * b - p where p = fl(a * b) is finite and a, b are finite and nonzero. The
// scaled forms below serve the arguments outside the fast path's range; kept out of line, so
// that the fast path inlines.
[[gnu::noinline]] inline int ProductErrorSignScaled(double a, double b, double p) {
    int ea, eb;
    const double ma = std::frexp(a, &ea), mb = std::frexp(b, &eb);
    const double m = ma * mb, me = ProductError(ma, mb, m);  // a * b = (m + me) * 2^(ea + eb)
    if (p == 0) return Sign(m);
    return SignOfSum(m, me, -std::ldexp(p, -(ea + eb)));  // exact: within a factor 2 of m
}

// The sign of a / b - q where q = fl(a / b) is finite and a, b are finite and nonzero.
[[gnu::noinline]] inline int QuotientErrorSignScaled(double a, double b, double q) {
    int ea, eb;
    const double ma = std::frexp(a, &ea), mb = std::frexp(b, &eb);  // a / b = ma / mb * 2^(ea - eb)
    if (q == 0) return Sign(ma) * Sign(mb);
    const double qs = std::ldexp(q, eb - ea);  // exact: within a factor 2 of ma / mb
    const double p = qs * mb;
    return SignOfSum(ma, -p, -ProductError(qs, mb, p)) * Sign(mb);
}
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline int QuotientErrorSign(double a, double b, double q) {
    if (Safe(a) && Safe(b) && Safe(q)) {
        if constexpr (kFma) return Sign(__builtin_fma(-q, b, a)) * Sign(b);  // a - q b, exact
        const double p = q * b;
        return SignOfSum(a, -p, -ProductError<kFma>(q, b, p)) * Sign(b);
    }
    return QuotientErrorSignScaled(a, b, q);
}

// The sign of sqrt(a) - q where q = fl(sqrt(a)), a finite and positive.
[[gnu::noinline]] inline int SqrtErrorSignScaled(double a, double q) {
    int e;
    double m = std::frexp(a, &e);
    if (e % 2 != 0) {
        m *= 2;
        e -= 1;
    }
    const double qs = std::ldexp(q, -e / 2), p = qs * qs;
    return SignOfSum(m, -p, -ProductError(qs, qs, p));
}
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline int SqrtErrorSign(double a, double q) {
    if (Safe(a)) [[likely]] {
        if constexpr (kFma) return Sign(__builtin_fma(-q, q, a));  // a - q^2, exact
        const double p = q * q;
        return SignOfSum(a, -p, -ProductError<kFma>(q, q, p));
    }
    return SqrtErrorSignScaled(a, q);
}

// The next double below / above a finite nonzero x.
inline double PredFinite(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return std::bit_cast<double>(x > 0 ? bits - 1 : bits + 1);
}
inline double SuccFinite(double x) { return -PredFinite(-x); }
// x, or PredFinite(x) / SuccFinite(x) where `step` (then x is finite and nonzero), without a
// branch: the rounding error's sign, which decides, goes either way as often, and a branch on
// it would be mispredicted half the time.
[[gnu::always_inline]] inline double PredFiniteIf(bool step, double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t towardsMinusInf = (bits >> 63) * 2 - 1;  // -1 for x > 0, +1 for x < 0
    return std::bit_cast<double>(bits + (towardsMinusInf & (std::uint64_t{0} - step)));
}
[[gnu::always_inline]] inline double SuccFiniteIf(bool step, double x) { return -PredFiniteIf(step, -x); }

// Below 2^1023 in magnitude (finite): Knuth's branch-free error of a sum cannot overflow.
inline bool BelowHalfMax(double x) { return ((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff) < 0x7fe; }

// a + b rounded down / up. Neither is NaN, and they are not opposite infinities. The sums
// near overflow, of infinities and of tiny values are kept out of line, so that the fast path
// (Knuth's branch-free error) inlines.
[[gnu::noinline]] inline double AddDownSpecial(double a, double b) {
    const double s = a + b;
    if (std::isinf(s)) return (s > 0 && std::isfinite(a) && std::isfinite(b)) ? DBL_MAX : s;
    return SumErrorSign(a, b, s) < 0 ? StepDown(s) : s;
}
[[gnu::noinline]] inline double AddUpSpecial(double a, double b) {
    const double s = a + b;
    if (std::isinf(s)) return (s < 0 && std::isfinite(a) && std::isfinite(b)) ? -DBL_MAX : s;
    return SumErrorSign(a, b, s) > 0 ? StepUp(s) : s;
}
// kBranchFree: the step without a branch, for sums seldom exact (most sums of box bounds
// are, and there the branch is predicted and cheaper).
template <bool kBranchFree = false>
[[gnu::always_inline]] inline double AddDown(double a, double b) {
    const double s = a + b;
    if (BelowHalfMax(a) && BelowHalfMax(b) && BelowHalfMax(s)) [[likely]] {
        const double bb = s - a, e = (a - (s - bb)) + (b - bb);
        if constexpr (kBranchFree) return PredFiniteIf(e < 0, s);
        return e < 0 ? PredFinite(s) : s;  // e < 0 means s is not 0
    }
    return AddDownSpecial(a, b);
}
template <bool kBranchFree = false>
[[gnu::always_inline]] inline double AddUp(double a, double b) {
    const double s = a + b;
    if (BelowHalfMax(a) && BelowHalfMax(b) && BelowHalfMax(s)) [[likely]] {
        const double bb = s - a, e = (a - (s - bb)) + (b - bb);
        if constexpr (kBranchFree) return SuccFiniteIf(e > 0, s);
        return e > 0 ? SuccFinite(s) : s;
    }
    return AddUpSpecial(a, b);
}

// a * b rounded down / up, with 0 * inf = 0. Neither is NaN.
[[gnu::noinline]] inline double MulDownSpecial(double a, double b) {
    if (a == 0 || b == 0) return 0;
    const double p = a * b;
    if (std::isinf(p)) return (p > 0 && std::isfinite(a) && std::isfinite(b)) ? DBL_MAX : p;
    return ProductErrorSignScaled(a, b, p) < 0 ? StepDown(p) : p;
}
// Whether the product of normal a and b is exact: their significands have at most 53 bits
// together. Box endpoints of a paving are short binary fractions, and so are most products there.
inline bool ShortProduct(double a, double b) {
    constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
    return std::countr_zero(std::bit_cast<std::uint64_t>(a) | kHidden) +
               std::countr_zero(std::bit_cast<std::uint64_t>(b) | kHidden) >= 53;
}

template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double MulDown(double a, double b) {
    const double p = a * b;
    if (Safe(a) && Safe(b) && Safe(p)) [[likely]] {
        if (ShortProduct(a, b)) return p;
        return PredFiniteIf(ProductError<kFma>(a, b, p) < 0, p);
    }
    return MulDownSpecial(a, b);
}
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double MulUp(double a, double b) { return -MulDown<kFma>(-a, b); }

// a / b rounded down / up; b != 0, not both infinite; x / inf = 0.
[[gnu::noinline]] inline double DivDownSpecial(double a, double b) {
    if (a == 0) return 0;
    const double q = a / b;
    if (std::isinf(a) || std::isinf(b)) return q;
    if (std::isinf(q)) return q > 0 ? DBL_MAX : q;
    return QuotientErrorSign(a, b, q) < 0 ? StepDown(q) : q;
}
// An infinite a over a finite b (an unbounded side narrowed by a slope, as the mean-value
// form does) is a / b without the division: a, or -a where b < 0.
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double DivDown(double a, double b) {
    if (Safe(a) && Safe(b)) [[likely]] {
        const double q = a / b;
        if (Safe(q)) [[likely]] return PredFiniteIf(QuotientErrorSign<kFma>(a, b, q) < 0, q);
    } else if (std::isinf(a) && std::isfinite(b)) {
        return b > 0 ? a : -a;
    }
    return DivDownSpecial(a, b);
}
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double DivUp(double a, double b) { return -DivDown<kFma>(-a, b); }

// sqrt(a) rounded down / up; a >= 0.
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double SqrtDown(double a) {
    const double q = std::sqrt(a);
    if (a == 0 || std::isinf(a)) return q;
    return PredFiniteIf(SqrtErrorSign<kFma>(a, q) < 0, q);  // q > 0 and finite
}
template <bool kFma = kBuildFma>
[[gnu::always_inline]] inline double SqrtUp(double a) {
    const double q = std::sqrt(a);
    if (a == 0 || std::isinf(a)) return q;
    return SuccFiniteIf(SqrtErrorSign<kFma>(a, q) > 0, q);
}

}  // namespace rounding
