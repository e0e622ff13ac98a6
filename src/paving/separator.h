#pragma once
// Separator paving: each box is contracted towards the set and towards its complement
// by forward-backward propagation over a compiled set, the parts proven outside and
// proven inside become leaves at once, and only what is left is split.
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "set/doubles.h"
#include "set/set.h"
#include "sivia/pave.h"

// A box of the plane that may be empty (either side empty).
struct SepBox {
    rinterval x, y;
};
inline bool IsEmpty(const SepBox& b) { return IsEmpty(b.x) || IsEmpty(b.y); }

class SetSeparator {
public:
    explicit SetSeparator(SetProgram program);

    // For the box X: `in` holds every point of X in the set and `out` every point of X
    // not in it, each a sub-box of X or empty. Both are X where nothing can be shown.
    // Uses this separator's registers: one per thread (copies are independent).
    void Separate(const PaveBox& X, SepBox& in, SepBox& out);
    // For a program in more variables than the two unknowns: the values of the others
    // (variables 2 and up, in order) for the Separates that follow, which contract the
    // unknowns only, over those values. None by default.
    void SetOthers(std::span<const rinterval> others);
    // The evaluation's answer over the whole box of the last Separate: tb_true or tb_false
    // when it decided the box (in and out then the box or empty), else tb_maybe.
    tbool Evaluated() const { return evaluated_; }
    // Separate for a sub-box X of the box of the last Separate, by the mean-value form
    // with the gradient over that box (valid over X, if wider than X's own), when
    // CanSeparateWithin: every relation undecided there can be so contracted. Ask right
    // after that Separate, before anything else is evaluated.
    bool CanSeparateWithin();
    void SeparateWithin(const PaveBox& X, SepBox& in, SepBox& out);
    // SeparateWithin of the two halves a and b of the last Separate's box (each as that
    // gives it), their midpoints evaluated one after the other before either is
    // contracted, so that the two evaluations overlap.
    void SeparateWithin(const PaveBox& a, const PaveBox& b, SepBox (&in)[2], SepBox (&out)[2]);

private:
    enum class Towards { Set, Complement };

    // The sub-box of X that holds every point where relation `k` holds (Set) or fails
    // (Complement).
    SepBox Contract(const PaveBox& X, int k, Towards towards);
    // By the mean-value form of a - b about X's midpoint, from linear_; where both sides
    // are defined on all of X.
    SepBox MeanValue(const PaveBox& X, const Instruction& r, Towards towards);
    // By HC4-revise: the relation's closure asked of its sides, then each number
    // instruction's backward operator, last first, down to x and y.
    SepBox Hc4Revise(const PaveBox& X, int k, Towards towards);
    // The backward operators of `cone` (instructions, last first) over values_, the
    // unknowns' registers met on the way narrowing result; false when it comes out empty.
    bool Backward(std::span<const int> cone, SepBox& result);
    // The sub-box of X that holds every point where a side of relation `k` is undefined.
    SepBox WhereUndefined(const PaveBox& X, int k);
    // Enclosures of each number register's partial derivatives over X, from the
    // forward values in forward_.
    void Gradients();

    SetProgram program_;
    tbool evaluated_ = tb_maybe;
    // Per instruction index of a relation, and of an operation defined only in part: the
    // number instructions its operands depend on, last first; and per relation, those of
    // its instructions that are defined only in part.
    std::vector<std::vector<int>> cones_, partials_;
    // Per relation: whether each variable occurs at most once in its sides.
    std::vector<unsigned char> onceEach_;
    // Per number register: the enclosures over X and whether defined on all of X (the
    // program's registers, during Separate), at X's midpoint, the backward pass's, the
    // partial derivatives over X; and all defined, for programs with quick passes.
    std::span<const rinterval> forward_;
    std::span<const unsigned char> defined_;
    std::vector<rinterval> middle_, values_, dx_, dy_;
    std::vector<rinterval> middleNext_;  // the second half's midpoint, in SeparateWithin of two
    std::vector<unsigned char> everywhere_;
    // Whether the gradients are done.
    bool linearized_ = false;
    double mx_ = 0, my_ = 0;
    rinterval u0_{0, 0}, w0_{0, 0};  // x - mx and y - my over X
    // For relation linearFor_: a - b at the midpoint, its gradient over X, gm + gy (y - my)
    // and, once asked for, gm + gx (x - mx).
    struct Linear {
        rinterval gm, gx, gy, first, second;
        bool hasSecond;
    } linear_{};
    int linearFor_ = -1;
    std::vector<SepBox> in_, out_;  // per truth register
    // Of the last Separate's box, for SeparateWithin: the box; whether it was contracted,
    // and its truth registers then (the program's); once CanSeparateWithin found it
    // ready, those truths and the defined flags (when the program's own) kept.
    PaveBox parent_{};
    bool contracted_ = false;
    std::span<const tbool> parentTruthsNow_;
    std::vector<tbool> parentTruths_;
    std::vector<unsigned char> parentDefined_;
    bool withinReady_ = false;
    bool within_ = false;  // in SeparateWithin: the registers are the midpoint's

    // The midpoint's enclosures into middle_, and the offsets of X from it.
    void Middle(const PaveBox& X);
    // The midpoint's enclosures into `middle`; Offsets sets those of X from its midpoint.
    void MiddleInto(const PaveBox& X, std::vector<rinterval>& middle);
    void Offsets(const PaveBox& X);
    bool Within(const PaveBox& X) const {
        return withinReady_ && parent_.xlo <= X.xlo && X.xhi <= parent_.xhi && parent_.ylo <= X.ylo &&
               X.yhi <= parent_.yhi;
    }
    // The program evaluated on x × y and the other variables' values: by the outer quick
    // pass, or in full.
    [[gnu::always_inline]] tbool Evaluate(bool outer, const rinterval& x, const rinterval& y) {
        if (!box_.empty()) [[unlikely]]
            return EvaluateOthers(outer, x, y);
        return outer ? program_.EvaluateOuter(x, y) : program_.Evaluate(x, y);
    }
    tbool EvaluateOthers(bool outer, const rinterval& x, const rinterval& y);
    std::vector<rinterval> box_;  // x, y, then the other variables' values, when there are some
    // in and out from the relations' contractions and the truth registers over X.
    void Combine(const PaveBox& X, std::span<const tbool> truths, SepBox& in, SepBox& out);
};

// The separator paving as a step for StepPaver and ParallelPave. Each box is separated
// and the proven parts emitted (outside first, then inside, each as up to four rectangles
// that meet what is left only along their edges, and each closed rectangle rigorous). A
// box whose widest side is below eps, as the split made it, is then done: what is left of
// it is an undetermined leaf. Of a larger box, what is left is split, however thin it is;
// halves below eps are finished by the same step, in the paver's order (lower first),
// with the gradient of the box they came from.
struct SeparatorStep {
    SetSeparator separator;
    double eps;
    template <class Emit>
    bool operator()(PaveBox& X, Emit& emit);
};

// The box P minus the box B inside it, as up to four rectangles: left and right strips
// across all of P, then below and above B between them. Sides B shares with P give none.
template <class Emit>
void EmitDifference(const PaveBox& P, const PaveBox& B, tbool t, Emit& emit) {
    if (P.xlo < B.xlo) emit(PaveBox{P.xlo, B.xlo, P.ylo, P.yhi}, t);
    if (B.xhi < P.xhi) emit(PaveBox{B.xhi, P.xhi, P.ylo, P.yhi}, t);
    if (P.ylo < B.ylo) emit(PaveBox{B.xlo, B.xhi, P.ylo, B.ylo}, t);
    if (B.yhi < P.yhi) emit(PaveBox{B.xlo, B.xhi, B.yhi, P.yhi}, t);
}

// B (a sub-box of P) grown by one ulp on each side where it lies strictly inside P, so
// that a closed rectangle of P minus the result shares no point with B.
PaveBox Widened(const SepBox& B, const PaveBox& P);

// Emits what `in` and `out` prove of X (see SeparatorStep) and leaves in X what is left;
// false when nothing is.
template <class Emit>
bool EmitSeparated(PaveBox& X, const SepBox& in, const SepBox& out, Emit& emit) {
    if (IsEmpty(in)) {
        emit(std::as_const(X), tb_false);
        return false;
    }
    const PaveBox inner = Widened(in, X);
    EmitDifference(X, inner, tb_false, emit);
    const SepBox rest{Intersect(rinterval{inner.xlo, inner.xhi}, out.x), Intersect(rinterval{inner.ylo, inner.yhi}, out.y)};
    if (IsEmpty(rest)) {
        emit(inner, tb_true);
        return false;
    }
    const PaveBox left = Widened(rest, inner);
    EmitDifference(inner, left, tb_true, emit);
    X = left;
    return true;
}

// Whether a side of X spans at most four ulps: what the contraction leaves along a
// boundary on a line x = c or y = c (a domain edge such as |x| = 1 under sqrt(1 - x^2)),
// the closed edges' ulp on each side included. Contracting such a box again can only
// decide slivers a few ulps wide: it is split as bisection splits, and its pieces below
// eps are undetermined leaves.
inline bool Thin(const PaveBox& X) {
    auto within = [](double lo, double hi) {
        // Four ulps of a double v are at most |v| 2^-50 (or 2^-1072 among the subnormals):
        // a side wider than twice that at both ends is not thin, as most are.
        if (hi - lo > (std::fabs(lo) + std::fabs(hi)) * 0x1p-49 + 0x1p-1070) return false;
        for (int k = 0; k < 4 && lo < hi; ++k) lo = NextAbove(lo);
        return lo >= hi;
    };
    return within(X.xlo, X.xhi) || within(X.ylo, X.yhi);
}

template <class Emit>
bool SeparatorStep::operator()(PaveBox& X, Emit& emit) {
    SepBox in, out;
    const bool small = WidestSide(X) < eps;
    if (Thin(X)) {
        if (!small) return true;
        emit(std::as_const(X), tb_maybe);
        return false;
    }
    separator.Separate(X, in, out);
    if (!EmitSeparated(X, in, out, emit)) return false;
    if (small || Thin(X)) {
        if (!small) return true;
        emit(std::as_const(X), tb_maybe);
        return false;
    }
    // What is left is split. Halves below eps are finished here, in the order the paver
    // would take them, contracted by the gradient over X where it serves.
    PaveBox lower = X, upper;
    if (!SplitWidest(lower, upper) || WidestSide(lower) >= eps || WidestSide(upper) >= eps) return true;
    if (separator.CanSeparateWithin()) {
        SepBox ins[2], outs[2];
        separator.SeparateWithin(lower, upper, ins, outs);
        if (EmitSeparated(lower, ins[0], outs[0], emit)) emit(std::as_const(lower), tb_maybe);
        if (EmitSeparated(upper, ins[1], outs[1], emit)) emit(std::as_const(upper), tb_maybe);
        return false;
    }
    for (PaveBox* half : {&lower, &upper}) {
        separator.Separate(*half, in, out);
        if (EmitSeparated(*half, in, out, emit)) emit(std::as_const(*half), tb_maybe);
    }
    return false;
}
