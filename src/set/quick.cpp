// The quick pass: every operation once rounded to nearest (the inner enclosure) and once
// widened by a step on each side (the outer one), inline, with no error terms. Rounding to
// nearest is monotone, so the inner bounds lie inside the directed roundings of the full
// evaluation, and a step outwards from the nearest result reaches past the directed one.
#include <cmath>
#include <limits>
#include <span>

#include "operators.h"
#include "relate.h"
#include "doubles.h"
#include "set.h"

using namespace set_eval;

namespace {

// At least one ulp below (above) v, without branches: |v| 2^-52 is at least v's ulp, and
// v less that, rounded to nearest, is at most the double next below v (rounding is
// monotone); the smallest subnormal covers the ulp where |v| 2^-52 underflows. Only an
// infinity of the wrong side gives NaN (inf - inf): the largest double then, as
// NextBelow(+inf).
inline double Down(double v) {
    const double r = v - (std::fabs(v) * 0x1p-52 + 0x1p-1074);
    return r == r ? r : std::numeric_limits<double>::max();
}
inline double Up(double v) {
    const double r = v + (std::fabs(v) * 0x1p-52 + 0x1p-1074);
    return r == r ? r : -std::numeric_limits<double>::max();
}

template <Op op, bool Outer>
[[gnu::always_inline]] inline void Step(const Instruction& i, rinterval* v) {
    constexpr Operator e = OperatorOf(op);
    const rinterval n = e.nearest(v[i.a], v[e.arity < 2 ? i.a : i.b]);
    if constexpr (Outer && e.rounds) {
        v[i.dst].lo = op == Op::Sqr && n.lo == 0 ? 0.0 : Down(n.lo);  // no square lies below 0
        v[i.dst].hi = Up(n.hi);
    } else {
        v[i.dst].lo = n.lo;
        v[i.dst].hi = n.hi;
    }
}

// One pass over the box: inner (Outer false) or outer enclosures, in the registers v and
// t; the variables the formula reads go to their registers, and the instructions after
// the loads run.
template <bool Outer>
tbool Pass(std::span<const Instruction> run, rinterval* v, tbool* t, int result) {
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
            default: {  // an entry with a quick kernel and no case of its own
                const Operator& e = OperatorOf(i.op);
                const rinterval n = e.nearest(v[i.a], v[i.b >= 0 ? i.b : i.a]);
                v[i.dst] = Outer && e.rounds ? rinterval{Down(n.lo), Up(n.hi)} : n;
                break;
            }
        }
    }
    return t[result];
}

}  // namespace

// Specializations, not instantiations of a template body: those are COMDAT definitions,
// and the MinGW linker with LTO warns "no symbol for section" when one ends an object.
template <>
tbool SetProgram::Quick<false>(const rinterval& x, const rinterval& y, std::span<const rinterval> box) {
    Put(quickValues_.data(), x, y, box);
    return Pass<false>(Code().subspan(firstRun_), quickValues_.data(), quickTruths_.data(), result_);
}
template <>
tbool SetProgram::Quick<true>(const rinterval& x, const rinterval& y, std::span<const rinterval> box) {
    Put(quickValues_.data(), x, y, box);
    return Pass<true>(Code().subspan(firstRun_), quickValues_.data(), quickTruths_.data(), result_);
}

// Whether the quick pass can stand for the full evaluation of op: the loads, the entries
// with a quick kernel, the relations and the connectives.
bool QuickOp(Op op) {
    return op == Op::Const || op == Op::Var || OperatorOf(op).nearest != nullptr || WritesTruth(op);
}
