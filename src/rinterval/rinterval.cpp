#include "rinterval/rinterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "rinterval/rounding.h"

using namespace rounding;

rinterval Empty() { return {kInf, -kInf}; }
rinterval Entire() { return {-kInf, kInf}; }
rinterval Point(double v) { return std::isfinite(v) ? rinterval{v, v} : Empty(); }
bool IsEmpty(const rinterval& a) { return !(a.lo <= a.hi); }

rinterval Hull(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a)) return IsEmpty(b) ? Empty() : b;
    if (IsEmpty(b)) return a;
    return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

rinterval Intersect(const rinterval& a, const rinterval& b) {
    const rinterval r{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
    return IsEmpty(r) || IsEmpty(a) || IsEmpty(b) ? Empty() : r;
}

rinterval operator+(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {AddDown(a.lo, b.lo), AddUp(a.hi, b.hi)};
}

rinterval operator-(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {AddDown(a.lo, -b.hi), AddUp(a.hi, -b.lo)};
}

rinterval operator-(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    return {-a.hi, -a.lo};
}

rinterval operator*(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    if (a.lo >= 0) {
        if (b.lo >= 0) return {MulDown(a.lo, b.lo), MulUp(a.hi, b.hi)};
        if (b.hi <= 0) return {MulDown(a.hi, b.lo), MulUp(a.lo, b.hi)};
        return {MulDown(a.hi, b.lo), MulUp(a.hi, b.hi)};
    }
    if (a.hi <= 0) {
        if (b.lo >= 0) return {MulDown(a.lo, b.hi), MulUp(a.hi, b.lo)};
        if (b.hi <= 0) return {MulDown(a.hi, b.hi), MulUp(a.lo, b.lo)};
        return {MulDown(a.lo, b.hi), MulUp(a.lo, b.lo)};
    }
    if (b.lo >= 0) return {MulDown(a.lo, b.hi), MulUp(a.hi, b.hi)};
    if (b.hi <= 0) return {MulDown(a.hi, b.lo), MulUp(a.lo, b.lo)};
    return {std::min(MulDown(a.lo, b.hi), MulDown(a.hi, b.lo)), std::max(MulUp(a.lo, b.lo), MulUp(a.hi, b.hi))};
}

rinterval operator/(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b) || (b.lo == 0 && b.hi == 0)) return Empty();
    if (b.lo > 0) {
        if (a.lo >= 0) return {DivDown(a.lo, b.hi), DivUp(a.hi, b.lo)};
        if (a.hi <= 0) return {DivDown(a.lo, b.lo), DivUp(a.hi, b.hi)};
        return {DivDown(a.lo, b.lo), DivUp(a.hi, b.lo)};
    }
    if (b.hi < 0) {
        if (a.lo >= 0) return {DivDown(a.hi, b.hi), DivUp(a.lo, b.lo)};
        if (a.hi <= 0) return {DivDown(a.hi, b.lo), DivUp(a.lo, b.hi)};
        return {DivDown(a.hi, b.hi), DivUp(a.lo, b.hi)};
    }
    // b holds 0 and more: the image over b \ {0}.
    if (a.lo == 0 && a.hi == 0) return {0, 0};
    if (a.lo <= 0 && a.hi >= 0) return Entire();
    if (b.lo == 0) return a.hi < 0 ? rinterval{-kInf, DivUp(a.hi, b.hi)} : rinterval{DivDown(a.lo, b.hi), kInf};
    if (b.hi == 0) return a.hi < 0 ? rinterval{DivDown(a.hi, b.lo), kInf} : rinterval{-kInf, DivUp(a.lo, b.lo)};
    return Entire();
}

rinterval Sqr(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo >= 0) return {MulDown(a.lo, a.lo), MulUp(a.hi, a.hi)};
    if (a.hi <= 0) return {MulDown(a.hi, a.hi), MulUp(a.lo, a.lo)};
    const double m = std::max(-a.lo, a.hi);
    return {0, MulUp(m, m)};
}

namespace {

// x^n for x >= 0 by directed products (monotone in each factor): rounded down with
// MulDown, up with MulUp.
template <double (*Mul)(double, double)>
double PowBy(double x, unsigned long long n) {
    double r = 1, base = x;
    for (; n != 0; n >>= 1) {
        if (n & 1) r = Mul(r, base);
        if (n > 1) base = Mul(base, base);
    }
    return r;
}
constexpr auto PowDown = PowBy<MulDown>;
constexpr auto PowUp = PowBy<MulUp>;

rinterval PowNatural(const rinterval& a, unsigned long long n) {
    if (n == 0) return {1, 1};
    if (n % 2 == 1) {
        const double lo = a.lo >= 0 ? PowDown(a.lo, n) : -PowUp(-a.lo, n);
        const double hi = a.hi >= 0 ? PowUp(a.hi, n) : -PowDown(-a.hi, n);
        return {lo, hi};
    }
    if (a.lo >= 0) return {PowDown(a.lo, n), PowUp(a.hi, n)};
    if (a.hi <= 0) return {PowDown(-a.hi, n), PowUp(-a.lo, n)};
    return {0, PowUp(std::max(-a.lo, a.hi), n)};
}

}  // namespace

rinterval Pow(const rinterval& a, int n) {
    if (IsEmpty(a)) return Empty();
    if (n >= 0) return PowNatural(a, static_cast<unsigned long long>(n));
    const unsigned long long m = static_cast<unsigned long long>(-static_cast<long long>(n));
    return rinterval{1, 1} / PowNatural(a, m);
}

rinterval Sqrt(const rinterval& a) {
    if (IsEmpty(a) || a.hi < 0) return Empty();
    return {a.lo <= 0 ? 0 : SqrtDown(a.lo), SqrtUp(a.hi)};
}

rinterval Abs(const rinterval& a) {
    if (IsEmpty(a)) return Empty();
    if (a.lo >= 0) return a;
    if (a.hi <= 0) return -a;
    return {0, std::max(-a.lo, a.hi)};
}

rinterval Min(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {std::min(a.lo, b.lo), std::min(a.hi, b.hi)};
}

rinterval Max(const rinterval& a, const rinterval& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Empty();
    return {std::max(a.lo, b.lo), std::max(a.hi, b.hi)};
}
