/*
 * Checks how a box stores, copies, measures and splits its components. Components are numbered
 * from 1 to dim and live behind the comp pointer, so the copy tests compare pointers as well as
 * bounds. Width and AxisWidest are tested before Bisect, which without an axis argument cuts the
 * widest side.
 */
#include "box/box.h"

#include <gtest/gtest.h>

#include "support/boxes.h"

namespace {

// Reads through Inf and Sup, not the raw fields, so a point shows its single value as both bounds.
void ExpectComponent(const interval& x, double lo, double hi) {
    EXPECT_EQ(Inf(x), lo);
    EXPECT_EQ(Sup(x), hi);
}

TEST(Box, FreshComponentsReadAsTheUnsetMarker) {
    const box b(2, true);
    EXPECT_EQ(b.dim, 2);
    EXPECT_FALSE(b.isempty);
    // With true the components are flagged as intervals, so Sup returns the raw -999 instead of
    // repeating the lower bound, as it does for the points below.
    for (int i = 1; i <= 2; ++i) ExpectComponent(b[i], 0.0, -999.0);
    const box points(3, false);
    for (int i = 1; i <= 3; ++i) ExpectComponent(points[i], 0.0, 0.0);
}

TEST(Box, CopiesAreDeepAndKeepFieldsAsTheyAre) {
    box a = Box2(0, 1, 0, 2);
    SetSup(a[1], 0.0);  // [0, 0] still flagged: plain assignment must keep the flag
    a.isempty = true;
    const box b(a);
    EXPECT_NE(b.comp, a.comp);
    EXPECT_TRUE(b[1].isinterval);
    EXPECT_TRUE(b.isempty);
    // Written after the copy was made: if both boxes shared storage, b[2] would now read [5, 6].
    a[2] = interval(5.0, 6.0);
    ExpectComponent(b[2], 0, 2);
}

TEST(Box, AssignmentTakesTheSourceDimension) {
    box target(2, true);
    box three(3, true);
    for (int i = 1; i <= 3; ++i) three[i] = interval(i, 2.0 * i);
    // The target was built with two components, so the assignment has to make room for a third as
    // well as copy the bounds.
    target = three;
    EXPECT_EQ(target.dim, 3);
    EXPECT_NE(target.comp, three.comp);
    for (int i = 1; i <= 3; ++i) ExpectComponent(target[i], i, 2.0 * i);
    box& same = target;
    target = same;  // self-assignment keeps the contents
    ExpectComponent(target[3], 3, 6);
}

TEST(Box, WidthAndWidestAxis) {
    EXPECT_EQ(Width(Box2(0, 1, 0, 2)), 2.0);
    EXPECT_EQ(AxisWidest(Box2(0, 1, 0, 2)), 2);
    EXPECT_EQ(AxisWidest(Box2(0, 2, 0, 1)), 1);
    EXPECT_EQ(AxisWidest(Box2(-3, 3, -3, 3)), 1);  // ties go to x
    box points(2, false);
    EXPECT_EQ(Width(points), 0.0);

    box three(3, true);
    for (int i = 1; i <= 3; ++i) three[i] = interval(0.0, 1.0);
    EXPECT_EQ(AxisWidest(three), 1);  // a three-way tie
    three[3] = interval(0.0, 4.0);
    EXPECT_EQ(AxisWidest(three), 3);
    EXPECT_EQ(Width(three), 4.0);
    three[2] = interval(0.0, 4.0);
    // Axes 2 and 3 now tie at width 4 and the lower number wins.
    EXPECT_EQ(AxisWidest(three), 2);
}

struct BisectCase {
    double xlo, xhi, ylo, yhi;
    double x1[4], x2[4];  // expected halves: xlo, xhi, ylo, yhi
};

TEST(Box, BisectSplitsTheWidestSideAtItsMidpoint) {
    const BisectCase cases[] = {
        {-3, 3, -3, 3, {-3, 0, -3, 3}, {0, 3, -3, 3}},
        {0, 1, 0, 2, {0, 1, 0, 1}, {0, 1, 1, 2}},
        {-3, 0, -3, 3, {-3, 0, -3, 0}, {-3, 0, 0, 3}},
    };
    for (const BisectCase& c : cases) {
        box b1(2, true), b2(2, true);
        // For [0, 1] x [0, 2] the widest side is y, its midpoint is 1, and the halves are y in [0,
        // 1] and y in [1, 2] with x untouched. Both halves keep the cut itself, so they share an
        // edge.
        Bisect(Box2(c.xlo, c.xhi, c.ylo, c.yhi), b1, b2);
        ExpectComponent(b1[1], c.x1[0], c.x1[1]);
        ExpectComponent(b1[2], c.x1[2], c.x1[3]);
        ExpectComponent(b2[1], c.x2[0], c.x2[1]);
        ExpectComponent(b2[2], c.x2[2], c.x2[3]);
    }
}

TEST(Box, BisectAlongAPointComponent) {
    box b(2, true);
    b[1] = interval(2.0);
    b[2] = interval(0.0, 1.0);
    box b1(2, true), b2(2, true);
    // The explicit axis overrides the choice of the widest, which would be 2. The midpoint of the
    // point 2 is 2, so both halves keep it.
    Bisect(b, b1, b2, 1);
    ExpectComponent(b1[1], 2, 2);
    ExpectComponent(b2[1], 2, 2);
    ExpectComponent(b1[2], 0, 1);
}

}  // namespace
