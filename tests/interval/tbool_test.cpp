/*
 * Tests the three-valued truth type and In, which uses it to say whether one interval lies in
 * another. The answer is true for wholly inside, false for no common point and maybe for a partial
 * overlap. A last test ties In to Disjoint and Subset, so the three can't drift apart.
 */
#include "interval/tbool.h"

#include <gtest/gtest.h>

namespace {

TEST(Tbool, ValuesAndComparisons) {
    EXPECT_EQ(sizeof(tbool), 1u);
    // The stored numbers run against C++ habit: true is 0 and false is 1. Reading value as a
    // condition would invert the answer, so compare with the constants.
    EXPECT_EQ(tb_true.value, 0);
    EXPECT_EQ(tb_false.value, 1);
    EXPECT_EQ(tb_maybe.value, 2);
    EXPECT_TRUE(tbool() == tb_maybe);
    EXPECT_TRUE(tbool() != tb_true);
    EXPECT_TRUE(tbool() != tb_false);
    EXPECT_TRUE(tbool(true) == tb_true);
    EXPECT_TRUE(tbool(false) == tb_false);
    EXPECT_FALSE(tb_true == tb_false);
    tbool t = tb_true;
    t = tb_false;
    EXPECT_TRUE(t == tb_false);
}

struct InCase {
    double alo, ahi;
    tbool expected;
};

TEST(In, AgainstOneToTwo) {
    const interval target(1.0, 2.0);
    const InCase cases[] = {
        {1.2, 1.8, tb_true},  {1, 2, tb_true},     {2.5, 3, tb_false},   {-9, 0.5, tb_false},
        {0.5, 1.5, tb_maybe}, {-9, 27, tb_maybe},  {0, 1, tb_maybe},     {2, 3, tb_maybe},
        {1.5, 1.5, tb_true},  {2.25, 2.25, tb_false},
    };
    // Touching counts as overlap: [0, 1] and [2, 3] each share one end with [1, 2] and give maybe.
    // A point such as 1.5 can be just inside or outside.
    for (const InCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.alo << "," << c.ahi << "]");
        EXPECT_TRUE(In(interval(c.alo, c.ahi), target) == c.expected);
    }
}

TEST(In, EmptyOperandIsFalse) {
    interval e(1.2, 1.8);
    e.isempty = true;
    EXPECT_TRUE(In(e, interval(1.0, 2.0)) == tb_false);
    EXPECT_TRUE(In(interval(1.2, 1.8), e) == tb_false);
}

TEST(In, AgreesWithDisjointAndSubsetOverAGrid) {
    const double g[] = {-2.0, -0.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0};
    for (double a : g)
        for (double b : g)
            for (double c : g)
                for (double d : g) {
                    // The constructor orders its bounds, so all 8 * 8 * 8 * 8 combinations are
                    // usable, points included.
                    const interval x(a, b), y(c, d);
                    const tbool t = In(x, y);
                    EXPECT_EQ(t == tb_false, Disjoint(x, y));
                    // In must test disjointness before inclusion, since Subset alone ignores
                    // emptiness. What is neither disjoint nor a subset is left as maybe.
                    EXPECT_EQ(t == tb_true, !Disjoint(x, y) && Subset(x, y));
                }
}

}  // namespace
