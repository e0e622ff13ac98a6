// The quick pass: every operation once rounded to nearest (the inner enclosure) and once
// widened by a step on each side (the outer one), inline, with no error terms. Rounding to
// nearest is monotone, so the inner bounds lie inside the directed roundings of the full
// evaluation, and a step outwards from the nearest result reaches past the directed one.
#include <bit>
#include <cstdint>
#include <limits>
#include <span>

#include "relate.h"
#include "set.h"

using namespace set_eval;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The next double below v: -inf stays, +inf gives the largest double.
inline double Down(double v) {
    if (v == 0) return -std::numeric_limits<double>::denorm_min();
    if (v == -kInf) return v;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return std::bit_cast<double>(v > 0 ? bits - 1 : bits + 1);
}
inline double Up(double v) { return -Down(-v); }

// A lower (upper) bound that came out NaN, from inf - inf, is unbounded.
inline double Lower(double v) { return v == v ? v : -kInf; }
inline double Upper(double v) { return v == v ? v : kInf; }
// A product of bounds, 0 * inf counting as 0.
inline double Product(double a, double b) {
    const double p = a * b;
    return p == p ? p : 0.0;
}
inline double Min(double a, double b) { return b < a ? b : a; }
inline double Max(double a, double b) { return b > a ? b : a; }

// The nearest-rounded result of op; Widen moves it a step outwards.
template <Op op>
inline rinterval Nearest(const rinterval& a, const rinterval& b) {
    if constexpr (op == Op::Neg) return {-a.hi, -a.lo};
    if constexpr (op == Op::Add) return {Lower(a.lo + b.lo), Upper(a.hi + b.hi)};
    if constexpr (op == Op::Sub) return {Lower(a.lo - b.hi), Upper(a.hi - b.lo)};
    if constexpr (op == Op::Mul) {
        const double p = Product(a.lo, b.lo), q = Product(a.lo, b.hi);
        const double r = Product(a.hi, b.lo), s = Product(a.hi, b.hi);
        return {Min(Min(p, q), Min(r, s)), Max(Max(p, q), Max(r, s))};
    }
    if constexpr (op == Op::Sqr) {
        const double l = a.lo * a.lo, h = a.hi * a.hi;
        if (a.lo >= 0) return {l, h};
        if (a.hi <= 0) return {h, l};
        return {0, Max(l, h)};
    }
    if constexpr (op == Op::Abs) {
        if (a.lo >= 0) return a;
        if (a.hi <= 0) return {-a.hi, -a.lo};
        return {0, Max(-a.lo, a.hi)};
    }
    if constexpr (op == Op::Min) return {Min(a.lo, b.lo), Min(a.hi, b.hi)};
    if constexpr (op == Op::Max) return {Max(a.lo, b.lo), Max(a.hi, b.hi)};
    return a;
}

// Whether op rounds (neg, abs, min and max are exact on the bounds).
constexpr bool Rounds(Op op) { return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Sqr; }

template <Op op, bool Outer>
[[gnu::always_inline]] inline void Step(const Instruction& i, rinterval* v) {
    const int b = i.b >= 0 ? i.b : i.a;
    const rinterval n = Nearest<op>(v[i.a], v[b]);
    if constexpr (Outer && Rounds(op)) {
        v[i.dst].lo = op == Op::Sqr && n.lo == 0 ? 0.0 : Down(n.lo);  // no square lies below 0
        v[i.dst].hi = Up(n.hi);
    } else {
        v[i.dst].lo = n.lo;
        v[i.dst].hi = n.hi;
    }
}

// One pass over the box: inner (Outer false) or outer enclosures, in the registers v and
// t; x and y go to their registers xr and yr, if used, and the instructions after the
// loads run.
template <bool Outer>
tbool Pass(std::span<const Instruction> run, rinterval* v, tbool* t, int xr, int yr, const rinterval& x,
           const rinterval& y, int result) {
    if (xr >= 0) v[xr] = x;
    if (yr >= 0) v[yr] = y;
    for (const Instruction& i : run) {
        switch (i.op) {
            case Op::Neg: Step<Op::Neg, Outer>(i, v); break;
            case Op::Add: Step<Op::Add, Outer>(i, v); break;
            case Op::Sub: Step<Op::Sub, Outer>(i, v); break;
            case Op::Mul: Step<Op::Mul, Outer>(i, v); break;
            case Op::Sqr: Step<Op::Sqr, Outer>(i, v); break;
            case Op::Abs: Step<Op::Abs, Outer>(i, v); break;
            case Op::Min: Step<Op::Min, Outer>(i, v); break;
            case Op::Max: Step<Op::Max, Outer>(i, v); break;
            case Op::Le: t[i.dst] = Relate<Op::Le>(v[i.a], v[i.b], true); break;
            case Op::Lt: t[i.dst] = Relate<Op::Lt>(v[i.a], v[i.b], true); break;
            case Op::Eq: t[i.dst] = Relate<Op::Eq>(v[i.a], v[i.b], true); break;
            case Op::And: t[i.dst] = And(t[i.a], t[i.b]); break;
            case Op::Or: t[i.dst] = Or(t[i.a], t[i.b]); break;
            case Op::Not: t[i.dst] = Not(t[i.a]); break;
            default: break;  // not in a quick program
        }
    }
    return t[result];
}

}  // namespace

// Specializations, not instantiations of a template body: those are COMDAT definitions,
// and the MinGW linker with LTO warns "no symbol for section" when one ends an object.
template <>
tbool SetProgram::Quick<false>(const rinterval& x, const rinterval& y) {
    return Pass<false>(Code().subspan(firstRun_), quickValues_.data(), quickTruths_.data(), x_, y_, x, y, result_);
}
template <>
tbool SetProgram::Quick<true>(const rinterval& x, const rinterval& y) {
    return Pass<true>(Code().subspan(firstRun_), quickValues_.data(), quickTruths_.data(), x_, y_, x, y, result_);
}

// Whether the quick pass can stand for the full evaluation of op.
bool QuickOp(Op op) {
    switch (op) {
        case Op::Const: case Op::X: case Op::Y: case Op::Neg: case Op::Add: case Op::Sub: case Op::Mul:
        case Op::Sqr: case Op::Abs: case Op::Min: case Op::Max: case Op::Le: case Op::Lt: case Op::Eq:
        case Op::And: case Op::Or: case Op::Not:
            return true;
        default:
            return false;
    }
}
