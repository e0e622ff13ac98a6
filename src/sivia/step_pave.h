#pragma once
// Paving by steps: what is done to one box is a step, and the paver splits what a step
// leaves. Numeric core only.
#include <memory>
#include <utility>

#include "sivia/pave.h"

// What a paving does to one box is a step: `bool step(PaveBox& X, Emit& emit)` calls
// emit(box, t) for the leaves it finds in X, in paint order, and returns true when what
// is left of X (X itself, or X contracted in place) is to be split; false when X is done.
// Every paver below splits such a box on its widest side (ties: x) at PaveMid, lower
// half first, depth first; a box too narrow in doubles to split is a tb_maybe leaf.

// The general paver's rule as a step: a box whose widest side is below eps is a
// tb_maybe leaf untested, tb_true and tb_false are leaves, tb_maybe splits.
template <class Test>
struct BisectionStep {
    Test test;
    double eps;
    template <class Emit>
    bool operator()(PaveBox& X, Emit& emit) {
        const double wx = X.xhi - X.xlo, wy = X.yhi - X.ylo;
        if ((wy > wx ? wy : wx) < eps) {
            emit(std::as_const(X), tb_maybe);
            return false;
        }
        const tbool t = test(std::as_const(X));
        if (t == tb_maybe) return true;
        emit(std::as_const(X), t);
        return false;
    }
};

// Splits X on its widest side (ties: x) at PaveMid: X becomes the lower half and upper
// the upper one. False, nothing changed, when the side is too narrow to split.
inline bool SplitWidest(PaveBox& X, PaveBox& upper) {
    const bool alongY = X.yhi - X.ylo > X.xhi - X.xlo;
    const double lo = alongY ? X.ylo : X.xlo, hi = alongY ? X.yhi : X.xhi;
    const double m = PaveMid(lo, hi);
    if (!(lo < m && m < hi)) return false;
    upper = X;
    (alongY ? X.yhi : X.xhi) = m;
    (alongY ? upper.ylo : upper.xlo) = m;
    return true;
}

// Paves with a step on one thread, over a stack it keeps from one paving to the next.
class StepPaver {
public:
    StepPaver() : stack_(new PaveBox[kPaveStackDepth]) {}

    template <class Step, class Sink>
    void Run(const PaveBox& X0, Step& step, Sink& sink) {
        int pending = 0;
        PaveBox X = X0;
        for (;;) {
            if (step(X, sink)) {
                PaveBox upper;
                if (pending < kPaveStackDepth && SplitWidest(X, upper)) {
                    stack_[pending++] = upper;
                    continue;
                }
                sink(std::as_const(X), tb_maybe);
            }
            if (pending == 0) return;
            X = stack_[--pending];
        }
    }

private:
    std::unique_ptr<PaveBox[]> stack_;
};
