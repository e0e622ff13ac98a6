#pragma once
// The paver: splits a box until every piece is proven inside the ring, proven
// outside it, or narrower than EPSILON, and paints each such leaf at once.
#include "box/box.h"
#include "interval/tbool.h"
#include "repere/repere.h"
#include "sivia/ringtest.h"

// The search box, built as box(2, true) before the program entry runs; its contents
// are meaningless until a click sets them.
extern box X0;

inline constexpr double EPSILON = 0.01;

// Depth first, lower half before upper half. Calls leaf(X, t) for every leaf in
// order: t is tb_true (inside), tb_false (outside) or tb_maybe (widest side below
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

// Paves X, painting through DrawBox: inside red outlined purple, outside blue outlined
// olive, undetermined all yellow.
void Sivia(const repere& R, const box& X);
