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

// Bounded a where the branches or poles of tan can be counted: kPi a multiple of pi
// exactly enough that k * pi + a piece of a branch is held by the enclosures below.
constexpr double kTanReach = 1e9;
bool TanCountable(const rinterval& a) { return !IsEmpty(a) && -kTanReach <= a.lo && a.hi <= kTanReach; }

// An enclosure of (k + offset) * pi, k an integer well within the doubles.
rinterval PiTimes(double k, double offset) { return (Point(k) + Point(offset)) * Pi(); }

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

void BackwardTan(const rinterval& z, rinterval& a) {
    if (IsEmpty(z)) {
        a = Empty();
        return;
    }
    if (!TanCountable(a)) return;
    // Branch k is (k pi - pi/2, k pi + pi/2), where tan is increasing and its inverse is
    // atan + k pi. A branch more on each side costs nothing but a piece that is empty.
    const double first = std::floor(a.lo / 3.141592653589793 + 0.5) - 1;
    const double last = std::floor(a.hi / 3.141592653589793 + 0.5) + 1;
    if (last - first > 8) return;
    const rinterval w = Atan(z);
    rinterval r = Empty();
    for (double k = first; k <= last; ++k) {
        const rinterval piece = Intersect(a, w + PiTimes(k, 0));
        if (!IsEmpty(piece)) r = IsEmpty(r) ? piece : Hull(r, piece);
    }
    a = r;
}

void BackwardPow(const rinterval& z, rinterval& a, rinterval& b) {
    a = Intersect(a, kNonNegative);
    const rinterval w = Intersect(z, kNonNegative);
    if (IsEmpty(w) || IsEmpty(b)) {
        a = Empty();
        return;
    }
    // a^e = w for a >= 0 and e != 0 is a = w^(1/e) (0 only where e > 0); e = 0 gives 1
    // whatever a is.
    if (!(b.lo > 0 || b.hi < 0) || !std::isfinite(b.lo) || !std::isfinite(b.hi)) return;
    a = Intersect(a, Pow(w, Point(1.0) / b));
}

void UndefinedAtZero(rinterval& a) { a = Intersect(a, rinterval{0, 0}); }

void UndefinedAtNonPositive(rinterval& a) { a = Intersect(a, rinterval{-kInf, 0}); }

void UndefinedAtPoles(rinterval& a) {
    if (!TanCountable(a)) return;  // all of a: a hull of the poles in it, and sound
    // The first pole at or above a.lo and the last at or below a.hi lie among the two or
    // three candidates nearest each end.
    const double lo = std::floor(a.lo / 3.141592653589793 - 0.5) - 1;
    const double hi = std::ceil(a.hi / 3.141592653589793 - 0.5) + 1;
    double first = lo, last = hi;
    while (first <= hi && PiTimes(first, 0.5).hi < a.lo) ++first;
    while (last >= lo && PiTimes(last, 0.5).lo > a.hi) --last;
    if (first > last) {
        a = Empty();
        return;
    }
    a = Intersect(a, rinterval{PiTimes(first, 0.5).lo, PiTimes(last, 0.5).hi});
}
