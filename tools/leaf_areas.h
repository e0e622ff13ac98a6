#pragma once
// The areas of a paving's leaves by class, as bounds that hold in exact arithmetic: the
// set's area within the search box lies between the inside area and the inside plus the
// undetermined area.
#include <string>

#include <sivia/sivia.h>

class LeafAreas {
public:
    // Adds the area of leaf X to its class's: a few floating-point operations, on the
    // paver's path; the bounds account for their rounding afterwards.
    void Add(const sivia::Box& X, sivia::Class c) {
        sums_[static_cast<int>(c)] += (X.xhi - X.xlo) * (X.yhi - X.ylo);
        ++counts_[static_cast<int>(c)];
    }
    // The class's area as summed, to nearest: within a relative 1e-9 or so of the exact one.
    double Area(sivia::Class c) const { return sums_[static_cast<int>(c)]; }
    // Bounds of the exact sum of the class's leaves' areas.
    double Low(sivia::Class c) const;
    double High(sivia::Class c) const;
    // The set's area within the box: at least SetLow(), at most SetHigh().
    double SetLow() const { return Low(sivia::Class::inside); }
    double SetHigh() const;

private:
    double sums_[3] = {0, 0, 0};
    long long counts_[3] = {0, 0, 0};
};

// v in `digits` significant digits, rounded down, to nearest or up (-1, 0, 1): a lower
// bound printed stays a lower bound.
std::string Decimal(double v, int digits, int direction = 0);
