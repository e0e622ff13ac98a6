/*
 * Pins down interval arithmetic: construction, access, sum, product, square and the two relations
 * Disjoint and Subset. Tables of hand-computed cases come first, then properties checked over a
 * grid of endpoints. Much depends on the isinterval flag: when it is off, the value is a point,
 * inf alone counts and sup may hold the marker -999. ExpectFields therefore looks at the raw
 * fields, while ExpectValue looks through Inf and Sup.
 */
#include "interval/interval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Fields {
    double inf, sup;
    bool isinterval;
};

// Compares the stored fields directly, so it can see a leftover -999 in sup that the accessor
// hides for a point. It also requires the value not to be empty.
void ExpectFields(const interval& x, Fields f) {
    EXPECT_EQ(x.inf, f.inf);
    EXPECT_EQ(x.sup, f.sup);
    EXPECT_EQ(x.isinterval, f.isinterval);
    EXPECT_FALSE(x.isempty);
}

interval I(double a, double b) { return interval(a, b); }
interval P(double v) { return interval(v); }

// Bounds as the accessors see them, and whether the value is a proper interval.
void ExpectValue(const interval& x, double lo, double hi) {
    EXPECT_EQ(Inf(x), lo);
    EXPECT_EQ(Sup(x), hi);
    // A result with equal bounds has to be a point, so an operation that leaves the flag on for
    // [2, 2] fails here even though its bounds are right.
    EXPECT_EQ(x.isinterval, lo != hi);
}

TEST(IntervalConstruction, FieldsOfEachConstructor) {
    ExpectFields(interval(), {0.0, -999.0, false});
    ExpectFields(interval(2.5), {2.5, -999.0, false});
    // Bounds given in the wrong order are swapped, not treated as an empty interval.
    ExpectFields(interval(3.0, -3.0), {-3.0, 3.0, true});
    ExpectFields(interval(-3.0, 3.0), {-3.0, 3.0, true});
    ExpectFields(interval(2.0, 2.0), {2.0, 2.0, false});
}

TEST(IntervalConstruction, DefaultIsThePointZeroButForcedIntervalShowsTheMarker) {
    interval x;
    EXPECT_EQ(Inf(x), 0.0);
    EXPECT_EQ(Sup(x), 0.0);
    // Turning the flag on by hand makes Sup read the stored field, which the default constructor
    // left at the marker.
    x.isinterval = true;
    EXPECT_EQ(Sup(x), -999.0);
}

TEST(IntervalConstruction, CopyTurnsEqualBoundsIntoAPointAssignmentDoesNot) {
    interval x(1.0, 2.0);
    SetSup(x, 1.0);  // now [1, 1] still flagged as an interval
    ASSERT_TRUE(x.isinterval);

    interval assigned;
    // Assignment keeps the flag as it is, while the copy constructor below works it out again from
    // the bounds. Code that passes such a value by copy therefore sees a point where the source
    // was still flagged.
    assigned = x;
    EXPECT_TRUE(assigned.isinterval);

    const interval copied(x);
    EXPECT_FALSE(copied.isinterval);
    EXPECT_EQ(Sup(copied), 1.0);
}

TEST(IntervalConstruction, CopyCarriesEmptiness) {
    interval x(1.0, 2.0);
    x.isempty = true;
    const interval y(x);
    EXPECT_TRUE(y.isempty);
}

TEST(IntervalAccess, SettersMidAndWidth) {
    interval point(4.0);
    // On a point the upper bound can't be set on its own: the call changes no field. SetInf below
    // moves the point, and both bounds follow.
    SetSup(point, 9.0);
    ExpectFields(point, {4.0, -999.0, false});
    SetInf(point, 5.0);
    EXPECT_EQ(Inf(point), 5.0);
    EXPECT_EQ(Sup(point), 5.0);

    interval x(-3.0, 3.0);
    EXPECT_EQ(Mid(x), 0.0);
    EXPECT_EQ(Width(x), 6.0);
    // The upper bound moves from 3 to 1 while the lower is still -3, so the bounds stay in order
    // after each step.
    SetSup(x, 1.0);
    SetInf(x, -1.0);
    ExpectValue(x, -1.0, 1.0);
    EXPECT_EQ(Mid(interval(1.0, 2.0)), 1.5);
    EXPECT_EQ(Mid(P(7.0)), 7.0);
    EXPECT_EQ(Width(P(7.0)), 0.0);
}

TEST(IntervalSum, Cases) {
    ExpectValue(I(1, 2) + P(3), 4, 5);
    ExpectValue(P(3) + I(1, 2), 4, 5);
    ExpectValue(P(1) + P(2), 3, 3);
    ExpectValue(I(-1, 2) + I(3, 5), 2, 7);
    // I(1, 0) is reordered to [0, 1] on construction, so this adds [-1, 0] and [0, 1].
    ExpectValue(I(-1, 0) + I(1, 0), -1, 1);
    ExpectValue(I(-1, 1) + P(0), -1, 1);
}

TEST(IntervalSum, EqualBoundsBecomeAPoint) {
    interval x(1.0, 2.0);
    SetSup(x, 1.0);  // a degenerate interval [1, 1]
    // Both bounds come to 1 + 1 = 2, and the sum drops the flag although its left operand still
    // carried it.
    const interval s = x + P(1.0);
    EXPECT_FALSE(s.isinterval);
    EXPECT_EQ(Inf(s), 2.0);
}

TEST(IntervalSum, EmptyOperandGivesACopyOfTheFirstEmptyOne) {
    interval a(1.0, 2.0), b(5.0, 9.0);
    a.isempty = true;
    b.isempty = true;
    // With both operands empty the result takes the bounds of the left one, [1, 2], and no
    // addition happens: a sum would start at 1 + 5 = 6. When just the right one is empty, its
    // bounds come back instead.
    const interval ab = a + b;
    EXPECT_TRUE(ab.isempty);
    EXPECT_EQ(Inf(ab), 1.0);
    const interval cb = I(-4, -3) + b;
    EXPECT_TRUE(cb.isempty);
    EXPECT_EQ(Inf(cb), 5.0);
    EXPECT_EQ(Sup(cb), 9.0);
}

struct ProductCase {
    interval a, b;
    double lo, hi;
};

// One row for each combination of signs the operands can have, plus zero bounds and points. In the
// first row the endpoint products are 3, -4, -6 and 8, so both bounds come from mixed pairs: -6
// from 2 * -3 and 8 from 2 * 4. Taking lower times lower and upper times upper would give [3, 8].
TEST(IntervalProduct, EverySignCase) {
    const ProductCase cases[] = {
        {I(-1, 2), I(-3, 4), -6, 8},     // both straddle
        {I(2, 3), I(-1, 4), -3, 12},     // positive × straddling
        {I(-3, -2), I(-5, -4), 8, 15},   // negative × negative
        {P(2), I(-1, 3), -2, 6},         // point × interval
        {I(1, 2), I(3, 4), 3, 8},        // positive × positive
        {I(1, 2), I(-4, -3), -8, -3},    // positive × negative
        {I(-1, 2), I(3, 4), -4, 8},      // straddling × positive
        {I(-1, 2), I(-4, -3), -8, 4},    // straddling × negative
        {I(-3, -2), I(1, 4), -12, -2},   // negative × positive
        {I(-3, -2), I(-1, 4), -12, 3},   // negative × straddling
        {I(0, 2), I(-3, 0), -6, 0},      // zero bounds fall in the >= 0 and <= 0 cases
        {I(-2, 0), I(0, 3), -6, 0},
        {P(2), P(-3), -6, -6},           // point × point is a point
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << Inf(c.a) << "," << Sup(c.a) << "] * [" << Inf(c.b) << ","
                                        << Sup(c.b) << "]");
        ExpectValue(c.a * c.b, c.lo, c.hi);
    }
}

TEST(IntervalProduct, PointTimesZeroWidthProductIsAPointByTheConstructor) {
    // The products are 0 * -1 and 0 * 1. They compare equal whatever the sign of the zero, so the
    // result has to be a point.
    const interval r = P(0) * I(-1, 1);
    ExpectValue(r, 0, 0);
}

struct SqrCase {
    interval a;
    double lo, hi;
};

// Where the operand straddles zero the lower bound is 0, not the smaller of the squared ends: [-3,
// 2] gives [0, 9], not [4, 9]. For a wholly negative operand the ends swap, so [-3, -2] gives [4,
// 9].
TEST(IntervalSqr, Cases) {
    const SqrCase cases[] = {
        {I(-3, 2), 0, 9}, {I(-2, 3), 0, 9}, {I(-3, -2), 4, 9}, {I(2, 3), 4, 9},
        {P(-3), 9, 9},    {I(-3, 0), 0, 9}, {I(0, 2), 0, 4},   {I(-2, 2), 0, 4},
    };
    for (const SqrCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << Inf(c.a) << "," << Sup(c.a) << "]");
        ExpectValue(Sqr(c.a), c.lo, c.hi);
    }
}

TEST(IntervalSqr, IsNotTheProductWithItself) {
    // The product treats its operands as independent, so -1 * 2 = -2 is a possible value. A square
    // multiplies a number by itself and can't fall below 0, which makes Sqr the tighter bound.
    ExpectValue(I(-1, 2) * I(-1, 2), -2, 4);
    ExpectValue(Sqr(I(-1, 2)), 0, 4);
}

struct RelationCase {
    interval a, b;
    bool disjoint, subset;
};

TEST(IntervalRelations, DisjointAndSubset) {
    const RelationCase cases[] = {
        {I(0, 1), I(1, 2), false, false},    // touching is not disjoint
        {I(0, 1), I(1.5, 2), true, false},
        {I(1.5, 2), I(0, 1), true, false},
        {I(1, 1.5), I(1, 2), false, true},
        {I(0.5, 1.5), I(1, 2), false, false},
        {I(1, 2), I(1, 2), false, true},
        {P(1.5), I(1, 2), false, true},
        {P(3), I(1, 2), true, false},
        {I(0, 3), I(1, 2), false, false},
    };
    // Both relations count the ends as part of the interval: [0, 1] and [1, 2] share the point 1,
    // and [1, 2] is a subset of itself. [0, 3] around [1, 2] is neither disjoint nor a subset.
    for (const RelationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << Inf(c.a) << "," << Sup(c.a) << "] vs [" << Inf(c.b) << ","
                                        << Sup(c.b) << "]");
        EXPECT_EQ(Disjoint(c.a, c.b), c.disjoint);
        EXPECT_EQ(Subset(c.a, c.b), c.subset);
    }
}

TEST(IntervalRelations, EmptyIsDisjointFromEverythingButSubsetIgnoresIt) {
    interval e(1.2, 1.4);
    e.isempty = true;
    EXPECT_TRUE(Disjoint(e, I(1, 2)));
    EXPECT_TRUE(Disjoint(I(1, 2), e));
    // Subset compares the bounds alone and 1.2 to 1.4 lies within 1 to 2. A caller that cares
    // about emptiness has to ask Disjoint first.
    EXPECT_TRUE(Subset(e, I(1, 2)));
}

// Properties over a grid of endpoints exact in binary, so every product is exact.
std::vector<double> Grid() { return {-0.0, 0.0, -3.0, -2.5, -1.0, -0.125, 0.25, 0.5, 1.0, 1.5, 4.0}; }

std::vector<interval> GridIntervals() {
    std::vector<interval> v;
    for (double a : Grid())
        for (double b : Grid()) v.emplace_back(a, b);
    return v;
}

TEST(IntervalProperties, ProductBoundsAreTheMinAndMaxOfTheEndpointProducts) {
    for (const interval& a : GridIntervals())
        for (const interval& b : GridIntervals()) {
            // The extremes of a product lie at the ends of the operands, so these four values are
            // an independent way to find the bounds. For a point Inf and Sup agree and some of the
            // four coincide.
            const double p[] = {Inf(a) * Inf(b), Inf(a) * Sup(b), Sup(a) * Inf(b), Sup(a) * Sup(b)};
            const interval r = a * b;
            SCOPED_TRACE(testing::Message() << "[" << Inf(a) << "," << Sup(a) << "] * [" << Inf(b) << ","
                                            << Sup(b) << "]");
            EXPECT_EQ(Inf(r), *std::min_element(p, p + 4));
            EXPECT_EQ(Sup(r), *std::max_element(p, p + 4));
        }
}

TEST(IntervalProperties, SqrIsNeverNegativeAndZeroWhenStraddling) {
    for (const interval& a : GridIntervals()) {
        const interval s = Sqr(a);
        SCOPED_TRACE(testing::Message() << "[" << Inf(a) << "," << Sup(a) << "]");
        EXPECT_GE(Inf(s), 0.0);
        // Strict on both sides: an interval that ends at 0 isn't straddling, though its square
        // also starts at 0.
        if (Inf(a) < 0.0 && Sup(a) > 0.0) {
            EXPECT_EQ(Inf(s), 0.0);
        }
        EXPECT_EQ(Sup(s), std::max(Inf(a) * Inf(a), Sup(a) * Sup(a)));
        EXPECT_LE(Inf(s), Sup(s));
    }
}

TEST(IntervalProperties, ConstructorOrdersBoundsAndSumAddsThem) {
    for (double a : Grid())
        for (double b : Grid()) {
            const interval x(a, b);
            EXPECT_LE(x.inf, x.sup);
            EXPECT_EQ(x.isinterval, a != b);
            // interval(b, a) holds the same bounds as x once they are ordered, so the sum has to
            // be exactly twice each bound. For a = 4 and b = -3 that is [-6, 8].
            const interval s = x + interval(b, a);
            EXPECT_EQ(Inf(s), 2 * std::min(a, b));
            EXPECT_EQ(Sup(s), 2 * std::max(a, b));
        }
}

}  // namespace
