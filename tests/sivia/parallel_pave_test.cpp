#include "sivia/parallel_pave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sivia/leaves.h"
#include "sivia/ringtest.h"

namespace {

// The leaves as one running hash, for pavings too large to keep.
struct Digest {
    unsigned long long hash = 1469598103934665603ull, count = 0;
    void operator()(const PaveBox& X, tbool t) {
        unsigned char bytes[sizeof X + 1];
        std::memcpy(bytes, &X, sizeof X);
        bytes[sizeof X] = t.value;
        for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
        ++count;
    }
    friend bool operator==(const Digest&, const Digest&) = default;
};

tbool Ring(const PaveBox& X) {
    box B(2, true);
    B[1] = interval(X.xlo, X.xhi);
    B[2] = interval(X.ylo, X.yhi);
    return RingTest(B);
}

// The unit disc, in plain doubles: only the shape of the tree matters here.
tbool Disc(const PaveBox& X) {
    auto lo2 = [](double lo, double hi) { return lo > 0 ? lo * lo : hi < 0 ? hi * hi : 0.0; };
    auto hi2 = [](double lo, double hi) { return std::max(lo * lo, hi * hi); };
    const double lo = lo2(X.xlo, X.xhi) + lo2(X.ylo, X.yhi), hi = hi2(X.xlo, X.xhi) + hi2(X.ylo, X.yhi);
    return hi <= 1 ? tb_true : lo > 1 ? tb_false : tb_maybe;
}

// Never decides: every box is split down to eps, a full tree.
tbool Undecided(const PaveBox&) { return tb_maybe; }

template <class Sink>
void Sequential(const PaveBox& X0, double eps, TestFn test, Sink& sink) {
    PaveSet(X0, eps, test, sink);
}

using Case = PavingCase;

const Case kCases[] = {
    {"ring", {-3, 3, -3, 3}, 0.01, Ring},
    {"ring_off_centre", {-0.5, 2.75, -1.25, 1.5}, 0.003, Ring},
    {"disc_wide_box", {-4, 4, -1, 1}, 0.01, Disc},
    {"undecided", {0, 1, 0, 1}, 1.0 / 64, Undecided},
    {"strip", {0, 1, 0, 1}, 1e-3, Strip},
    {"one_leaf", {0, 1, 0, 1}, 2.0, Ring},
};

// Small windows and lanes make the threads wait on each other all the time: the order
// must hold however far ahead a worker gets. Lanes of one leaf, of a few hand-overs, and
// shorter than one hand-over.
const ParallelOptions kOptions[] = {
    {2}, {8}, {3, 2, 3, 1}, {8, 3, 7, 20}, {8, 16, 64, 50},
};

TEST(ParallelPave, SameLeavesInTheSameOrderAsOneThread) {
    for (const Case& c : kCases) {
        Collect one;
        Sequential(c.X0, c.eps, c.test, one);
        ASSERT_FALSE(one.leaves.empty());
        for (const ParallelOptions& o : kOptions) {
            Collect many;
            ParallelPave(c.X0, c.eps, BisectionStep<TestFn>{c.test, c.eps}, many, o);
            EXPECT_TRUE(many.leaves == one.leaves)
                << c.name << " threads " << o.threads << " window " << o.window << " chunk " << o.chunk << " lane "
                << o.lane << ": " << many.leaves.size() << " leaves, one thread " << one.leaves.size();
        }
    }
}

TEST(ParallelPave, OneThreadIsTheGeneralPaver) {
    for (const Case& c : kCases) {
        Collect general, one;
        Sequential(c.X0, c.eps, c.test, general);
        ParallelPave(c.X0, c.eps, BisectionStep<TestFn>{c.test, c.eps}, one, ParallelOptions{1});
        EXPECT_TRUE(one.leaves == general.leaves) << c.name;
    }
}

TEST(ParallelPave, DeepPavingsMatchOneThread) {
    struct Deep {
        std::string name;
        PaveBox X0;
        double eps;
    };
    // A million leaves; and a box a few ulps from the ring's inner edge at (1, 0), forty
    // splits below the first.
    const Deep deep[] = {{"ring_1e-4", {-3, 3, -3, 3}, 1e-4},
                         {"narrow_edge", {1 - 1e-9, 1 + 1e-9, -1e-9, 1e-9}, 1e-14}};
    for (const Deep& d : deep) {
        Digest one;
        Sequential(d.X0, d.eps, Ring, one);
        for (int threads : {2, 8}) {
            Digest many;
            ParallelPave(d.X0, d.eps, BisectionStep<TestFn>{Ring, d.eps}, many, ParallelOptions{threads});
            EXPECT_TRUE(many == one) << d.name << " threads " << threads << ": " << many.count << " leaves, one thread "
                                     << one.count;
        }
    }
}

TEST(ParallelPave, AFailingSinkStopsEveryThread) {
    struct Failing {
        int left;
        void operator()(const PaveBox&, tbool) {
            if (--left == 0) throw std::runtime_error("disk full");
        }
    };
    for (int at : {1, 5000, 60000}) {
        Failing sink{at};
        try {
            ParallelPave(PaveBox{-3, 3, -3, 3}, 1e-3, BisectionStep<TestFn>{Ring, 1e-3}, sink,
                         ParallelOptions{8, 2, 64, 64});
            ADD_FAILURE() << "no exception at leaf " << at;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full");
        }
    }
}

TEST(ParallelPave, AFailingTestStopsEveryThread) {
    // Subtrees are about 0.5 wide at 1e-3: the test fails inside one, or in the walk
    // above them; with roomy lanes, and with every worker held up by the painter.
    struct Throwing {
        double below;
        tbool operator()(const PaveBox& X) const {
            if (X.xhi - X.xlo < below && X.xlo > 1) throw std::runtime_error("out of memory");
            return Ring(X);
        }
    };
    for (double below : {2e-3, 1.0})
        for (const ParallelOptions& o : {ParallelOptions{8}, ParallelOptions{8, 2, 64, 64}}) {
            Digest sink;
            EXPECT_THROW(ParallelPave(PaveBox{-3, 3, -3, 3}, 1e-3, BisectionStep<Throwing>{{below}, 1e-3}, sink, o),
                         std::runtime_error)
                << "below " << below << " lane " << o.lane;
        }
}

}  // namespace
