#pragma once
#include "box/box.h"
#include "interval/tbool.h"

// Whether box X (x = X[1], y = X[2]) lies inside the ring 1 <= x² + y² + x·y <= 2:
// tb_true for all of it, tb_false for none of it, tb_maybe when the interval
// evaluation, which overestimates, cannot tell. Always inlined into the paver, which
// calls it for nearly every box.
[[gnu::always_inline]] inline tbool RingTest(const box& X) {
    const interval P = X[1] * X[2];
    const interval Sy = Sqr(X[2]);
    const interval Sx = Sqr(X[1]);
    const interval S1 = Sx + Sy;
    const interval F = S1 + P;
    return In(F, interval(1.0, 2.0));
}
