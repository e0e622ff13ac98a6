/*
 * Checks the ring paver Pave and the painter Sivia on the search box [-3, 3] x [-3, 3]. Pave is
 * run with a collecting sink, and its leaves are checked for count, area, order and exact cover of
 * the box. Sivia draws on a form over a RecordingBackend, and its rectangles are matched one by
 * one with the leaves Pave gives, so the order of the two must agree.
 */
#include "sivia/sivia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/boxes.h"
#include "support/recording_backend.h"

namespace {

struct Leaf {
    tbool t;
    double xlo, xhi, ylo, yhi;
};

struct Collect {
    std::vector<Leaf> leaves;
    void operator()(const box& X, tbool t) { leaves.push_back({t, Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2])}); }
};

std::vector<Leaf> PaveSearchBox() {
    Collect c;
    Pave(Box2(-3, 3, -3, 3), c);
    return c.leaves;
}

// Numbers the classes for the arrays in these tests: 0 inside, 1 outside, 2 undetermined. The
// colour tables below follow the same order.
int ClassIndex(tbool t) { return t == tb_true ? 0 : t == tb_false ? 1 : 2; }

TEST(Pave, SearchBoxLeavesPerClassAndTheirAreas) {
    const std::vector<Leaf> leaves = PaveSearchBox();
    int count[3] = {0, 0, 0};
    double area[3] = {0, 0, 0};
    for (const Leaf& l : leaves) {
        ++count[ClassIndex(l.t)];
        area[ClassIndex(l.t)] += (l.xhi - l.xlo) * (l.yhi - l.ylo);
    }
    // A binary tree with n leaves has 2n - 1 nodes, and 2 * 16346 - 1 = 32691.
    EXPECT_EQ(leaves.size(), 16346u);  // a full binary tree of 32691 calls
    EXPECT_EQ(count[0], 3124);
    EXPECT_EQ(count[1], 3326);
    EXPECT_EQ(count[2], 9896);
    // Exact comparison is sound: bounds are multiples of 6/1024, so each area is a multiple of
    // 9/2^18 and the sums are held without rounding. The three areas add up to 36, the whole box.
    EXPECT_EQ(area[0], 3.4578094482421875);
    EXPECT_EQ(area[1], 32.20243835449219);
    EXPECT_EQ(area[2], 0.339752197265625);
}

TEST(Pave, DepthFirstLowerHalvesFirst) {
    const std::vector<Leaf> leaves = PaveSearchBox();
    ASSERT_GE(leaves.size(), 2u);
    EXPECT_TRUE(leaves[0].t == tb_false);
    // The splits leading here are x at 0, y at 0, then x at -1.5 because a square is split in x
    // first.
    EXPECT_EQ((std::vector<double>{leaves[0].xlo, leaves[0].xhi, leaves[0].ylo, leaves[0].yhi}),
              (std::vector<double>{-3, -1.5, -3, 0}));
    EXPECT_TRUE(leaves[1].t == tb_false);
    EXPECT_EQ((std::vector<double>{leaves[1].xlo, leaves[1].xhi, leaves[1].ylo, leaves[1].yhi}),
              (std::vector<double>{-1.5, 0, -3, -1.5}));
    // Everything in the left half [-3, 0] comes before anything in the right half.
    std::size_t firstRight = 0;
    while (firstRight < leaves.size() && leaves[firstRight].xhi <= 0) ++firstRight;
    // firstRight is the first leaf reaching past x = 0. From there on no leaf may begin left of 0.
    for (std::size_t i = firstRight; i < leaves.size(); ++i) ASSERT_GE(leaves[i].xlo, 0) << i;
    EXPECT_GT(firstRight, 0u);
    EXPECT_LT(firstRight, leaves.size());
}

TEST(Pave, LeavesPartitionTheSearchBox) {
    // Every bound is a multiple of 6/1024: count, per grid cell, the leaves covering it.
    constexpr int N = 1024;
    // 6/1024 is 0.005859375, exact in binary, so the divisions below give whole numbers: a bound
    // of -1.5 becomes 1.5 / cell = 256.
    constexpr double cell = 6.0 / N;
    std::vector<unsigned char> cover(N * N, 0);
    double smallest = 6;
    for (const Leaf& l : PaveSearchBox()) {
        const double c[] = {(l.xlo + 3) / cell, (l.xhi + 3) / cell, (l.ylo + 3) / cell, (l.yhi + 3) / cell};
        for (double v : c) ASSERT_EQ(v, static_cast<int>(v));
        // The upper index is left out, so neighbours that share an edge don't both count the cells
        // along it.
        for (int j = static_cast<int>(c[2]); j < static_cast<int>(c[3]); ++j)
            for (int i = static_cast<int>(c[0]); i < static_cast<int>(c[1]); ++i) ++cover[j * N + i];
        smallest = std::min({smallest, l.xhi - l.xlo, l.yhi - l.ylo});
    }
    // 0 would be a gap and 2 an overlap.
    for (int k = 0; k < N * N; ++k) ASSERT_EQ(cover[k], 1) << "cell " << k % N << "," << k / N;
    // Nine halvings of 6 give 0.01171875, still not below EPSILON; the tenth gives 0.005859375 and
    // ends the splitting.
    EXPECT_EQ(smallest, 0.005859375);
}

struct SingleLeafCase {
    const char* what;
    double xlo, xhi, ylo, yhi;
    TColor brush, pen;
};

TEST(Sivia, BoxesDecidedAtOnceArePaintedWithoutSplitting) {
    const SingleLeafCase cases[] = {
        {"outside", 2.25, 3, 2.25, 3, clBlue, clOlive},
        {"inside", 1.0, 1.1, 0, 0.1, clRed, clPurple},
        {"narrower than EPSILON though inside", 1.0, 1.009, 0, 0.009, clYellow, clYellow},
        {"narrower than EPSILON though outside", 2.5, 2.509, 2.5, 2.5, clYellow, clYellow},
        {"exactly EPSILON wide is tested", 0, 0.01, 1.2, 1.205, clRed, clPurple},
    };
    for (const SingleLeafCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBackend backend(1024, 768);
        TForm form(backend, kPlainForm);
        const repere R(&form, -3, 3, -3, 3);
        Sivia(R, Box2(c.xlo, c.xhi, c.ylo, c.yhi));
        // One leaf gives one rectangle, so a single call shows that the box was not split.
        ASSERT_EQ(backend.calls.size(), 1u);
        EXPECT_EQ(backend.calls[0].brush, c.brush);
        EXPECT_EQ(backend.calls[0].pen, c.pen);
        EXPECT_EQ(backend.calls[0].style, bsSolid);
    }
}

TEST(Sivia, PaintsEveryLeafInItsClassColoursInPaveOrder) {
    RecordingBackend backend(1024, 768);
    TForm form(backend, kPlainForm);
    const repere R(&form, -3, 3, -3, 3);
    const box X = Box2(-3, 3, -3, 3);
    Sivia(R, X);
    const std::vector<Leaf> leaves = PaveSearchBox();
    // Checked before the loop, which indexes both lists together.
    ASSERT_EQ(backend.calls.size(), leaves.size());
    const TColor brush[] = {clRed, clBlue, clYellow}, pen[] = {clPurple, clOlive, clYellow};
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const int k = ClassIndex(leaves[i].t);
        ASSERT_EQ(backend.calls[i].brush, brush[k]) << i;
        ASSERT_EQ(backend.calls[i].pen, pen[k]) << i;
    }
    // The first leaf is [-3, -1.5] x [-3, 0]. In x, -1.5 lies a quarter of the way across 1024
    // pixels, at 256; pixel rows grow downwards, so y = -3 lands on 768 and y = 0 on 383.
    EXPECT_EQ(backend.calls[0], (RecordedRectangle{0, 768, 256, 383, clBlue, clOlive, bsSolid}));
    EXPECT_EQ(Sup(X[1]), 3.0);  // the box paved is left as it was
}

TEST(SearchBox, IsBuiltBeforeMainAsTwoUnsetComponents) {
    // The components are indexed from 1, and the dimension is asserted first because the loop
    // reads both.
    ASSERT_EQ(X0.dim, 2);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(Inf(X0[i]), 0.0);
        EXPECT_EQ(Sup(X0[i]), -999.0);
    }
}

}  // namespace
