#pragma once
// What the paving and the painting would cost with nothing but the work itself: the
// benchmarks compare the real code against these.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace floors {

// A two-component box as four doubles; every bound of this paving is a proper interval.
struct Rect {
    double xlo, xhi, ylo, yhi;
};

// The class of a leaf, in the stored values of tbool: 0 inside, 1 outside, 2 undetermined.
enum Class : unsigned char { kInside = 0, kOutside = 1, kUndetermined = 2 };

// A closed interval [lo, hi] in plain doubles.
struct Range {
    double lo, hi;
};

// Two bounds in either order, as the interval constructor takes them.
inline Range Ordered(double a, double b) { return a > b ? Range{b, a} : Range{a, b}; }

// The interval product's sign cases, tried in the same order with the same ties.
inline Range Product(double lo1, double hi1, double lo2, double hi2) {
    if (lo1 >= 0.0) {
        if (lo2 >= 0.0) return Ordered(lo1 * lo2, hi1 * hi2);
        if (hi2 > 0.0) return Ordered(hi1 * lo2, hi1 * hi2);
        return Ordered(hi1 * lo2, lo1 * hi2);
    }
    if (hi1 > 0.0) {
        if (lo2 >= 0.0) return Ordered(lo1 * hi2, hi1 * hi2);
        if (hi2 > 0.0) {
            const double a = lo1 * hi2, b = hi1 * lo2, c = lo1 * lo2, d = hi1 * hi2;
            return Ordered(a < b ? a : b, c > d ? c : d);
        }
        return Ordered(hi1 * lo2, lo1 * lo2);
    }
    if (lo2 >= 0.0) return Ordered(lo1 * hi2, hi1 * lo2);
    if (hi2 > 0.0) return Ordered(lo1 * hi2, lo1 * lo2);
    return Ordered(hi1 * hi2, lo1 * lo2);
}

// The interval square: [0, max(lo², hi²)] when lo < 0 < hi.
inline Range Square(double lo, double hi) {
    const double lo2 = lo * lo, hi2 = hi * hi;
    if (lo < 0.0 && hi > 0.0) return Range{0.0, hi >= -lo ? hi2 : lo2};
    return Ordered(lo2, hi2);
}

// The ring test of the paver with the same operations in the same order, x·y, y², x²,
// (x² + y²) + x·y, then the inclusion in [1, 2], on plain doubles.
inline Class RingTest(const Rect& X) {
    const Range p = Product(X.xlo, X.xhi, X.ylo, X.yhi);
    const Range sy = Square(X.ylo, X.yhi);
    const Range sx = Square(X.xlo, X.xhi);
    const double lo = (sx.lo + sy.lo) + p.lo, hi = (sx.hi + sy.hi) + p.hi;
    if (1.0 > hi || lo > 2.0) return kOutside;
    if (lo >= 1.0 && hi <= 2.0) return kInside;
    return kUndetermined;
}

// The paver's recursion on the stack, without allocation: same threshold, same
// widest-side bisection (ties to x), lower half first. leaf(X, class) for every leaf.
template <class Leaf>
void Pave(const Rect& X, Leaf& leaf) {
    const double wx = X.xhi - X.xlo, wy = X.yhi - X.ylo;
    if ((wy > wx ? wy : wx) < 0.01) {
        leaf(X, kUndetermined);
        return;
    }
    const Class t = RingTest(X);
    if (t != kUndetermined) {
        leaf(X, t);
        return;
    }
    Rect lower = X, upper = X;
    if (wy > wx) {
        const double m = (X.yhi + X.ylo) * 0.5;
        lower.yhi = m;
        upper.ylo = m;
    } else {
        const double m = (X.xhi + X.xlo) * 0.5;
        lower.xhi = m;
        upper.xlo = m;
    }
    Pave(lower, leaf);
    Pave(upper, leaf);
}

// One run of pixels of one colour: buffer[offset .. offset + length) = pixel.
struct Span {
    std::uint32_t offset, length, pixel;
};

// The pixels that Rectangle(X1, Y1, X2, Y2) writes on a width x height client area
// (0x00RRGGBB, rows top to bottom), decomposed into spans in the order they are
// written: corners in any order, right and bottom edges excluded, the outermost ring
// in the pen colour, the rest in the brush colour, one pixel wide or tall all pen,
// 1x1 or empty nothing, clipped.
void AppendSpans(std::vector<Span>& spans, int width, int height, int X1, int Y1, int X2, int Y2,
                 std::uint32_t brush, std::uint32_t pen);

inline void WriteSpans(std::uint32_t* pixels, const std::vector<Span>& spans) {
    for (const Span s : spans) std::fill_n(pixels + s.offset, s.length, s.pixel);
}

}  // namespace floors
