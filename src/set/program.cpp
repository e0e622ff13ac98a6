#include <cmath>

#include "domain.h"
#include "set.h"

namespace {

// Inline on the hot path: the representation's own test for emptiness.
bool Empty(const rinterval& a) { return !(a.lo <= a.hi); }

// a op b over boxes where the sides hold the enclosures a and b; defined: both sides
// are defined on all of the box. An empty side is defined nowhere, so false.
tbool Relate(Op op, const rinterval& a, const rinterval& b, bool defined) {
    if (Empty(a) || Empty(b)) return tb_false;
    bool always, never;
    switch (op) {
        case Op::Le:
            always = a.hi <= b.lo;
            never = a.lo > b.hi;
            break;
        case Op::Lt:
            always = a.hi < b.lo;
            never = a.lo >= b.hi;
            break;
        default:  // Eq: only two equal, finite points are always equal
            always = a.lo == a.hi && b.lo == b.hi && a.lo == b.lo && std::isfinite(a.lo);
            never = a.hi < b.lo || b.hi < a.lo;
            break;
    }
    if (never) return tb_false;
    return always && defined ? tb_true : tb_maybe;
}

tbool And(tbool a, tbool b) {
    if (a == tb_false || b == tb_false) return tb_false;
    return a == tb_true && b == tb_true ? tb_true : tb_maybe;
}
tbool Or(tbool a, tbool b) {
    if (a == tb_true || b == tb_true) return tb_true;
    return a == tb_false && b == tb_false ? tb_false : tb_maybe;
}
tbool Not(tbool a) { return a == tb_true ? tb_false : a == tb_false ? tb_true : tb_maybe; }

}  // namespace

// One number instruction, op known at compile time so Apply and DefinedOn reduce to
// the operation itself.
template <Op op>
[[gnu::always_inline]] inline void Step(const Instruction& i, rinterval* v, unsigned char* d) {
    const rinterval& a = v[i.a];
    if constexpr (IsUnary(op)) {
        v[i.dst] = Apply(op, a, a, i.n);
        d[i.dst] = d[i.a] && DefinedOn(op, a, a, i.n);
    } else {
        const rinterval& b = v[i.b];
        const bool defined = d[i.a] && d[i.b] && DefinedOn(op, a, b, i.n);
        v[i.dst] = Apply(op, a, b, i.n);
        d[i.dst] = defined;
    }
}

tbool SetProgram::Classify(const rinterval& x, const rinterval& y) {
    if (Empty(x) || Empty(y)) return tb_false;
    rinterval* v = values_.data();
    unsigned char* d = defined_.data();
    tbool* t = truths_.data();
    for (auto it = code_.begin() + firstRun_; it != code_.end(); ++it) {
        const Instruction& i = *it;
        switch (i.op) {
            case Op::Const: break;  // loaded when the program was made
            case Op::X: v[i.dst] = x; d[i.dst] = 1; break;
            case Op::Y: v[i.dst] = y; d[i.dst] = 1; break;
            case Op::Neg: Step<Op::Neg>(i, v, d); break;
            case Op::Add: Step<Op::Add>(i, v, d); break;
            case Op::Sub: Step<Op::Sub>(i, v, d); break;
            case Op::Mul: Step<Op::Mul>(i, v, d); break;
            case Op::Div: Step<Op::Div>(i, v, d); break;
            case Op::Sqr: Step<Op::Sqr>(i, v, d); break;
            case Op::PowInt: Step<Op::PowInt>(i, v, d); break;
            case Op::Pow: Step<Op::Pow>(i, v, d); break;
            case Op::Sqrt: Step<Op::Sqrt>(i, v, d); break;
            case Op::Exp: Step<Op::Exp>(i, v, d); break;
            case Op::Log: Step<Op::Log>(i, v, d); break;
            case Op::Sin: Step<Op::Sin>(i, v, d); break;
            case Op::Cos: Step<Op::Cos>(i, v, d); break;
            case Op::Tan: Step<Op::Tan>(i, v, d); break;
            case Op::Atan: Step<Op::Atan>(i, v, d); break;
            case Op::Abs: Step<Op::Abs>(i, v, d); break;
            case Op::Min: Step<Op::Min>(i, v, d); break;
            case Op::Max: Step<Op::Max>(i, v, d); break;
            case Op::Le: case Op::Lt: case Op::Eq:
                t[i.dst] = Relate(i.op, v[i.a], v[i.b], d[i.a] && d[i.b]);
                break;
            case Op::And: t[i.dst] = And(t[i.a], t[i.b]); break;
            case Op::Or: t[i.dst] = Or(t[i.a], t[i.b]); break;
            case Op::Not: t[i.dst] = Not(t[i.a]); break;
        }
    }
    return t[result_];
}
