#include "sivia/pave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sivia/ringtest.h"
#include "support/boxes.h"

namespace {

struct Leaf {
    PaveBox box;
    tbool t;
    bool operator==(const Leaf&) const = default;
};

struct Collect {
    std::vector<Leaf> leaves;
    void operator()(const PaveBox& X, tbool t) { leaves.push_back({X, t}); }
};

double Widest(const PaveBox& X) { return std::fmax(X.xhi - X.xlo, X.yhi - X.ylo); }

TEST(PaveSet, TheRingGivesTheRingPaversLeavesBoxForBox) {
    // Pave hands out box objects indexed from 1. This sink turns each into a PaveBox, so both
    // lists hold the same type and can be compared with ==.
    struct FromBox {
        std::vector<Leaf> leaves;
        void operator()(const box& X, tbool t) {
            leaves.push_back({PaveBox{Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2])}, t});
        }
    } ring;
    Pave(Box2(-3, 3, -3, 3), ring);
    Collect general;
    PaveSet(PaveBox{-3, 3, -3, 3}, EPSILON, RingBoxTest{}, general);
    // The count is pinned first: two empty lists would also compare equal.
    ASSERT_EQ(ring.leaves.size(), 16346u);
    EXPECT_TRUE(general.leaves == ring.leaves);
}

// A test of two boxes at once is given the two halves of a split, and the paving is the
// one the test of one box gives, leaf for leaf: each half classified as its own, in its
// turn. Whether the halves come in the right order is told apart by a test that is not
// symmetric in x.
TEST(PaveSet, HalvesTestedTogetherGiveTheSameLeaves) {
    const auto test = [](const PaveBox& X) {
        return X.xhi < -1 || X.yhi < X.xlo - 2 ? tb_true : X.xlo > 1.5 ? tb_false : RingBoxTest{}(X);
    };
    struct ByTwo {
        decltype(test) one;
        int pairs = 0, singles = 0;
        tbool operator()(const PaveBox& X) {
            ++singles;
            return one(X);
        }
        void operator()(const PaveBox& a, const PaveBox& b, tbool& ta, tbool& tb) {
            ++pairs;
            ta = one(a);
            tb = one(b);
        }
    } byTwo{test};
    Collect alone, together;
    for (const double eps : {EPSILON, 0.3}) {
        PaveSet(PaveBox{-3, 3, -3, 3}, eps, test, alone);
        PaveSet(PaveBox{-3, 3, -3, 3}, eps, byTwo, together);
    }
    EXPECT_GT(byTwo.pairs, 1000);
    EXPECT_GT(byTwo.singles, 0);  // the first box, and a half beside one too narrow to test
    ASSERT_EQ(together.leaves.size(), alone.leaves.size());
    EXPECT_TRUE(together.leaves == alone.leaves);
}

// Which boxes are tested: never one narrower than eps; every other box once, in
// depth-first order, lower halves first, the widest side split (ties to x).
TEST(PaveSet, TestsEveryBoxNotNarrowerThanEpsInDepthFirstOrder) {
    std::vector<PaveBox> tested;
    Collect c;
    PaveSet(PaveBox{0, 4, 0, 2}, 1.0,
            [&](const PaveBox& X) {
                tested.push_back(X);
                // Only boxes with their lower corner at the origin stay undecided, so the tree has
                // one path down and each upper half is a leaf at once. From [0,4]x[0,2] the splits
                // go x, x (a tie), y, x (a tie), y.
                return X.xlo == 0 && X.ylo == 0 ? tb_maybe : tb_false;
            },
            c);
    const std::vector<PaveBox> expectTested{{0, 4, 0, 2}, {0, 2, 0, 2},   {0, 1, 0, 2},
                                            {0, 1, 0, 1}, {0, 0.5, 0, 1}, {0.5, 1, 0, 1},
                                            {0, 1, 1, 2}, {1, 2, 0, 2},   {2, 4, 0, 2}};
    EXPECT_TRUE(tested == expectTested);
    // The first two leaves are 0.5 by 0.5, narrower than eps = 1, so they come out as tb_maybe
    // without being tested and are absent from the list above.
    const std::vector<Leaf> expectLeaves{
        {{0, 0.5, 0, 0.5}, tb_maybe}, {{0, 0.5, 0.5, 1}, tb_maybe}, {{0.5, 1, 0, 1}, tb_false},
        {{0, 1, 1, 2}, tb_false},     {{1, 2, 0, 2}, tb_false},     {{2, 4, 0, 2}, tb_false},
    };
    EXPECT_TRUE(c.leaves == expectLeaves);
}

TEST(PaveSet, ABoxDecidedAtOnceIsOneLeaf) {
    for (tbool t : {tb_true, tb_false}) {
        Collect c;
        PaveSet(PaveBox{-1, 1, -1, 1}, 0.01, [t](const PaveBox&) { return t; }, c);
        EXPECT_TRUE(c.leaves == (std::vector<Leaf>{{{-1, 1, -1, 1}, t}}));
    }
}

// Bounds near the ends of the doubles: the midpoint of a sum that overflows, a side
// too narrow to split, and the deepest paving finite bounds allow (every leaf at the
// origin reaches eps, so the stack never runs short).
TEST(PaveSet, TerminatesAndSplitsSoundlyAtTheEndsOfTheDoubles) {
    auto always = [](const PaveBox&) { return tb_maybe; };
    {
        Collect c;
        PaveSet(PaveBox{1e308, 1.7e308, 0, 1}, 1.0,
                [](const PaveBox& X) { return X.xhi - X.xlo > 5e307 ? tb_maybe : tb_false; }, c);
        // The box is 7e307 wide in x and is split once; each half is 3.5e307 wide, under the 5e307
        // limit, and is decided. 1e308 + 1.7e308 overflows to infinity, yet the midpoint has to be
        // 1.35e308.
        ASSERT_EQ(c.leaves.size(), 2u);
        EXPECT_EQ(c.leaves[0].box.xhi, 1.35e308);
    }
    {
        const double one = 1.0, next = std::nextafter(1.0, 2.0);
        Collect c;
        // No double lies between one and next, so the x side has no midpoint of its own. Since eps
        // is far below that gap, paving can't end by width and has to stop when the widest side
        // won't split.
        PaveSet(PaveBox{one, next, 0, 1e-15}, 1e-300, always, c);
        ASSERT_FALSE(c.leaves.empty());
        for (const Leaf& l : c.leaves) {
            EXPECT_TRUE(l.t == tb_maybe);
            EXPECT_EQ(l.box.xlo, one);
            EXPECT_EQ(l.box.xhi, next);
        }
    }
    {
        const double eps = 1e-320;
        Collect c;
        PaveSet(PaveBox{-1.7e308, 1.7e308, -1.7e308, 1.7e308}, eps,
                [](const PaveBox& X) {
                    return X.xlo <= 0 && 0 <= X.xhi && X.ylo <= 0 && 0 <= X.yhi ? tb_maybe : tb_false;
                },
                c);
        int atOrigin = 0;
        for (const Leaf& l : c.leaves) {
            // Decided leaves may have any size. Only the undecided ones must have been split until
            // they were narrower than eps.
            if (l.t == tb_false) continue;
            EXPECT_LT(Widest(l.box), eps);
            atOrigin += l.box.xlo <= 0 && 0 <= l.box.xhi && l.box.ylo <= 0 && 0 <= l.box.yhi;
        }
        // The first split of each axis falls at 0, which makes the origin a corner of four
        // quadrants. Each quadrant narrows down to one leaf that touches it.
        EXPECT_EQ(atOrigin, 4);
    }
}

}  // namespace
