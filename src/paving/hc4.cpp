#include "paving/hc4.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "box/pave_box.h"
#include "paving/set_node.h"
#include "set/doubles.h"
#include "set/operators.h"

namespace {

bool IsRelation(Op op) { return op == Op::Le || op == Op::Lt || op == Op::Eq; }
bool IsZeroInterval(const rinterval& a) { return a.lo == 0 && a.hi == 0; }

bool IsOne(const rinterval& a) { return a.lo == 1 && a.hi == 1; }

// The chain rule's term f * d, exact where a factor is exactly 0 or 1 (as most partial
// derivatives are: x does not depend on t), else the rounded product.
rinterval Term(const rinterval& f, const rinterval& d) {
    return IsZeroInterval(f) || IsZeroInterval(d) ? rinterval{0, 0} : IsOne(f) ? d : IsOne(d) ? f : f * d;
}

// The values left to a term when the rest of a sum is s and the sum must lie in target,
// whose bounds are 0 or infinite: -s, opened where target is.
rinterval Rest(const rinterval& target, const rinterval& s) {
    rinterval t = -s;
    if (target.lo == -kInf && !IsEmpty(t)) t.lo = -kInf;
    if (target.hi == kInf && !IsEmpty(t)) t.hi = kInf;
    return t;
}

void Fill(std::span<rinterval> to, std::span<const rinterval> from) { std::copy(from.begin(), from.end(), to.begin()); }

}  // namespace

Hc4Contractor::Hc4Contractor(SetProgram program) : program_(std::move(program)) {
    // Each relation's cone: the number instructions its sides depend on, found from its
    // operands through the instruction that writes each register, then put last first
    // (the order of a backward pass).
    const auto code = program_.Code();
    std::vector<int> writer(static_cast<std::size_t>(program_.ValueRegisters()), -1);
    for (std::size_t k = 0; k < code.size(); ++k)
        if (!WritesTruth(code[k].op)) writer[static_cast<std::size_t>(code[k].dst)] = static_cast<int>(k);
    cones_.resize(code.size());
    std::vector<unsigned char> seen(code.size());
    std::vector<int> stack;
    for (std::size_t k = 0; k < code.size(); ++k) {
        if (!IsRelation(code[k].op)) continue;
        std::fill(seen.begin(), seen.end(), 0);
        stack = {code[k].a, code[k].b};
        while (!stack.empty()) {
            const int reg = stack.back();
            stack.pop_back();
            const int w = reg < 0 ? -1 : writer[static_cast<std::size_t>(reg)];
            if (w < 0 || seen[static_cast<std::size_t>(w)]) continue;
            seen[static_cast<std::size_t>(w)] = 1;
            cones_[k].push_back(w);
            stack.push_back(code[static_cast<std::size_t>(w)].a);
            stack.push_back(code[static_cast<std::size_t>(w)].b);
        }
        std::sort(cones_[k].begin(), cones_[k].end(), std::greater<>());
    }
}

void Hc4Contractor::Gradients() {
    const rinterval zero{0, 0}, one{1, 1};
    for (const Instruction& i : program_.Code()) {
        if (WritesTruth(i.op)) continue;
        const std::span<rinterval> d = Row(grad_, i.dst);
        if (i.op == Op::Var || i.op == Op::Const) {
            std::fill(d.begin(), d.end(), zero);
            if (i.op == Op::Var && static_cast<std::size_t>(i.n) < n_) d[static_cast<std::size_t>(i.n)] = one;
            continue;
        }
        const Operator& e = OperatorOf(i.op);
        const int ia = std::max(i.a, 0), ib = std::max(i.b, 0);
        // Without a derivative in the table, any slope: the mean-value form gets nothing
        // from this register in the variables it depends on.
        rinterval fa = Entire(), fb = e.derivative ? zero : Entire();
        if (e.derivative) e.derivative(forward_[static_cast<std::size_t>(ia)], forward_[static_cast<std::size_t>(ib)],
                                       forward_[static_cast<std::size_t>(i.dst)], i.n, fa, fb);
        const std::span<rinterval> da = Row(grad_, ia), db = Row(grad_, ib);
        for (std::size_t v = 0; v < n_; ++v) {
            d[v] = Term(fa, da[v]);
            if (e.arity == 2) {
                const rinterval q = Term(fb, db[v]);
                d[v] = IsZeroInterval(q) ? d[v] : IsZeroInterval(d[v]) ? q : d[v] + q;
            }
        }
    }
}

void Hc4Contractor::Hc4Revise(int k, Towards towards, std::span<rinterval> result) {
    // The sides' closure of what the relation (or its failure) asks, on a copy of the
    // forward registers; then the backward pass.
    values_ = forward_;
    const auto code = program_.Code();
    rinterval* v = values_.data();
    const Instruction& r = code[static_cast<std::size_t>(k)];
    rinterval &a = v[r.a], &b = v[r.b];
    const rinterval a0 = a;
    if (towards == Towards::Set && r.op == Op::Eq) {
        a = b = Intersect(a, b);
    } else if (towards == Towards::Set) {  // a <= b, a < b: closed, a <= b
        a = Intersect(a, rinterval{-kInf, b.hi});
        b = Intersect(b, rinterval{a0.lo, kInf});
    } else {  // a > b, a >= b: closed, a >= b
        a = Intersect(a, rinterval{b.lo, kInf});
        b = Intersect(b, rinterval{-kInf, a0.hi});
    }
    Fill(result, box_);
    if (IsEmpty(a) || IsEmpty(b)) {
        result[0] = Empty();
        return;
    }
    for (int j : cones_[static_cast<std::size_t>(k)]) {
        const Instruction& i = code[static_cast<std::size_t>(j)];
        const rinterval z = v[i.dst];
        if (IsEmpty(z)) {
            result[0] = Empty();
            return;
        }
        if (i.op == Op::Var) {
            if (static_cast<std::size_t>(i.n) < n_) {
                rinterval& c = result[static_cast<std::size_t>(i.n)];
                c = Intersect(c, z);
            }
            continue;
        }
        rinterval none = Entire();
        rinterval& p = i.a >= 0 ? v[i.a] : none;
        rinterval& q = i.b >= 0 ? v[i.b] : none;
        if (const auto backward = OperatorOf(i.op).backward) backward(z, p, q, i.n);
    }
}

void Hc4Contractor::MeanValue(int k, Towards towards, std::span<rinterval> result) {
    // g = a - b is g(m) + sum of G_i (v_i - m_i) over the box, for some G_i in the
    // partial derivatives' enclosures over it: each variable narrowed, in turn, to the
    // values that leave g in target given the others' (Gauss-Seidel).
    const Instruction& r = program_.Code()[static_cast<std::size_t>(k)];
    const rinterval target = towards == Towards::Complement ? rinterval{0, kInf}
                             : r.op == Op::Eq              ? rinterval{0, 0}
                                                           : rinterval{-kInf, 0};
    const rinterval gm = middle_[static_cast<std::size_t>(r.a)] - middle_[static_cast<std::size_t>(r.b)];
    const std::span<rinterval> ga = Row(grad_, r.a), gb = Row(grad_, r.b);
    // Per variable: its slope g, its offset u from the midpoint, and their product p
    // (kept while u stays, so that each sum of the others costs additions only).
    scratch_.resize(3 * n_);
    const std::span<rinterval> g = std::span<rinterval>(scratch_).first(n_),
                               u = std::span<rinterval>(scratch_).subspan(n_, n_),
                               p = std::span<rinterval>(scratch_).last(n_);
    rinterval sum = gm;  // the whole sum first: within target it narrows nothing, away from it everything
    for (std::size_t i = 0; i < n_; ++i) {
        g[i] = IsZeroInterval(gb[i]) ? ga[i] : IsZeroInterval(ga[i]) ? -gb[i] : ga[i] - gb[i];
        const bool flat = IsZeroInterval(g[i]);
        u[i] = flat ? rinterval{0, 0} : result[i] - middle_box_[i];
        p[i] = flat ? rinterval{0, 0} : g[i] * u[i];
        if (!flat) sum = sum + p[i];
    }
    if (IsEmpty(Intersect(sum, target))) {
        result[0] = Empty();
        return;
    }
    if (target.lo <= sum.lo && sum.hi <= target.hi) return;
    for (std::size_t i = 0; i < n_; ++i) {
        if (IsZeroInterval(g[i])) continue;
        rinterval s = gm;
        for (std::size_t j = 0; j < n_; ++j)
            if (j != i && !IsZeroInterval(g[j])) s = s + p[j];
        const rinterval t = Rest(target, s);
        // Where both g_i and t hold 0, any v_i can do.
        if (g[i].lo <= 0 && 0 <= g[i].hi && t.lo <= 0 && 0 <= t.hi) continue;
        const rinterval narrowed = Intersect(u[i], t / g[i]);
        if (IsEmpty(narrowed)) {
            result[0] = Empty();
            return;
        }
        if (narrowed.lo == u[i].lo && narrowed.hi == u[i].hi) continue;
        u[i] = narrowed;
        p[i] = g[i] * u[i];
        result[i] = Intersect(result[i], u[i] + middle_box_[i]);
        if (IsEmpty(result[i])) return;
    }
}

void Hc4Contractor::Contract(int k, Towards towards, std::span<rinterval> result) {
    const Instruction& r = program_.Code()[static_cast<std::size_t>(k)];
    if (towards == Towards::Complement && r.op == Op::Eq) {  // a != b: no closed bound
        Fill(result, box_);
        return;
    }
    Hc4Revise(k, towards, result);
    if (IsEmptyBox(result) || !hasMiddle_) return;
    if (defined_[static_cast<std::size_t>(r.a)] && defined_[static_cast<std::size_t>(r.b)])
        MeanValue(k, towards, result);
}

void Hc4Contractor::Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) {
    Fill(in, box);
    Fill(out, box);
    if (IsEmptyBox(box)) return;
    // A program with quick passes by the outer one: as rigorous, cheaper, and defined
    // everywhere.
    const bool quick = program_.HasQuickPasses();
    const tbool t = quick ? program_.EvaluateOuter(box) : program_.Evaluate(box);
    if (t != tb_maybe) {
        (t == tb_true ? out : in)[0] = Empty();
        return;
    }
    n_ = box.size();
    box_.assign(box.begin(), box.end());
    const auto values = quick ? program_.OuterValues() : program_.Values();
    const auto truths = quick ? program_.OuterTruths() : program_.Truths();
    forward_.assign(values.begin(), values.end());
    truths_.assign(truths.begin(), truths.end());
    if (quick)
        defined_.assign(forward_.size(), 1);
    else
        defined_.assign(program_.Defined().begin(), program_.Defined().end());
    values_.resize(forward_.size());
    grad_.resize(forward_.size() * n_);
    Gradients();
    // The program at the box's midpoint, for the mean-value form (where it has one).
    middle_box_.resize(n_);
    hasMiddle_ = true;
    for (std::size_t i = 0; i < n_; ++i) {
        middle_box_[i] = Point(PaveMid(box[i].lo, box[i].hi));
        hasMiddle_ = hasMiddle_ && !IsEmpty(middle_box_[i]);
    }
    if (hasMiddle_) {
        if (quick) {
            program_.EvaluateOuter(middle_box_);
            middle_.assign(program_.OuterValues().begin(), program_.OuterValues().end());
        } else {
            program_.Evaluate(middle_box_);
            middle_.assign(program_.Values().begin(), program_.Values().end());
        }
    }
    Combine(in, out);
}

void Hc4Contractor::Combine(std::span<rinterval> in, std::span<rinterval> out) {
    const auto code = program_.Code();
    in_.resize(truths_.size() * n_);
    out_.resize(truths_.size() * n_);
    for (std::size_t k = 0; k < code.size(); ++k) {
        const Instruction& i = code[k];
        if (!WritesTruth(i.op)) continue;
        const std::span<rinterval> ti = Row(in_, i.dst), to = Row(out_, i.dst);
        const tbool tk = truths_[static_cast<std::size_t>(i.dst)];
        Fill(ti, box_);
        Fill(to, box_);
        if (tk != tb_maybe) {
            (tk == tb_true ? to : ti)[0] = Empty();
            continue;
        }
        switch (i.op) {
            case Op::And: case Op::Or: {
                // And: in both parts' in (their meet), out of either's (the hull of the outs).
                const bool isOr = i.op == Op::Or;
                std::span<rinterval> meet = isOr ? to : ti, join = isOr ? ti : to;
                join[0] = Empty();
                for (const int part : {i.a, i.b}) {
                    MeetInto(meet, isOr ? Row(out_, part) : Row(in_, part));
                    JoinInto(join, isOr ? Row(in_, part) : Row(out_, part));
                }
                break;
            }
            case Op::Not:
                Fill(ti, Row(out_, i.a));
                Fill(to, Row(in_, i.a));
                break;
            default:  // a relation
                Contract(static_cast<int>(k), Towards::Set, ti);
                // Where a side is undefined somewhere in the box the relation fails there
                // too, at points no bound on the sides can exclude.
                if (defined_[static_cast<std::size_t>(i.a)] && defined_[static_cast<std::size_t>(i.b)])
                    Contract(static_cast<int>(k), Towards::Complement, to);
                break;
        }
    }
    Fill(in, Row(in_, program_.Result()));
    Fill(out, Row(out_, program_.Result()));
}
