#include "backward.h"

#include "doubles.h"

#include <cmath>
#include <limits>

namespace {

const rinterval kNonNegative{0.0, kInf};

bool HoldsZero(const rinterval& a) { return a.lo <= 0 && 0 <= a.hi; }

// a narrowed to the values whose absolute value lies in r (r >= 0).
rinterval Symmetric(const rinterval& a, const rinterval& r) { return Hull(Intersect(a, r), Intersect(a, -r)); }

// Bounds on v^(1/n) for v >= 0: lo below it, hi above.
double RootLo(double v, const rinterval& inv) {
    if (v == 0 || v == kInf) return v;
    return Pow(Point(v), inv).lo;
}
double RootHi(double v, const rinterval& inv) {
    if (v == 0 || v == kInf) return v;
    return Pow(Point(v), inv).hi;
}

}  // namespace

void BackwardAdd(const rinterval& z, rinterval& a, rinterval& b) {
    a = Intersect(a, z - b);
    b = Intersect(b, z - a);
}

void BackwardSub(const rinterval& z, rinterval& a, rinterval& b) {
    a = Intersect(a, z + b);
    b = Intersect(b, a - z);
}

void BackwardNeg(const rinterval& z, rinterval& a) { a = Intersect(a, -z); }

void BackwardMul(const rinterval& z, rinterval& a, rinterval& b) {
    // Where both b and z hold 0, a * 0 = 0 lies in z for any a.
    if (!(HoldsZero(b) && HoldsZero(z))) a = Intersect(a, z / b);
    if (!(HoldsZero(a) && HoldsZero(z))) b = Intersect(b, z / a);
}

void BackwardDiv(const rinterval& z, rinterval& a, rinterval& b) {
    a = Intersect(a, z * b);
    // Where both a and z hold 0, 0 / b = 0 lies in z for any b.
    if (!(HoldsZero(a) && HoldsZero(z))) b = Intersect(b, a / z);
}

void BackwardSqr(const rinterval& z, rinterval& a) { a = Symmetric(a, Sqrt(Intersect(z, kNonNegative))); }

void BackwardPowInt(const rinterval& z, rinterval& a, int n) {
    if (n < 1) return;
    if (n == 1) {
        a = Intersect(a, z);
        return;
    }
    const rinterval inv = Point(1.0) / Point(static_cast<double>(n));
    if (n % 2 == 0) {
        const rinterval w = Intersect(z, kNonNegative);
        a = IsEmpty(w) ? Empty() : Symmetric(a, rinterval{RootLo(w.lo, inv), RootHi(w.hi, inv)});
        return;
    }
    if (IsEmpty(z)) {
        a = Empty();
        return;
    }
    const double lo = z.lo >= 0 ? RootLo(z.lo, inv) : -RootHi(-z.lo, inv);
    const double hi = z.hi >= 0 ? RootHi(z.hi, inv) : -RootLo(-z.hi, inv);
    a = Intersect(a, rinterval{lo, hi});
}

void BackwardSqrt(const rinterval& z, rinterval& a) {
    a = Intersect(Intersect(a, kNonNegative), Sqr(Intersect(z, kNonNegative)));
}

void BackwardExp(const rinterval& z, rinterval& a) {
    const rinterval w = Intersect(z, kNonNegative);
    a = IsEmpty(w) || w.hi == 0 ? Empty() : Intersect(a, Log(w));
}

void BackwardLog(const rinterval& z, rinterval& a) { a = Intersect(Intersect(a, kNonNegative), Exp(z)); }

void BackwardAtan(const rinterval& z, rinterval& a) {
    const rinterval halfPi = Pi() * Point(0.5);
    const rinterval w = Intersect(z, rinterval{-halfPi.hi, halfPi.hi});
    if (IsEmpty(w)) {
        a = Empty();
        return;
    }
    // On (-pi/2, pi/2), where atan's values lie, tan is its increasing inverse.
    if (TanPoleFree(w)) a = Intersect(a, Tan(w));
}

void BackwardAbs(const rinterval& z, rinterval& a) { a = Symmetric(a, Intersect(z, kNonNegative)); }

void BackwardMin(const rinterval& z, rinterval& a, rinterval& b) {
    if (IsEmpty(z)) {
        a = b = Empty();
        return;
    }
    const rinterval a0 = a;
    // Both operands are at least the minimum; one that is surely above it leaves the
    // other equal to it.
    a = Intersect(a, rinterval{z.lo, kInf});
    b = Intersect(b, rinterval{z.lo, kInf});
    if (b.lo > z.hi) a = Intersect(a, z);
    if (a0.lo > z.hi) b = Intersect(b, z);
}

void BackwardMax(const rinterval& z, rinterval& a, rinterval& b) {
    if (IsEmpty(z)) {
        a = b = Empty();
        return;
    }
    const rinterval a0 = a;
    a = Intersect(a, rinterval{-kInf, z.hi});
    b = Intersect(b, rinterval{-kInf, z.hi});
    if (b.hi < z.lo) a = Intersect(a, z);
    if (a0.hi < z.lo) b = Intersect(b, z);
}
