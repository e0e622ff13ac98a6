#pragma once
#include "box/box.h"
#include "interval/tbool.h"

// Whether the box x × y lies inside the ring 1 <= x² + y² + x·y <= 2: tb_true for all
// of it, tb_false for none of it, tb_maybe when the interval evaluation, which
// overestimates, cannot tell. Always inlined into the pavers, which call it for nearly
// every box.
[[gnu::always_inline]] inline tbool RingTest(const interval& x, const interval& y) {
    const interval P = x * y;
    const interval Sy = Sqr(y);
    const interval Sx = Sqr(x);
    const interval S1 = Sx + Sy;
    const interval F = S1 + P;
    return In(F, interval(1.0, 2.0));
}

// The same for box X: x = X[1], y = X[2].
[[gnu::always_inline]] inline tbool RingTest(const box& X) { return RingTest(X[1], X[2]); }
