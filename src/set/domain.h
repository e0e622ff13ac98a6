#pragma once
// What each number instruction computes, and where it is defined.
#include <climits>
#include <cmath>
#include <limits>

#include "set.h"

constexpr bool IsUnary(Op op) { return op != Op::Add && op != Op::Sub && op != Op::Mul && op != Op::Div &&
                                    op != Op::Pow && op != Op::PowNearInt && op != Op::Min && op != Op::Max; }

// Whether op is defined at every point of its operands' intervals (b unused by unary
// operations). Division needs 0 outside b, a negative integer power 0 outside a, a real
// power a > 0 (or a >= 0 with b > 0), sqrt a >= 0, log a > 0, tan no pole in a.
[[gnu::always_inline]] inline bool DefinedOn(Op op, const rinterval& a, const rinterval& b, int n) {
    switch (op) {
        case Op::Div: return b.lo > 0 || b.hi < 0;
        case Op::PowInt: return n >= 0 || a.lo > 0 || a.hi < 0;
        case Op::Pow: case Op::PowNearInt: return a.lo > 0 || (a.lo >= 0 && b.lo > 0);
        case Op::Sqrt: return a.lo >= 0;
        case Op::Log: return a.lo > 0;
        case Op::Tan: return TanPoleFree(a);
        default: return true;
    }
}

// a^b for PowNearInt: the real power over a >= 0, and over a <= 0 the hull of a^k for
// every integer k in b (all reals where b holds more than a few, or one beyond int), so
// that it encloses the power whichever number b stands for.
inline rinterval PowNearInt(const rinterval& a, const rinterval& b) {
    rinterval r = Pow(a, b);  // over a >= 0; empty where a holds nothing >= 0
    const rinterval negative = Intersect(a, rinterval{-std::numeric_limits<double>::infinity(), 0});
    if (IsEmpty(negative)) return r;
    const double first = std::ceil(b.lo), last = std::floor(b.hi);
    if (!(last - first < 8) || !(std::fabs(first) <= INT_MAX && std::fabs(last) <= INT_MAX)) return Entire();
    for (double k = first; k <= last; ++k) {
        const rinterval p = Pow(negative, static_cast<int>(k));
        r = IsEmpty(r) ? p : Hull(r, p);
    }
    return r;
}

// The enclosure of op over the points of a (and b) where it is defined.
[[gnu::always_inline]] inline rinterval Apply(Op op, const rinterval& a, const rinterval& b, int n) {
    switch (op) {
        case Op::Neg: return -a;
        case Op::Add: return a + b;
        case Op::Sub: return a - b;
        case Op::Mul: return a * b;
        case Op::Div: return a / b;
        case Op::Sqr: return Sqr(a);
        case Op::PowInt: return Pow(a, n);
        case Op::Pow: return Pow(a, b);
        case Op::PowNearInt: return PowNearInt(a, b);
        case Op::Sqrt: return Sqrt(a);
        case Op::Exp: return Exp(a);
        case Op::Log: return Log(a);
        case Op::Sin: return Sin(a);
        case Op::Cos: return Cos(a);
        case Op::Tan: return Tan(a);
        case Op::Atan: return Atan(a);
        case Op::Abs: return Abs(a);
        case Op::Min: return Min(a, b);
        case Op::Max: return Max(a, b);
        default: return a;  // not a number operation
    }
}
