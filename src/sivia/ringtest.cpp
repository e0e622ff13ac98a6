#include "ringtest.h"

tbool RingTest(const box& X) {
    const interval P = X[1] * X[2];
    const interval Sy = Sqr(X[2]);
    const interval Sx = Sqr(X[1]);
    const interval S1 = Sx + Sy;
    const interval F = S1 + P;
    return In(F, interval(1.0, 2.0));
}
