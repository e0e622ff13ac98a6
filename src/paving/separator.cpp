#include "paving/separator.h"

#include <algorithm>
#include <cmath>

#include "set/doubles.h"
#include "set/operators.h"

namespace {

bool IsRelation(Op op) { return op == Op::Le || op == Op::Lt || op == Op::Eq; }

SepBox EmptyBox() { return {Empty(), Empty()}; }
SepBox Whole(const PaveBox& X) { return {{X.xlo, X.xhi}, {X.ylo, X.yhi}}; }

// f * d and a + b where one side is exactly 0 or 1, as most partial derivatives are (x
// does not depend on y): the same enclosure without the rounded operations.
bool IsZero(const rinterval& a) { return a.lo == 0 && a.hi == 0; }
bool IsOne(const rinterval& a) { return a.lo == 1 && a.hi == 1; }
bool IsMinusOne(const rinterval& a) { return a.lo == -1 && a.hi == -1; }
// f * d, the same bits, by a negation where a factor is exactly 1 or -1.
[[gnu::always_inline]] inline rinterval Times(const rinterval& f, const rinterval& d) {
    if (IsOne(d)) return f;
    if (IsOne(f)) return d;
    if (IsMinusOne(d)) return -f;
    if (IsMinusOne(f)) return -d;
    return f * d;
}
[[gnu::always_inline]] inline rinterval Chain(const rinterval& f, const rinterval& d) {
    if (IsZero(d) || IsZero(f)) return {0, 0};
    return Times(f, d);  // a - b's -1, for one
}
rinterval Sum(const rinterval& a, const rinterval& b) { return IsZero(a) ? b : IsZero(b) ? a : AddInexact(a, b); }
rinterval Difference(const rinterval& a, const rinterval& b) { return IsZero(b) ? a : IsZero(a) ? -b : SubInexact(a, b); }

// u narrowed to the values with g * u in t for some g in g: BackwardMul's second half.
// t / g exactly where g is 1 or -1 (a side with a coefficient of 1, as y in y <= f(x)).
[[gnu::always_inline]] inline void NarrowFactor(const rinterval& t, const rinterval& g, rinterval& u) {
    if (g.lo <= 0 && 0 <= g.hi && t.lo <= 0 && 0 <= t.hi) return;
    u = Intersect(u, IsOne(g) ? t : IsMinusOne(g) ? -t : t / g);
}

// Whether a slope's enclosure is wider than half its least magnitude (0 where it holds
// 0): then the mean-value form's contraction falls well short of the hull of the solutions.
[[gnu::always_inline]] inline bool Loose(const rinterval& g) {
    const double least = g.lo > 0 ? g.lo : g.hi < 0 ? -g.hi : 0;
    return g.hi - g.lo > 0.5 * least;
}

// target - s, for a target of bounds 0 and infinities: exact, by negating s's bounds.
[[gnu::always_inline]] inline rinterval Remaining(const rinterval& target, const rinterval& s) {
    if (IsEmpty(s)) return Empty();
    return {target.lo == -kInf ? -kInf : -s.hi, target.hi == kInf ? kInf : -s.lo};
}

[[gnu::always_inline]] inline SepBox Meet(const SepBox& a, const SepBox& b) {
    SepBox r{Intersect(a.x, b.x), Intersect(a.y, b.y)};
    return IsEmpty(r) ? EmptyBox() : r;
}

[[gnu::always_inline]] inline SepBox Join(const SepBox& a, const SepBox& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {Hull(a.x, b.x), Hull(a.y, b.y)};
}

// The table's kernels, op known at compile time so that they are called directly, inline.
template <Op op>
[[gnu::always_inline]] inline void BackwardOf(const rinterval& z, rinterval& a, rinterval& b, int n) {
    // Plain ifs, which the optimiser folds: under the undefined-behaviour sanitizer a
    // comparison of function pointers is no constant expression.
    constexpr auto backward = OperatorOf(op).backward;
    if (backward != nullptr) backward(z, a, b, n);
}
template <Op op>
[[gnu::always_inline]] inline void DerivativeOf(const rinterval& a, const rinterval& b, const rinterval& z, int n,
                                                rinterval& fa, rinterval& fb) {
    constexpr auto derivative = OperatorOf(op).derivative;
    if (derivative != nullptr) {
        fb = rinterval{0, 0};
        derivative(a, b, z, n, fa, fb);
    } else {
        fa = fb = Entire();  // not differentiable here: the mean-value form does not apply
    }
}

// The cases for the operations of the separator's hot loops; an operation without one is
// looked up in the table at run time.
#define SIVIA_HOT_OPS(X) X(Neg) X(Add) X(Sub) X(Mul) X(Div) X(Sqr) X(PowInt) X(Sqrt) X(Exp) X(Log) X(Abs) X(Min) X(Max)

// The backward operator of op: a and b narrowed to what can give a result in z.
void Backward(Op op, const rinterval& z, rinterval& a, rinterval& b, int n) {
    switch (op) {
#define SIVIA_CASE(name) \
    case Op::name: BackwardOf<Op::name>(z, a, b, n); return;
        SIVIA_HOT_OPS(SIVIA_CASE)
#undef SIVIA_CASE
        default:
            if (const auto backward = OperatorOf(op).backward) backward(z, a, b, n);
    }
}

// op's partial derivatives fa and fb over the box (all reals where it has none).
void Derivative(Op op, const rinterval& a, const rinterval& b, const rinterval& z, int n, rinterval& fa,
                rinterval& fb) {
    switch (op) {
#define SIVIA_CASE(name) \
    case Op::name: DerivativeOf<Op::name>(a, b, z, n, fa, fb); return;
        SIVIA_HOT_OPS(SIVIA_CASE)
#undef SIVIA_CASE
        default: {
            const auto derivative = OperatorOf(op).derivative;
            fa = Entire();
            fb = derivative ? rinterval{0, 0} : Entire();
            if (derivative) derivative(a, b, z, n, fa, fb);
        }
    }
}
#undef SIVIA_HOT_OPS

}  // namespace

PaveBox Widened(const SepBox& B, const PaveBox& P) {
    auto down = [](double v, double limit) { return v > limit ? std::max(limit, NextBelow(v)) : limit; };
    auto up = [](double v, double limit) { return v < limit ? std::min(limit, NextAbove(v)) : limit; };
    return PaveBox{down(B.x.lo, P.xlo), up(B.x.hi, P.xhi), down(B.y.lo, P.ylo), up(B.y.hi, P.yhi)};
}

namespace {

// The number instructions that the values of registers `roots` depend on, last first,
// among the instructions before `end`.
std::vector<int> ConeOf(std::span<const Instruction> code, std::size_t end, std::initializer_list<int> roots,
                        std::vector<unsigned char>& needed) {
    std::fill(needed.begin(), needed.end(), 0);
    for (int r : roots)
        if (r >= 0) needed[static_cast<std::size_t>(r)] = 1;
    std::vector<int> cone;
    for (std::size_t j = end; j-- > 0;) {
        const Instruction& i = code[j];
        if (WritesTruth(i.op) || !needed[static_cast<std::size_t>(i.dst)]) continue;
        cone.push_back(static_cast<int>(j));
        if (i.a >= 0) needed[static_cast<std::size_t>(i.a)] = 1;
        if (i.b >= 0) needed[static_cast<std::size_t>(i.b)] = 1;
    }
    return cone;
}

// Whether each variable occurs at most once in the sides a and b over their cone (last
// first): one path, at most, from the sides to each load.
bool OnceEach(std::span<const Instruction> code, std::span<const int> cone, int a, int b, std::vector<int>& paths) {
    std::fill(paths.begin(), paths.end(), 0);
    ++paths[static_cast<std::size_t>(a)];
    ++paths[static_cast<std::size_t>(b)];
    for (int j : cone) {
        const Instruction& i = code[static_cast<std::size_t>(j)];
        const int p = paths[static_cast<std::size_t>(i.dst)];
        if (i.op == Op::Var && p > 1) return false;
        if (i.a >= 0) paths[static_cast<std::size_t>(i.a)] += p;
        if (i.b >= 0) paths[static_cast<std::size_t>(i.b)] += p;
    }
    return true;
}

}  // namespace

SetSeparator::SetSeparator(SetProgram program) : program_(std::move(program)) {
    const auto code = program_.Code();
    cones_.resize(code.size());
    partials_.resize(code.size());
    std::vector<unsigned char> needed(static_cast<std::size_t>(program_.ValueRegisters()));
    for (std::size_t k = 0; k < code.size(); ++k) {
        if (!IsRelation(code[k].op)) continue;
        cones_[k] = ConeOf(code, k, {code[k].a, code[k].b}, needed);
        for (int j : cones_[k]) {
            const Instruction& i = code[static_cast<std::size_t>(j)];
            if (!OperatorOf(i.op).undefined) continue;
            partials_[k].push_back(j);
            if (cones_[static_cast<std::size_t>(j)].empty())
                cones_[static_cast<std::size_t>(j)] = ConeOf(code, static_cast<std::size_t>(j), {i.a, i.b}, needed);
        }
    }
    const std::size_t n = static_cast<std::size_t>(program_.ValueRegisters());
    std::vector<int> paths(n);
    onceEach_.assign(code.size(), 0);
    for (std::size_t k = 0; k < code.size(); ++k)
        if (IsRelation(code[k].op)) onceEach_[k] = OnceEach(code, cones_[k], code[k].a, code[k].b, paths);
    for (auto* v : {&middle_, &values_, &dx_, &dy_}) v->resize(n);
    everywhere_.assign(n, 1);
    in_.resize(static_cast<std::size_t>(program_.TruthRegisters()));
    out_.resize(in_.size());
}

SepBox SetSeparator::Contract(const PaveBox& X, int k, Towards towards) {
    const Instruction& r = program_.Code()[static_cast<std::size_t>(k)];
    if (towards == Towards::Complement && r.op == Op::Eq) return Whole(X);  // a != b: no closed bound
    // The mean-value form is strong on small boxes, HC4-revise where it cannot be used (a
    // side undefined somewhere in X) or the gradient may vanish in X (a large box, or
    // near an extremum), where it does nothing.
    if (defined_[static_cast<std::size_t>(r.a)] && defined_[static_cast<std::size_t>(r.b)]) {
        if (!linearized_) {  // the gradients, once per box, where first asked for
            Gradients();
            linearized_ = true;
        }
        if (linearFor_ != k) {
            const std::size_t ia = static_cast<std::size_t>(r.a), ib = static_cast<std::size_t>(r.b);
            linear_.gm = SubInexact(middle_[ia], middle_[ib]);
            linear_.gx = Difference(dx_[ia], dx_[ib]);
            linear_.gy = Difference(dy_[ia], dy_[ib]);
            linear_.first = AddInexact(linear_.gm, Times(linear_.gy, w0_));
            linear_.hasSecond = false;
            linearFor_ = k;
        }
        const SepBox m = MeanValue(X, r, towards);
        const rinterval& gx = linear_.gx;
        const rinterval& gy = linear_.gy;
        // Where each unknown occurs once in the relation, HC4-revise gives the hull of its
        // solutions in X, and the mean-value form no more: both, where a loose gradient
        // leaves the form well short of it (the box's own registers only, not within).
        if (onceEach_[static_cast<std::size_t>(k)] && !within_ && !IsEmpty(m) && (Loose(gx) || Loose(gy)))
            return Meet(m, Hc4Revise(X, k, towards));
        const bool flat = gx.lo <= 0 && 0 <= gx.hi && gy.lo <= 0 && 0 <= gy.hi;
        if (!flat || IsEmpty(m) || m.x.lo != X.xlo || m.x.hi != X.xhi || m.y.lo != X.ylo || m.y.hi != X.yhi)
            return m;
    }
    return Hc4Revise(X, k, towards);
}

SepBox SetSeparator::MeanValue(const PaveBox& X, const Instruction& r, Towards towards) {
    // g = a - b is g(m) + gx (x - mx) + gy (y - my) for some gradient (gx, gy) in the
    // enclosures over X, wherever in X (x, y) lies; g must lie in target.
    const rinterval target = towards == Towards::Complement ? rinterval{0, kInf}
                             : r.op == Op::Eq              ? rinterval{0, 0}
                                                           : rinterval{-kInf, 0};
    rinterval u = u0_, w = w0_;
    NarrowFactor(Remaining(target, linear_.first), linear_.gx, u);
    const bool xWhole = u.lo == u0_.lo && u.hi == u0_.hi;
    if (xWhole && !linear_.hasSecond) {  // the same for the set and its complement
        linear_.second = AddInexact(linear_.gm, Times(linear_.gx, u0_));
        linear_.hasSecond = true;
    }
    NarrowFactor(Remaining(target, xWhole ? linear_.second : AddInexact(linear_.gm, Times(linear_.gx, u))), linear_.gy, w);
    // A side not narrowed is X's, with no rounding on the way back from u and w.
    const bool yWhole = w.lo == w0_.lo && w.hi == w0_.hi;
    const SepBox result{xWhole ? rinterval{X.xlo, X.xhi} : Intersect(rinterval{X.xlo, X.xhi}, AddInexact(u, Point(mx_))),
                        yWhole ? rinterval{X.ylo, X.yhi} : Intersect(rinterval{X.ylo, X.yhi}, AddInexact(w, Point(my_)))};
    return IsEmpty(result) ? EmptyBox() : result;
}

SepBox SetSeparator::Hc4Revise(const PaveBox& X, int k, Towards towards) {
    const auto code = program_.Code();
    const Instruction& r = code[static_cast<std::size_t>(k)];
    std::copy(forward_.begin(), forward_.end(), values_.begin());
    rinterval* v = values_.data();
    rinterval& a = v[r.a];
    rinterval& b = v[r.b];
    // The closure of what the relation (or its failure) asks of its two sides.
    if (towards == Towards::Set && r.op == Op::Eq) {
        a = b = Intersect(a, b);
    } else if (towards == Towards::Set) {  // a <= b, a < b
        const rinterval a0 = a;
        a = Intersect(a, rinterval{-kInf, b.hi});
        b = Intersect(b, rinterval{a0.lo, kInf});
    } else {  // a > b, a >= b
        const rinterval a0 = a;
        a = Intersect(a, rinterval{b.lo, kInf});
        b = Intersect(b, rinterval{-kInf, a0.hi});
    }
    if (IsEmpty(a) || IsEmpty(b)) return EmptyBox();
    SepBox result = Whole(X);
    return Backward(cones_[static_cast<std::size_t>(k)], result) ? result : EmptyBox();
}

bool SetSeparator::Backward(std::span<const int> cone, SepBox& result) {
    const auto code = program_.Code();
    rinterval* v = values_.data();
    for (int j : cone) {
        const Instruction& i = code[static_cast<std::size_t>(j)];
        const rinterval z = v[i.dst];
        if (IsEmpty(z)) return false;
        if (i.op == Op::Var) {  // the unknowns are this separator's two axes; the others stay
            if (i.n == 0) result.x = Intersect(result.x, z);
            if (i.n == 1) result.y = Intersect(result.y, z);
            continue;
        }
        rinterval none = Entire();
        rinterval& p = i.a >= 0 ? v[i.a] : none;
        rinterval& q = i.b >= 0 ? v[i.b] : none;
        // Const, and the functions without a backward operator, leave their operands.
        ::Backward(i.op, z, p, q, i.n);
    }
    return !IsEmpty(result);
}

SepBox SetSeparator::WhereUndefined(const PaveBox& X, int k) {
    // A point of X where a side of relation k is undefined has a first operation, in the
    // order of evaluation, undefined there: its operands are defined there, so their values
    // lie in their enclosures over X and outside its domain, and so do the values of the
    // operations they depend on in theirs. The hull over such operations of the boxes
    // that contracting to that leaves.
    const auto code = program_.Code();
    const SepBox whole = Whole(X);
    SepBox hull = EmptyBox();
    for (int j : partials_[static_cast<std::size_t>(k)]) {
        const Instruction& i = code[static_cast<std::size_t>(j)];
        const Operator& e = OperatorOf(i.op);
        const rinterval& a = forward_[static_cast<std::size_t>(i.a)];
        if (e.defined(a, i.b >= 0 ? forward_[static_cast<std::size_t>(i.b)] : a, i.n)) continue;
        std::copy(forward_.begin(), forward_.end(), values_.begin());
        rinterval none = Entire();
        rinterval& p = values_[static_cast<std::size_t>(i.a)];
        rinterval& q = i.b >= 0 ? values_[static_cast<std::size_t>(i.b)] : none;
        e.undefined(p, q, i.n);
        SepBox box = whole;
        if (IsEmpty(p) || IsEmpty(q) || !Backward(cones_[static_cast<std::size_t>(j)], box)) continue;
        hull = Join(hull, box);
        if (hull.x.lo == X.xlo && hull.x.hi == X.xhi && hull.y.lo == X.ylo && hull.y.hi == X.yhi) break;
    }
    return hull;
}

void SetSeparator::Gradients() {
    const rinterval zero{0, 0}, one{1, 1};
    const auto code = program_.Code();
    for (const Instruction& i : code) {
        if (WritesTruth(i.op)) continue;
        const std::size_t d = static_cast<std::size_t>(i.dst);
        const std::size_t ia = static_cast<std::size_t>(std::max(i.a, 0)), ib = static_cast<std::size_t>(std::max(i.b, 0));
        const rinterval& a = forward_[ia];
        const rinterval& b = forward_[ib];
        const rinterval& z = forward_[d];
        // The derivative of op with respect to a (and b), over X, from its table entry;
        // a chain rule per axis. Where the operation has a kink in the box, the hull of
        // the one-sided derivatives (a generalised gradient: the mean-value form holds).
        if (i.op == Op::Var) {
            dx_[d] = i.n == 0 ? one : zero;
            dy_[d] = i.n == 1 ? one : zero;
            continue;
        }
        if (i.op == Op::Const) {
            dx_[d] = dy_[d] = zero;
            continue;
        }
        rinterval fa, fb;
        Derivative(i.op, a, b, z, i.n, fa, fb);
        const bool binary = OperatorOf(i.op).arity == 2;
        dx_[d] = Chain(fa, dx_[ia]);
        dy_[d] = Chain(fa, dy_[ia]);
        if (binary) {
            dx_[d] = Sum(dx_[d], Chain(fb, dx_[ib]));
            dy_[d] = Sum(dy_[d], Chain(fb, dy_[ib]));
        }
    }
}

void SetSeparator::SetOthers(std::span<const rinterval> others) {
    box_.assign(2, rinterval{0, 0});
    box_.insert(box_.end(), others.begin(), others.end());
    if (others.empty()) box_.clear();
}

tbool SetSeparator::EvaluateOthers(bool outer, const rinterval& x, const rinterval& y) {
    box_[0] = x;
    box_[1] = y;
    return outer ? program_.EvaluateOuter(box_) : program_.Evaluate(box_);
}

void SetSeparator::MiddleInto(const PaveBox& X, std::vector<rinterval>& middle) {
    const double mx = PaveMid(X.xlo, X.xhi), my = PaveMid(X.ylo, X.yhi);
    if (program_.HasQuickPasses()) {
        Evaluate(true, Point(mx), Point(my));
        std::copy(program_.OuterValues().begin(), program_.OuterValues().end(), middle.begin());
    } else {
        Evaluate(false, Point(mx), Point(my));
        std::copy(program_.Values().begin(), program_.Values().end(), middle.begin());
    }
}

void SetSeparator::Offsets(const PaveBox& X) {
    mx_ = PaveMid(X.xlo, X.xhi);
    my_ = PaveMid(X.ylo, X.yhi);
    u0_ = rinterval{X.xlo, X.xhi} - Point(mx_);
    w0_ = rinterval{X.ylo, X.yhi} - Point(my_);
    linearFor_ = -1;
}

void SetSeparator::Middle(const PaveBox& X) {
    MiddleInto(X, middle_);
    Offsets(X);
}

void SetSeparator::Separate(const PaveBox& X, SepBox& in, SepBox& out) {
    withinReady_ = contracted_ = linearized_ = within_ = false;
    // The midpoint first, so that the registers of X stay in the program's for the rest
    // (a box decided at once is rare here, and so is one where no relation has both sides
    // defined on all of it: their midpoint is the only waste). A program with quick passes
    // is evaluated by the outer one, defined everywhere.
    const bool quick = program_.HasQuickPasses();
    Middle(X);
    const rinterval x{X.xlo, X.xhi}, y{X.ylo, X.yhi};
    const tbool t = Evaluate(quick, x, y);
    evaluated_ = t;
    if (t != tb_maybe) {
        in = t == tb_true ? Whole(X) : EmptyBox();
        out = t == tb_true ? EmptyBox() : Whole(X);
        return;
    }
    std::span<const tbool> truths = quick ? program_.OuterTruths() : program_.Truths();
    forward_ = quick ? program_.OuterValues() : program_.Values();
    defined_ = quick ? std::span<const unsigned char>(everywhere_) : program_.Defined();
    Combine(X, truths, in, out);

    parent_ = X;
    parentTruthsNow_ = truths;
    contracted_ = true;
}

bool SetSeparator::CanSeparateWithin() {
    if (withinReady_ || !contracted_) return withinReady_;
    contracted_ = false;
    // What SeparateWithin needs of the last box: that each relation undecided over it has
    // both sides defined and a gradient that does not vanish; its truths and defined
    // flags, kept before the next evaluation overwrites the program's.
    if (!linearized_) return false;  // no relation asked for the gradient
    const auto code = program_.Code();
    const auto truths = parentTruthsNow_;
    for (const Instruction& r : code) {
        if (!IsRelation(r.op) || truths[static_cast<std::size_t>(r.dst)] != tb_maybe) continue;
        const std::size_t ia = static_cast<std::size_t>(r.a), ib = static_cast<std::size_t>(r.b);
        const rinterval gx = Difference(dx_[ia], dx_[ib]), gy = Difference(dy_[ia], dy_[ib]);
        if (!defined_[ia] || !defined_[ib] || (gx.lo <= 0 && 0 <= gx.hi && gy.lo <= 0 && 0 <= gy.hi)) return false;
    }
    parentTruths_.assign(truths.begin(), truths.end());
    if (!program_.HasQuickPasses()) {
        parentDefined_.assign(defined_.begin(), defined_.end());
        defined_ = parentDefined_;
    }
    withinReady_ = true;
    return true;
}

void SetSeparator::SeparateWithin(const PaveBox& a, const PaveBox& b, SepBox (&in)[2], SepBox (&out)[2]) {
    if (!Within(a) || !Within(b)) {
        SeparateWithin(a, in[0], out[0]);
        SeparateWithin(b, in[1], out[1]);
        return;
    }
    MiddleInto(a, middle_);
    middleNext_.resize(middle_.size());
    MiddleInto(b, middleNext_);
    linearized_ = within_ = true;
    Offsets(a);
    Combine(a, parentTruths_, in[0], out[0]);
    middle_.swap(middleNext_);
    Offsets(b);
    Combine(b, parentTruths_, in[1], out[1]);
}

void SetSeparator::SeparateWithin(const PaveBox& X, SepBox& in, SepBox& out) {
    if (!Within(X)) {
        Separate(X, in, out);  // not a sub-box: no gradient of it is at hand
        return;
    }
    // The truths and gradients of the enclosing box hold over X; only the midpoint is X's.
    Middle(X);
    linearized_ = within_ = true;
    Combine(X, parentTruths_, in, out);
}

void SetSeparator::Combine(const PaveBox& X, std::span<const tbool> truths, SepBox& in, SepBox& out) {
    const SepBox whole = Whole(X);
    const auto code = program_.Code();
    const auto defined = defined_;
    for (std::size_t k = 0; k < code.size(); ++k) {
        const Instruction& i = code[k];
        if (!WritesTruth(i.op)) continue;
        SepBox& ti = in_[static_cast<std::size_t>(i.dst)];
        SepBox& to = out_[static_cast<std::size_t>(i.dst)];
        const tbool tk = truths[static_cast<std::size_t>(i.dst)];
        if (tk != tb_maybe) {
            ti = tk == tb_true ? whole : EmptyBox();
            to = tk == tb_true ? EmptyBox() : whole;
            continue;
        }
        switch (i.op) {
            case Op::And:
                ti = Meet(in_[static_cast<std::size_t>(i.a)], in_[static_cast<std::size_t>(i.b)]);
                to = Join(out_[static_cast<std::size_t>(i.a)], out_[static_cast<std::size_t>(i.b)]);
                break;
            case Op::Or:
                ti = Join(in_[static_cast<std::size_t>(i.a)], in_[static_cast<std::size_t>(i.b)]);
                to = Meet(out_[static_cast<std::size_t>(i.a)], out_[static_cast<std::size_t>(i.b)]);
                break;
            case Op::Not: {
                const SepBox a = in_[static_cast<std::size_t>(i.a)];
                ti = out_[static_cast<std::size_t>(i.a)];
                to = a;
                break;
            }
            default:  // a relation
                ti = Contract(X, static_cast<int>(k), Towards::Set);
                if (IsEmpty(ti) && i.dst == program_.Result()) {  // all outside: no more to know
                    to = whole;
                    break;
                }
                // Where a side is undefined somewhere in X the relation fails there too:
                // the points where it fails with both sides defined, and those where a
                // side is not.
                if (defined[static_cast<std::size_t>(i.a)] && defined[static_cast<std::size_t>(i.b)])
                    to = Contract(X, static_cast<int>(k), Towards::Complement);
                else if (i.op == Op::Eq)
                    to = whole;  // a != b: no closed bound
                else
                    to = Join(Hc4Revise(X, static_cast<int>(k), Towards::Complement), WhereUndefined(X, static_cast<int>(k)));
                break;
        }
    }
    in = in_[static_cast<std::size_t>(program_.Result())];
    out = out_[static_cast<std::size_t>(program_.Result())];
}

