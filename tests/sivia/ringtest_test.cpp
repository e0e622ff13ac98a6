/*
 * Runs RingTest over a table of boxes and compares each answer with the expected class. Every case
 * goes through both overloads, the one taking a box and the one taking two intervals, so they
 * can't drift apart.
 */
#include "sivia/ringtest.h"

#include <gtest/gtest.h>

namespace {

// Equal bounds make a side a single point, so {1, 1, 0, 0} asks about the point (1, 0). It lies on
// the ring's inner edge and counts as inside.
struct RingCase {
    double xlo, xhi, ylo, yhi;
    tbool expected;
};

TEST(RingTest, Cases) {
    const RingCase cases[] = {
        {-3, 3, -3, 3, tb_maybe},     {1.0, 1.1, 0, 0.1, tb_true},   {-0.1, 0.1, -0.1, 0.1, tb_false},
        {2.25, 3, 2.25, 3, tb_false}, {-3, 0, -3, 3, tb_maybe},      {1, 1, 0, 0, tb_true},
        {1, 1, 1, 1, tb_false},       // 3: a point outside
        {0, 1, 0, 0, tb_maybe},       // touches 1 from below
        {-1, -1, 0, 0, tb_true},      // the ring is symmetric about the origin
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.xlo << "," << c.xhi << "] x [" << c.ylo << "," << c.yhi << "]");
        box X(2, true);
        X[1] = interval(c.xlo, c.xhi);
        X[2] = interval(c.ylo, c.yhi);
        EXPECT_TRUE(RingTest(X) == c.expected) << int(RingTest(X).value);
        EXPECT_TRUE(RingTest(interval(c.xlo, c.xhi), interval(c.ylo, c.yhi)) == c.expected);
    }
}

}  // namespace
