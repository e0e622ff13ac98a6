// The ring written as a set classifies every box of the default paving as the built-in
// ring test does, although one rounds outwards and the other to nearest.
#include <gtest/gtest.h>

#include "box/box.h"
#include "set/set.h"
#include "sivia/ringtest.h"

namespace {

struct Walk {
    SetProgram& set;
    long tested = 0, leaves = 0, disagreements = 0;

    // The default paving's rule: a box narrower than 0.01 is a leaf without a test,
    // else the ring test decides, and undetermined boxes split along the widest side.
    void Visit(const box& X) {
        const int k = AxisWidest(X);
        if (Width(X[k]) < 0.01) {
            ++leaves;
            return;
        }
        const tbool ring = RingTest(X);
        const tbool formula = set.Classify(Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2]));
        ++tested;
        if (!(ring == formula) && ++disagreements <= 5)
            ADD_FAILURE() << "[" << Inf(X[1]) << ", " << Sup(X[1]) << "] x [" << Inf(X[2]) << ", " << Sup(X[2])
                          << "]: ring " << int(ring.value) << ", formula " << int(formula.value);
        if (ring == tb_maybe) {
            box B1(2, true), B2(2, true);
            Bisect(X, B1, B2, k);
            Visit(B1);
            Visit(B2);
        } else {
            ++leaves;
        }
    }
};

TEST(RingAsASet, ClassifiesEveryBoxOfTheDefaultPavingAsTheRingTest) {
    ParseResult r = ParseSet("1 <= x^2 + y^2 + x*y <= 2");
    ASSERT_TRUE(r.ok);
    Walk walk{r.program};
    box X(2, true);
    X[1] = interval(-3.0, 3.0);
    X[2] = interval(-3.0, 3.0);
    walk.Visit(X);
    EXPECT_EQ(walk.disagreements, 0);
    EXPECT_EQ(walk.leaves, 16346);
    EXPECT_GT(walk.tested, walk.leaves / 2);
}

}  // namespace
