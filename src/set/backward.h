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
void BackwardAbs(const rinterval& z, rinterval& a);
void BackwardMin(const rinterval& z, rinterval& a, rinterval& b);
void BackwardMax(const rinterval& z, rinterval& a, rinterval& b);
