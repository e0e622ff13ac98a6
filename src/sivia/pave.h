#pragma once
// The pavers, numeric core only: the ring's own over boxes of intervals, and the general
// one for any test of a box, any search box, any epsilon.
#include <cmath>
#include <memory>
#include <utility>

#include "box/box.h"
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

// The box [xlo, xhi] x [ylo, yhi]; the pavers below are given finite bounds, lo < hi.
struct PaveBox {
    double xlo, xhi, ylo, yhi;
    friend bool operator==(const PaveBox&, const PaveBox&) = default;
};

// The most boxes waiting on the paver's stack at once. A box is pushed for each split,
// and each split halves one side (or, a few ulps wide, shrinks it by at least one ulp):
// from the widest finite width, 2^1024, a side reaches the smallest epsilon, 2^-1074, in
// fewer than 2100 splits whatever its position, so no paving of finite bounds is deeper.
inline constexpr int kPaveStackDepth = 2 * 2200;

// The midpoint (lo + hi) * 0.5 as the ring's paver computes it; where the sum overflows,
// lo * 0.5 + hi * 0.5.
inline double PaveMid(double lo, double hi) {
    const double m = (lo + hi) * 0.5;
    return std::isfinite(m) ? m : lo * 0.5 + hi * 0.5;
}

// Paves X0: depth first, lower half first, each box split on its widest side (ties: x) at
// PaveMid. A box whose widest side is below eps is a tb_maybe leaf without being tested;
// otherwise t = test(box) (tbool test(const PaveBox&)), and tb_true or tb_false makes
// it a leaf, tb_maybe splits it. sink(box, t) is called for every leaf, in order, the
// moment it is classified. A box too narrow in doubles to split (its midpoint is one
// of its bounds) is a tb_maybe leaf. Iterative over one fixed stack allocated per call:
// nothing is allocated per box, and memory does not grow with the number of leaves.
template <class Test, class Sink>
void PaveSet(const PaveBox& X0, double eps, Test&& test, Sink&& sink) {
    const std::unique_ptr<PaveBox[]> stack(new PaveBox[kPaveStackDepth]);
    int pending = 0;
    PaveBox X = X0;
    for (;;) {
        const double wx = X.xhi - X.xlo, wy = X.yhi - X.ylo;
        const bool alongY = wy > wx;
        tbool t = tb_maybe;
        bool leaf = (alongY ? wy : wx) < eps;
        double m = 0.0;
        if (!leaf) {
            t = test(std::as_const(X));
            leaf = t == tb_true || t == tb_false;
            if (!leaf) {
                const double lo = alongY ? X.ylo : X.xlo, hi = alongY ? X.yhi : X.xhi;
                m = PaveMid(lo, hi);
                leaf = !(lo < m && m < hi) || pending == kPaveStackDepth;
            }
        }
        if (leaf) {
            sink(std::as_const(X), t);
            if (pending == 0) return;
            X = stack[--pending];
            continue;
        }
        PaveBox upper = X;
        if (alongY) {
            X.yhi = m;
            upper.ylo = m;
        } else {
            X.xhi = m;
            upper.xlo = m;
        }
        stack[pending++] = upper;
    }
}

// The ring as a test for PaveSet: RingTest on the intervals [xlo, xhi] and [ylo, yhi].
// Paving [-3, 3]² at EPSILON with it gives Pave's leaves, box for box.
struct RingBoxTest {
    tbool operator()(const PaveBox& X) const {
        return RingTest(interval(X.xlo, X.xhi), interval(X.ylo, X.yhi));
    }
};
