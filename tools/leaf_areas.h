#pragma once
// The areas of a paving's leaves by class, as bounds that hold in exact arithmetic: the
// set's area within the search box lies between the inside area and the inside plus the
// undetermined area.
#include <string>

#include "interval/tbool.h"
#include "rinterval/rinterval.h"
#include "sivia/pave.h"

class LeafAreas {
public:
    // Adds the area of leaf X to its class's.
    void Add(const PaveBox& X, tbool t) {
        rinterval& a = areas_[t.value];
        a = a + (Point(X.xhi) - Point(X.xlo)) * (Point(X.yhi) - Point(X.ylo));
    }
    // Each an interval that holds the exact sum of its class's leaves' areas.
    const rinterval& Inside() const { return areas_[tb_true.value]; }
    const rinterval& Outside() const { return areas_[tb_false.value]; }
    const rinterval& Undetermined() const { return areas_[tb_maybe.value]; }
    // The set's area within the box: at least SetLow(), at most SetHigh().
    double SetLow() const { return Inside().lo; }
    double SetHigh() const { return (Inside() + Undetermined()).hi; }

private:
    rinterval areas_[3] = {{0, 0}, {0, 0}, {0, 0}};
};

// v in `digits` significant digits, rounded down, to nearest or up (-1, 0, 1): a lower
// bound printed stays a lower bound.
std::string Decimal(double v, int digits, int direction = 0);
