// The q-relaxed intersection: the three answers of a box, and the hull of the points in
// at least k of some intervals against counting at sample points.
#include <gtest/gtest.h>

#include <random>

#include "data/relaxed.h"

namespace {

TEST(RelaxedTruth, CountsProvenRowsAgainstTheOutliersAllowed) {
    struct Case {
        int provenTrue, provenFalse, rows, q;
        tbool expected;
    } cases[] = {
        {10, 0, 10, 0, tb_true},  {9, 0, 10, 0, tb_maybe}, {9, 1, 10, 0, tb_false}, {8, 2, 10, 2, tb_true},
        {7, 2, 10, 2, tb_maybe},  {7, 3, 10, 2, tb_false}, {0, 2, 10, 2, tb_maybe}, {0, 0, 1, 0, tb_maybe},
        {1, 0, 3, 2, tb_true},    {0, 3, 3, 2, tb_false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelaxedTruth(c.provenTrue, c.provenFalse, c.rows, c.q), c.expected)
            << c.provenTrue << " true, " << c.provenFalse << " false of " << c.rows << ", q " << c.q;
}

TEST(HullInAtLeast, KnownCases) {
    std::vector<double> scratch;
    const std::vector<rinterval> in = {{0, 4}, {1, 5}, {2, 3}, {10, 11}, Empty()};
    struct Case {
        int count;
        rinterval expected;
    };
    // In at least 3: [2, 3] exactly, enclosed by [2, 4] (the bounds are counted apart).
    const Case cases[] = {{1, {0, 11}}, {2, {1, 5}}, {3, {2, 4}}, {4, Empty()}, {5, Empty()}, {6, Empty()}};
    for (const Case& c : cases) {
        const rinterval h = HullInAtLeast(in, c.count, scratch);
        if (IsEmpty(c.expected)) {
            EXPECT_TRUE(IsEmpty(h)) << c.count;
        } else {
            EXPECT_EQ(h.lo, c.expected.lo) << c.count;
            EXPECT_EQ(h.hi, c.expected.hi) << c.count;
        }
    }
}

// Every point of the line in at least k of the intervals lies in the hull, and its ends
// are such points whenever the hull is exact (the ends of a counted overlap).
TEST(HullInAtLeast, EnclosesEveryPointCountedAtSamples) {
    std::mt19937 random(11);
    std::vector<double> scratch;
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<rinterval> in(1 + random() % 8);
        for (rinterval& a : in) {
            const double x = random() % 64, w = random() % 16;
            a = random() % 7 ? rinterval{x, x + w} : Empty();
        }
        const int k = 1 + static_cast<int>(random() % in.size());
        const rinterval h = HullInAtLeast(in, k, scratch);
        for (double p = -1; p <= 81; p += 0.5) {
            int n = 0;
            for (const rinterval& a : in) n += !IsEmpty(a) && a.lo <= p && p <= a.hi;
            if (n >= k) {
                ASSERT_TRUE(!IsEmpty(h) && h.lo <= p && p <= h.hi) << "point " << p << ", k " << k;
            }
        }
    }
}

}  // namespace
