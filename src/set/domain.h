#pragma once
// What each number instruction computes, and where it is defined: the operator table's
// kernels, for an op known at compile time or not.
#include "operators.h"
#include "set.h"

constexpr bool IsUnary(Op op) { return OperatorOf(op).arity < 2; }

// Whether op is defined at every point of its operands' intervals (b unused by unary
// operations). Division needs 0 outside b, a negative integer power 0 outside a, a real
// power a > 0 (or a >= 0 with b > 0), sqrt a >= 0, log a > 0, tan no pole in a.
[[gnu::always_inline]] inline bool DefinedOn(Op op, const rinterval& a, const rinterval& b, int n) {
    const auto defined = OperatorOf(op).defined;
    return !defined || defined(a, b, n);
}

// The enclosure of op over the points of a (and b) where it is defined; a itself for an
// instruction that is not a number operation.
[[gnu::always_inline]] inline rinterval Apply(Op op, const rinterval& a, const rinterval& b, int n) {
    const auto forward = OperatorOf(op).forward;
    return forward ? forward(a, b, n) : a;
}
