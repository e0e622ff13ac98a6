#pragma once
// Backward (projection) operators for forward-backward contraction: given the operands'
// enclosures and an enclosure z that the result is known to lie in, each narrows its
// operands to hulls of the operand values that can give a result in z. They only ever
// narrow, and never drop a point that does: for z = a + b, every a0 in a with
// a0 + b0 in z for some b0 in b stays in the new a. An operand that no point can satisfy
// becomes empty. Where an operation is defined only in part (sqrt, log, /), points
// outside its domain are dropped too.
#include "rinterval/rinterval.h"

void BackwardAdd(const rinterval& z, rinterval& a, rinterval& b);
void BackwardSub(const rinterval& z, rinterval& a, rinterval& b);  // z = a - b
void BackwardNeg(const rinterval& z, rinterval& a);
void BackwardMul(const rinterval& z, rinterval& a, rinterval& b);
void BackwardDiv(const rinterval& z, rinterval& a, rinterval& b);  // z = a / b, b != 0
void BackwardSqr(const rinterval& z, rinterval& a);
void BackwardPowInt(const rinterval& z, rinterval& a, int n);       // n >= 1; other n: no change
void BackwardSqrt(const rinterval& z, rinterval& a);
void BackwardExp(const rinterval& z, rinterval& a);
void BackwardLog(const rinterval& z, rinterval& a);
void BackwardAtan(const rinterval& z, rinterval& a);
void BackwardTan(const rinterval& z, rinterval& a);                // on up to a few branches
void BackwardPow(const rinterval& z, rinterval& a, rinterval& b);  // real power: a >= 0; b stays
void BackwardAbs(const rinterval& z, rinterval& a);
void BackwardMin(const rinterval& z, rinterval& a, rinterval& b);
void BackwardMax(const rinterval& z, rinterval& a, rinterval& b);

// Where an operation is undefined, for the separator's bound on where a formula fails:
// the operand narrowed to the closure of the values outside its domain.
void UndefinedAtZero(rinterval& a);         // 1/a, a^-n: a = 0
void UndefinedAtNonPositive(rinterval& a);  // sqrt (a < 0), log, real powers (a <= 0)
void UndefinedAtPoles(rinterval& a);        // tan: the hull of the poles pi/2 + k*pi in a
