#include <cmath>

#include "domain.h"
#include "relate.h"
#include "set.h"

using namespace set_eval;

// One number instruction, op known at compile time so that its table entry's kernels are
// called directly, inline. Without partial operations in the program every register is
// defined everywhere, and the flags are left alone.
template <Op op, bool Partial>
[[gnu::always_inline]] inline void Step(const Instruction& i, rinterval* v, unsigned char* d) {
    constexpr Operator e = OperatorOf(op);
    constexpr bool unary = e.arity < 2;
    const rinterval& a = v[i.a];
    const rinterval& b = unary ? a : v[i.b];
    if constexpr (Partial) {
        // A plain if: comparing a function pointer is no constant expression under the
        // undefined-behaviour sanitizer; the optimiser folds it all the same.
        if (e.defined == nullptr)
            d[i.dst] = d[i.a] && (unary || d[i.b]);
        else
            d[i.dst] = d[i.a] && (unary || d[i.b]) && e.defined(a, b, i.n);
    }
    // Bound by bound: a result comes back in two registers, and storing it whole would go
    // through the stack and stall the load that follows.
    const rinterval r = e.forward(a, b, i.n);
    v[i.dst].lo = r.lo;
    v[i.dst].hi = r.hi;
}

// The same through the operator table at run time, for an operation the run has no case
// for.
template <bool Partial>
[[gnu::noinline, gnu::cold]] void StepByTable(const Instruction& i, rinterval* v, unsigned char* d) {
    const Operator& e = OperatorOf(i.op);
    const rinterval& a = v[i.a];
    const rinterval& b = e.arity < 2 ? a : v[i.b];
    if constexpr (Partial) d[i.dst] = d[i.a] && (e.arity < 2 || d[i.b]) && (!e.defined || e.defined(a, b, i.n));
    const rinterval r = e.forward(a, b, i.n);
    v[i.dst].lo = r.lo;
    v[i.dst].hi = r.hi;
}

template <Op op, bool Partial>
[[gnu::always_inline]] inline void Compare(const Instruction& i, const rinterval* v, const unsigned char* d,
                                           tbool* t) {
    t[i.dst] = Relate<op>(v[i.a], v[i.b], !Partial || (d[i.a] && d[i.b]));
}

template <bool Partial>
tbool SetProgram::Run() const {
    rinterval* v = values_.data();
    unsigned char* d = defined_.data();
    tbool* t = truths_.data();
    for (auto it = code_.begin() + firstRun_; it != code_.end(); ++it) {
        const Instruction& i = *it;
        switch (i.op) {
            case Op::Const: case Op::Var: break;  // in place before the run
            case Op::Neg: Step<Op::Neg, Partial>(i, v, d); break;
            case Op::Add: Step<Op::Add, Partial>(i, v, d); break;
            case Op::Sub: Step<Op::Sub, Partial>(i, v, d); break;
            case Op::Mul: Step<Op::Mul, Partial>(i, v, d); break;
            case Op::Div: Step<Op::Div, Partial>(i, v, d); break;
            case Op::Sqr: Step<Op::Sqr, Partial>(i, v, d); break;
            case Op::PowInt: Step<Op::PowInt, Partial>(i, v, d); break;
            case Op::Pow: Step<Op::Pow, Partial>(i, v, d); break;
            case Op::PowNearInt: Step<Op::PowNearInt, Partial>(i, v, d); break;
            case Op::Sqrt: Step<Op::Sqrt, Partial>(i, v, d); break;
            case Op::Exp: Step<Op::Exp, Partial>(i, v, d); break;
            case Op::Log: Step<Op::Log, Partial>(i, v, d); break;
            case Op::Sin: Step<Op::Sin, Partial>(i, v, d); break;
            case Op::Cos: Step<Op::Cos, Partial>(i, v, d); break;
            case Op::Tan: Step<Op::Tan, Partial>(i, v, d); break;
            case Op::Atan: Step<Op::Atan, Partial>(i, v, d); break;
            case Op::Abs: Step<Op::Abs, Partial>(i, v, d); break;
            case Op::Min: Step<Op::Min, Partial>(i, v, d); break;
            case Op::Max: Step<Op::Max, Partial>(i, v, d); break;
            case Op::Le: Compare<Op::Le, Partial>(i, v, d, t); break;
            case Op::Lt: Compare<Op::Lt, Partial>(i, v, d, t); break;
            case Op::Eq: Compare<Op::Eq, Partial>(i, v, d, t); break;
            case Op::And: t[i.dst] = And(t[i.a], t[i.b]); break;
            case Op::Or: t[i.dst] = Or(t[i.a], t[i.b]); break;
            case Op::Not: t[i.dst] = Not(t[i.a]); break;
            default: StepByTable<Partial>(i, v, d); break;  // an entry with no case of its own
        }
    }
    return t[result_];
}

tbool SetProgram::Full(const rinterval& x, const rinterval& y, std::span<const rinterval> box) const {
    stale_ = false;
    Put(values_.data(), x, y, box);
    return partial_ ? Run<true>() : Run<false>();
}

void SetProgram::Refresh() const {
    if (!stale_) return;
    if (loads_.empty())
        Full(lastUnknowns_[0], lastUnknowns_[1], {});
    else
        Full(last_[0], last_[1], last_);
}

tbool SetProgram::Classify(const rinterval& x, const rinterval& y, std::span<const rinterval> box) {
    bool empty = Empty(x) || Empty(y);
    for (const rinterval& c : box.subspan(box.empty() ? 0 : 2)) empty = empty || Empty(c);
    if (empty) {
        stale_ = false;
        return tb_false;
    }
    // Undecided by the inner pass: undecided. Decided by the outer pass: so decided.
    if (quick_ && (Quick<false>(x, y, box) == tb_maybe || !(Quick<true>(x, y, box) == tb_maybe))) {
        Remember(x, y, box);
        return quickTruths_[static_cast<std::size_t>(result_)];
    }
    return Full(x, y, box);
}

void SetProgram::Remember(const rinterval& x, const rinterval& y, std::span<const rinterval> box) {
    if (loads_.empty()) {
        lastUnknowns_[0] = x;
        lastUnknowns_[1] = y;
    } else {
        last_.assign({x, y});
        last_.insert(last_.end(), box.begin() + (box.empty() ? 0 : 2), box.end());
        last_.resize(static_cast<std::size_t>(variables_), Entire());
    }
    stale_ = true;
}

void SetProgram::Classify(const rinterval (&a)[2], const rinterval (&b)[2], tbool& ta, tbool& tb) {
    if (!quick_ || Empty(a[0]) || Empty(a[1]) || Empty(b[0]) || Empty(b[1])) {
        ta = Classify(a[0], a[1], {});
        tb = Classify(b[0], b[1], {});
        return;
    }
    tbool inner[2], outer[2];
    QuickLanes(a, b, inner, outer);
    // As Classify decides each: undecided by the inner pass, undecided; decided by the
    // outer pass, so decided; else the full evaluation. The registers left are b's: a's
    // full evaluation, if any, runs first, and a's box need not be remembered.
    const auto full = [&](int k) { return inner[k] != tb_maybe && outer[k] == tb_maybe; };
    const auto quick = [&](int k) { return inner[k] == tb_maybe ? tb_maybe : outer[k]; };
    ta = full(0) ? Full(a[0], a[1], {}) : quick(0);
    if (full(1)) {
        tb = Full(b[0], b[1], {});
        return;
    }
    tb = quick(1);
    Remember(b[0], b[1], {});
}
