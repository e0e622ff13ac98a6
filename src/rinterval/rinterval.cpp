/*
 * Computes products, quotients, squares, integer powers, square roots, absolute values, minima and
 * maxima of closed intervals. Arithmetic bounds are taken from the operand ends that the signs
 * select, the lower one rounded down and the upper one up, so the exact results stay enclosed. An
 * empty operand gives an empty result. The public operators go through a dispatch macro that picks
 * the fused or the plain instance of one shared template; the flag it reads is the only mutable
 * state here.
 */
#include "rinterval/rinterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "rinterval/rounding.h"

using namespace rounding;

namespace {

// Each operation below is written once, for a build with a fused multiply-add (F) or
// without, and inlined where it is used.
#define RINTERVAL_INLINE [[gnu::always_inline]] inline

// The signs of a and b decide which ends give the extreme products, so all cases but the last need
// just two multiplications.
template <bool F>
RINTERVAL_INLINE rinterval Mul(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    if (a.lo >= 0) {
        if (b.lo >= 0) return {MulDown<F>(a.lo, b.lo), MulUp<F>(a.hi, b.hi)};
        if (b.hi <= 0) return {MulDown<F>(a.hi, b.lo), MulUp<F>(a.lo, b.hi)};
        // With a >= 0 and b on both sides of 0, a.hi stretches both ends furthest: [2, 3] * [-1,
        // 4] = [-3, 12].
        return {MulDown<F>(a.hi, b.lo), MulUp<F>(a.hi, b.hi)};
    }
    if (a.hi <= 0) {
        if (b.lo >= 0) return {MulDown<F>(a.lo, b.hi), MulUp<F>(a.hi, b.lo)};
        if (b.hi <= 0) return {MulDown<F>(a.hi, b.hi), MulUp<F>(a.lo, b.lo)};
        return {MulDown<F>(a.lo, b.hi), MulUp<F>(a.lo, b.lo)};
    }
    if (b.lo >= 0) return {MulDown<F>(a.lo, b.hi), MulUp<F>(a.hi, b.hi)};
    if (b.hi <= 0) return {MulDown<F>(a.hi, b.lo), MulUp<F>(a.lo, b.lo)};
    // Both operands straddle 0, so either mixed product can be the least and either like-signed
    // one the greatest: [-2, 3] * [-5, 4] = [min(-8, -15), max(10, 12)] = [-15, 12].
    return {std::min(MulDown<F>(a.lo, b.hi), MulDown<F>(a.hi, b.lo)), std::max(MulUp<F>(a.lo, b.lo), MulUp<F>(a.hi, b.hi))};
}

template <bool F>
RINTERVAL_INLINE rinterval Div(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b) || (b.lo == 0 && b.hi == 0)) return Empty();
    if (b.lo > 0) {
        if (a.lo >= 0) return {DivDown<F>(a.lo, b.hi), DivUp<F>(a.hi, b.lo)};
        if (a.hi <= 0) return {DivDown<F>(a.lo, b.lo), DivUp<F>(a.hi, b.hi)};
        return {DivDown<F>(a.lo, b.lo), DivUp<F>(a.hi, b.lo)};
    }
    if (b.hi < 0) {
        if (a.lo >= 0) return {DivDown<F>(a.hi, b.hi), DivUp<F>(a.lo, b.lo)};
        if (a.hi <= 0) return {DivDown<F>(a.hi, b.lo), DivUp<F>(a.lo, b.hi)};
        return {DivDown<F>(a.hi, b.hi), DivUp<F>(a.lo, b.hi)};
    }
    // b holds 0 and more: the image over b \ {0}.
    if (a.lo == 0 && a.hi == 0) return {0, 0};
    if (a.lo <= 0 && a.hi >= 0) return Entire();
    // Here a excludes 0, so quotients grow without limit as the divisor nears 0, and the finite
    // bound comes from b's far end: [1, 2] / [0, 4] = [0.25, inf].
    if (b.lo == 0) return a.hi < 0 ? rinterval{-kInf, DivUp<F>(a.hi, b.hi)} : rinterval{DivDown<F>(a.lo, b.hi), kInf};
    if (b.hi == 0) return a.hi < 0 ? rinterval{DivDown<F>(a.hi, b.lo), kInf} : rinterval{-kInf, DivUp<F>(a.lo, b.lo)};
    // With 0 strictly inside b the quotients form two half-lines, and one interval holding both is
    // the whole line.
    return Entire();
}

template <bool F>
RINTERVAL_INLINE rinterval SqrOf(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo >= 0) return {MulDown<F>(a.lo, a.lo), MulUp<F>(a.hi, a.hi)};
    if (a.hi <= 0) return {MulDown<F>(a.hi, a.hi), MulUp<F>(a.lo, a.lo)};
    // Both factors are the same number, so the lower bound is 0: [-2, 3] gives [0, 9], where
    // Mul(a, a) would give [-6, 9].
    const double m = std::max(-a.lo, a.hi);
    return {0, MulUp<F>(m, m)};
}

// x^n for x >= 0 by directed products (monotone in each factor): rounded down with
// MulDown, up with MulUp.
template <double (*Mul)(double, double)>
RINTERVAL_INLINE double PowBy(double x, unsigned long long n) {
    // Binary exponentiation: for n = 5 (binary 101), r takes x, base goes to x^2 and x^4, then r
    // becomes x^5.
    double r = 1, base = x;
    for (; n != 0; n >>= 1) {
        if (n & 1) r = Mul(r, base);
        if (n > 1) base = Mul(base, base);
    }
    return r;
}

// Requires a non-empty a. Odd powers are increasing, so each end maps to its own bound; a negative
// end is raised by magnitude with the opposite rounding, since negation swaps down and up.
template <bool F>
RINTERVAL_INLINE rinterval PowNatural(const rinterval& a, unsigned long long n) {
    if (n == 0) return {1, 1};
    if (n % 2 == 1) {
        const double lo = a.lo >= 0 ? PowBy<MulDown<F>>(a.lo, n) : -PowBy<MulUp<F>>(-a.lo, n);
        const double hi = a.hi >= 0 ? PowBy<MulUp<F>>(a.hi, n) : -PowBy<MulDown<F>>(-a.hi, n);
        return {lo, hi};
    }
    if (a.lo >= 0) return {PowBy<MulDown<F>>(a.lo, n), PowBy<MulUp<F>>(a.hi, n)};
    if (a.hi <= 0) return {PowBy<MulDown<F>>(-a.hi, n), PowBy<MulUp<F>>(-a.lo, n)};
    return {0, PowBy<MulUp<F>>(std::max(-a.lo, a.hi), n)};
}

template <bool F>
RINTERVAL_INLINE rinterval PowOf(const rinterval& a, int n) {
    if (IsEmpty(a)) return Empty();
    if (n >= 0) return PowNatural<F>(a, static_cast<unsigned long long>(n));
    // Widened before negating, because -INT_MIN does not fit in an int.
    const unsigned long long m = static_cast<unsigned long long>(-static_cast<long long>(n));
    // Div settles bases that contain 0: [-1, 2]^-2 = 1 / [0, 4] = [0.25, inf], and [0, 0] gives
    // Empty.
    return Div<F>(rinterval{1, 1}, PowNatural<F>(a, m));
}

template <bool F>
RINTERVAL_INLINE rinterval SqrtOf(const rinterval& a) {
    if (IsEmpty(a) || a.hi < 0) return Empty();
    // The negative part of a lies outside the domain and is cut off: [-1, 4] gives [0, 2].
    return {a.lo <= 0 ? 0 : SqrtDown<F>(a.lo), SqrtUp<F>(a.hi)};
}

#undef RINTERVAL_INLINE

// On x86-64 the operations are also compiled for processors with a fused multiply-add and
// chosen at run time: the bounds are the same bits either way (both compute each rounding
// error exactly), the fused form only fewer instructions.
#if defined(__x86_64__) && !defined(__FMA__) && defined(__GNUC__) && !defined(_WIN32)
#define RINTERVAL_FMA_DISPATCH 1
// The target attribute lets the inlined template use fused instructions, so these wrappers may run
// only where useFma is true.
[[gnu::target("fma")]] rinterval MulFma(const rinterval& a, const rinterval& b) { return Mul<true>(a, b); }
[[gnu::target("fma")]] rinterval DivFma(const rinterval& a, const rinterval& b) { return Div<true>(a, b); }
[[gnu::target("fma")]] rinterval SqrFma(const rinterval& a) { return SqrOf<true>(a); }
[[gnu::target("fma")]] rinterval PowFma(const rinterval& a, int n) { return PowOf<true>(a, n); }
[[gnu::target("fma")]] rinterval SqrtFma(const rinterval& a) { return SqrtOf<true>(a); }

bool MachineHasFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
// False until its dynamic initialiser runs, so earlier static initialisers take the plain path,
// with the same bits.
bool useFma = MachineHasFma();
#define RINTERVAL_DISPATCH(fused, plain) return useFma ? fused : plain
#else
#define RINTERVAL_DISPATCH(fused, plain) return plain
#endif

}  // namespace

// Returns the mode in effect, which may differ from the one wanted. The flag is a plain bool: do
// not switch while another thread computes.
bool RintervalUseFma(bool wanted) {
#if RINTERVAL_FMA_DISPATCH
    useFma = wanted && MachineHasFma();
    return useFma;
#else
    return wanted && kBuildFma;
#endif
}

rinterval operator*(const rinterval& a, const rinterval& b) { RINTERVAL_DISPATCH(MulFma(a, b), Mul<kBuildFma>(a, b)); }
rinterval operator/(const rinterval& a, const rinterval& b) { RINTERVAL_DISPATCH(DivFma(a, b), Div<kBuildFma>(a, b)); }
rinterval Sqr(const rinterval& a) { RINTERVAL_DISPATCH(SqrFma(a), SqrOf<kBuildFma>(a)); }
rinterval Pow(const rinterval& a, int n) { RINTERVAL_DISPATCH(PowFma(a, n), PowOf<kBuildFma>(a, n)); }
rinterval Sqrt(const rinterval& a) { RINTERVAL_DISPATCH(SqrtFma(a), SqrtOf<kBuildFma>(a)); }

rinterval Abs(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo >= 0) return a;
    if (a.hi <= 0) return -a;
    return {0, std::max(-a.lo, a.hi)};
}

// Min is increasing in both arguments, so the ends combine separately: [1, 5] and [2, 3] give [1,
// 3], which need not equal either operand.
rinterval Min(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {std::min(a.lo, b.lo), std::min(a.hi, b.hi)};
}

rinterval Max(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {std::max(a.lo, b.lo), std::max(a.hi, b.hi)};
}
