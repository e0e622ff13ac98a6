#pragma once
// The pavers, numeric core only: the ring's own over boxes of intervals, the general
// one for any test of a box, any search box, any epsilon, and paving by steps (what is
// done to one box is a step; the paver splits what a step leaves).
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

#include "box/box.h"
#include "box/pave_box.h"
#include "interval/tbool.h"
#include "sivia/ringtest.h"

inline constexpr double EPSILON = 0.01;

// Splits X until every piece is proven inside the ring, proven outside it, or narrower
// than EPSILON. Depth first, lower half before upper half. Calls leaf(X, t) for every
// leaf in order: t is tb_true (inside), tb_false (outside) or tb_maybe (widest side below
// EPSILON; the ring test is not evaluated for such a box).
template <class Leaf>
void Pave(const box& X, Leaf& leaf) {
    box B1(2, true), B2(2, true);
    const int k = AxisWidest(X);  // Width(X) is Width(X[k]), Bisect(X, B1, B2) splits k
    if (Width(X[k]) < EPSILON) {
        leaf(X, tb_maybe);
        return;
    }
    const tbool t = RingTest(X);
    if (t == tb_true) {
        leaf(X, tb_true);
    } else if (t != tb_false) {
        Bisect(X, B1, B2, k);
        Pave(B1, leaf);
        Pave(B2, leaf);
    } else {
        leaf(X, tb_false);
    }
}

// The most boxes waiting on the paver's stack at once. A box is pushed for each split,
// and each split halves one side (or, a few ulps wide, shrinks it by at least one ulp):
// from the widest finite width, 2^1024, a side reaches the smallest epsilon, 2^-1074, in
// fewer than 2100 splits whatever its position, so no paving of finite bounds is deeper.
inline constexpr int kPaveStackDepth = 2 * 2200;

// What a paving does to one box is a step: `bool step(PaveBox& X, Emit& emit)` calls
// emit(box, t) for the leaves it finds in X, in paint order, and returns true when what
// is left of X (X itself, or X contracted in place) is to be split; false when X is done.
// Every paver below splits such a box on its widest side (ties: x) at PaveMid, lower
// half first, depth first; a box too narrow in doubles to split is a tb_maybe leaf.

// A test that can classify two boxes at once: test(a, b, ta, tb) gives ta = test(a) and
// tb = test(b), whatever it does inside.
template <class Test>
concept PairTest = requires(Test& test, const PaveBox& X, tbool& t) { test(X, X, t, t); };

// What was found of a box before its turn, when the halves of a split were looked at
// together: its class (known), or that its widest side is below eps (narrow).
struct KnownClass {
    tbool t;
    bool known = false;
    bool narrow = false;
};

// A step that classifies the two halves of a split when they are made: Halves(lower,
// upper, kl, ku) may fill kl and ku, and the step on each half is then given its own.
template <class Step>
concept HalvesStep = requires(Step& step, const PaveBox& X, KnownClass& k) { step.Halves(X, X, k, k); };

// The general paver's rule as a step: a box whose widest side is below eps is a
// tb_maybe leaf untested, tb_true and tb_false are leaves, tb_maybe splits. With a test
// of two boxes at once, the two halves of a split that are both to be tested are tested
// together; each is still classified in its turn, so the leaves and their order are
// the same.
template <class Test>
struct BisectionStep {
    Test test;
    double eps;
    template <class Emit>
    bool operator()(PaveBox& X, Emit& emit) {
        return (*this)(X, KnownClass{}, emit);
    }
    template <class Emit>
    bool operator()(PaveBox& X, const KnownClass& known, Emit& emit) {
        if (known.narrow || (!known.known && WidestSide(X) < eps)) {
            emit(std::as_const(X), tb_maybe);
            return false;
        }
        const tbool t = known.known ? known.t : test(std::as_const(X));
        if (t == tb_maybe) return true;
        emit(std::as_const(X), t);
        return false;
    }
    void Halves(const PaveBox& lower, const PaveBox& upper, KnownClass& kl, KnownClass& ku)
        requires PairTest<std::remove_reference_t<Test>>
    {
        kl.narrow = WidestSide(lower) < eps;
        ku.narrow = WidestSide(upper) < eps;
        kl.known = ku.known = !kl.narrow && !ku.narrow;
        if (kl.known) test(lower, upper, kl.t, ku.t);
    }
};

// Paves with a step on one thread, over a stack it keeps from one paving to the next.
class StepPaver {
public:
    StepPaver() : stack_(new PaveBox[kPaveStackDepth]) {}

    // With a step of HalvesStep, the halves of each split are looked at together, and
    // what was found of the upper half is kept on the stack beside it.
    template <class Step, class Sink>
    void Run(const PaveBox& X0, Step& step, Sink& sink) {
        constexpr bool halves = HalvesStep<Step>;
        if (halves && !known_) known_.reset(new KnownClass[kPaveStackDepth]);
        int pending = 0;
        PaveBox X = X0;
        KnownClass k;
        for (;;) {
            bool split;
            if constexpr (halves) split = step(X, std::as_const(k), sink);
            else split = step(X, sink);
            if (split) {
                PaveBox upper;
                if (pending < kPaveStackDepth && SplitWidest(X, upper)) {
                    if constexpr (halves) step.Halves(std::as_const(X), std::as_const(upper), k, known_[pending]);
                    stack_[pending++] = upper;
                    continue;
                }
                sink(std::as_const(X), tb_maybe);
            }
            if (pending == 0) return;
            --pending;
            X = stack_[pending];
            if constexpr (halves) k = known_[pending];
        }
    }

private:
    std::unique_ptr<PaveBox[]> stack_;
    std::unique_ptr<KnownClass[]> known_;
};

// Paves X0: depth first, lower half first, each box split on its widest side (ties: x) at
// PaveMid. A box whose widest side is below eps is a tb_maybe leaf without being tested;
// otherwise t = test(box) (tbool test(const PaveBox&)), and tb_true or tb_false makes
// it a leaf, tb_maybe splits it. sink(box, t) is called for every leaf, in order, the
// moment it is classified. A box too narrow in doubles to split (its midpoint is one
// of its bounds) is a tb_maybe leaf. Iterative over one fixed stack allocated per call:
// nothing is allocated per box, and memory does not grow with the number of leaves.
template <class Test, class Sink>
void PaveSet(const PaveBox& X0, double eps, Test&& test, Sink&& sink) {
    BisectionStep<Test&> step{test, eps};
    StepPaver().Run(X0, step, sink);
}

// The ring as a test for PaveSet: RingTest on the intervals [xlo, xhi] and [ylo, yhi].
// Paving [-3, 3]² at EPSILON with it gives Pave's leaves, box for box.
struct RingBoxTest {
    tbool operator()(const PaveBox& X) const {
        return RingTest(interval(X.xlo, X.xhi), interval(X.ylo, X.yhi));
    }
};
