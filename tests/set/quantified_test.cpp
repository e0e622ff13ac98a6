// Quantified sets paved by both methods and checked in exact rational arithmetic: every
// leaf called inside lies in the set, every leaf called outside misses it, and the
// undetermined area shrinks with eps.
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/set_options.h"
#include "set/set.h"

namespace {

// An exact rational, with the few operations the sets' geometry needs.
class Q {
public:
    Q() { mpq_init(v_); }
    Q(double d) : Q() { mpq_set_d(v_, d); }  // exact
    Q(long n, unsigned long d) : Q() {
        mpq_set_si(v_, n, d);
        mpq_canonicalize(v_);
    }
    Q(const Q& o) : Q() { mpq_set(v_, o.v_); }
    Q& operator=(const Q& o) {
        mpq_set(v_, o.v_);
        return *this;
    }
    ~Q() { mpq_clear(v_); }
    friend Q operator+(const Q& a, const Q& b) { return Op(mpq_add, a, b); }
    friend Q operator-(const Q& a, const Q& b) { return Op(mpq_sub, a, b); }
    friend Q operator*(const Q& a, const Q& b) { return Op(mpq_mul, a, b); }
    friend Q operator/(const Q& a, const Q& b) { return Op(mpq_div, a, b); }
    friend bool operator<(const Q& a, const Q& b) { return mpq_cmp(a.v_, b.v_) < 0; }
    friend bool operator<=(const Q& a, const Q& b) { return mpq_cmp(a.v_, b.v_) <= 0; }

private:
    template <class F>
    static Q Op(F f, const Q& a, const Q& b) {
        Q r;
        f(r.v_, a.v_, b.v_);
        return r;
    }
    mpq_t v_;
};

Q Max(const Q& a, const Q& b) { return a < b ? b : a; }
Q Min(const Q& a, const Q& b) { return a < b ? a : b; }
Q Clamp(const Q& v, const Q& lo, const Q& hi) { return Max(lo, Min(v, hi)); }
Q Sq(const Q& a) { return a * a; }

struct Box {
    Q xlo, xhi, ylo, yhi;
};
// The distance squared from the box to the point (px, py): 0 inside.
Q Gap2(const Box& b, const Q& px, const Q& py) {
    const Q zero;
    return Sq(Max(Max(b.xlo - px, px - b.xhi), zero)) + Sq(Max(Max(b.ylo - py, py - b.yhi), zero));
}

// A convex set given by the distance squared to a convex core and a bound r2: the box is
// in the set when its corners are (convexity), and misses it when its distance to the
// core is above the bound.
struct Convex {
    std::function<Q(const Q&, const Q&)> corner;  // the distance squared from a point to the core
    std::function<Q(const Box&)> box;             // the distance squared from a box to the core
    Q r2;
};

// The unit disc: the distance to the origin, bound 1.
Convex Disc() {
    return {[](const Q& x, const Q& y) { return x * x + y * y; },
            [](const Box& b) { return Gap2(b, Q(0.0), Q(0.0)); }, Q(1.0)};
}

// The segment from (0, 0) to (2, 1), within 1/2.
Q SegmentPoint2(const Q& x, const Q& y) {
    const Q t = Clamp((Q(2.0) * x + y) / Q(5.0), Q(0.0), Q(1.0));
    return Sq(x - Q(2.0) * t) + Sq(y - t);
}
Convex Stadium() {
    return {SegmentPoint2,
            [](const Box& b) {
                // The segment meets the box where some t in [0, 1] has (2t, t) in it.
                const Q lo = Max(Max(Q(0.0), b.xlo / Q(2.0)), b.ylo), hi = Min(Min(Q(1.0), b.xhi / Q(2.0)), b.yhi);
                if (lo <= hi) return Q(0.0);
                // Else the nearest points are a corner of the box or an end of the segment.
                Q d = Min(Gap2(b, Q(0.0), Q(0.0)), Gap2(b, Q(2.0), Q(1.0)));
                for (const Q* x : {&b.xlo, &b.xhi})
                    for (const Q* y : {&b.ylo, &b.yhi}) d = Min(d, SegmentPoint2(*x, *y));
                return d;
            },
            Q(1, 4)};
}

// The unit square [0, 1]², within 1/10.
Convex RoundedSquare() {
    const auto gap = [](const Q& lo, const Q& hi) { return Max(Max(Q(0.0) - hi, lo - Q(1.0)), Q(0.0)); };
    return {[gap](const Q& x, const Q& y) { return Sq(gap(x, x)) + Sq(gap(y, y)); },
            [gap](const Box& b) { return Sq(gap(b.xlo, b.xhi)) + Sq(gap(b.ylo, b.yhi)); }, Q(1, 100)};
}

struct Leaf {
    PaveBox box;
    tbool t;
    friend bool operator==(const Leaf& a, const Leaf& b) { return a.box == b.box && a.t == b.t; }
};

std::vector<Leaf> Leaves(const std::string& formula, PaveBox box, double eps, PaveMethod method, int threads = 1) {
    SetOptions options;
    options.formula = formula;
    options.box = box;
    options.eps = eps;
    options.method = method;
    options.threads = threads;
    std::string error;
    std::optional<SetPaving> paving = CompileSetPaving(options, error);
    EXPECT_TRUE(paving) << error;
    std::vector<Leaf> leaves;
    if (paving) paving->Run([&](const PaveBox& X, tbool t) { leaves.push_back({X, t}); });
    return leaves;
}

// Checks every decided leaf against the set; the undetermined area.
double CheckAgainst(const Convex& set, const std::vector<Leaf>& leaves, const std::string& what) {
    double undetermined = 0;
    int wrong = 0;
    for (const Leaf& l : leaves) {
        const Box b{Q(l.box.xlo), Q(l.box.xhi), Q(l.box.ylo), Q(l.box.yhi)};
        if (l.t == tb_maybe) {
            undetermined += (l.box.xhi - l.box.xlo) * (l.box.yhi - l.box.ylo);
        } else if (l.t == tb_true) {
            for (const Q* x : {&b.xlo, &b.xhi})
                for (const Q* y : {&b.ylo, &b.yhi}) wrong += !(set.corner(*x, *y) <= set.r2);
        } else {
            wrong += !(set.r2 < set.box(b));
        }
    }
    EXPECT_EQ(wrong, 0) << what;
    return undetermined;
}

struct Known {
    const char* formula;
    Convex (*set)();
    PaveBox box;
};

const Known kKnown[] = {
    {"exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1", Disc, {-1.5, 1.5, -1.5, 1.5}},
    {"forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", Disc, {-1.5, 1.5, -1.5, 1.5}},
    {"exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25", Stadium, {-1, 3, -1, 2}},
    {"exists a in [0, 1]: exists b in [0, 1]: (x - a)^2 + (y - b)^2 <= 0.01", RoundedSquare, {-0.5, 1.5, -0.5, 1.5}},
};

TEST(Quantifiers, KnownSetsAreGuaranteedAndTheBandShrinksWithEps) {
    for (const Known& k : kKnown) {
        for (const PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
            const std::string what = std::string(k.formula) + (method == PaveMethod::Separator ? " (separator)" : "");
            const double coarse = CheckAgainst(k.set(), Leaves(k.formula, k.box, 0.04, method), what);
            const double fine = CheckAgainst(k.set(), Leaves(k.formula, k.box, 0.01, method), what);
            EXPECT_GT(fine, 0) << what;
            EXPECT_LT(fine, 0.5 * coarse) << what;
        }
    }
}

// The separator decides every box bisection decides: its undetermined area is no larger.
TEST(Quantifiers, TheProjectionSeparatorIsNoLessSharpThanBisection) {
    for (const Known& k : kKnown) {
        double area[2] = {0, 0};
        for (const PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator})
            for (const Leaf& l : Leaves(k.formula, k.box, 0.02, method))
                if (l.t == tb_maybe) area[method == PaveMethod::Separator] += (l.box.xhi - l.box.xlo) * (l.box.yhi - l.box.ylo);
        EXPECT_LT(area[1], area[0]) << k.formula;
    }
}

TEST(Quantifiers, NotExistsIsForallNotLeafForLeaf) {
    const struct {
        const char* a;
        const char* b;
    } pairs[] = {
        {"not exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25", "forall t in [0, 1]: not (x - 2*t)^2 + (y - t)^2 <= 0.25"},
        {"not forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", "exists t in [0, 2*pi]: not x*cos(t) + y*sin(t) <= 1"},
    };
    for (const auto& p : pairs) {
        for (const PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
            const std::vector<Leaf> a = Leaves(p.a, {-1, 3, -1, 2}, 0.1, method);
            EXPECT_GT(a.size(), 100u);
            EXPECT_TRUE(a == Leaves(p.b, {-1, 3, -1, 2}, 0.1, method)) << p.a;
        }
    }
}

TEST(Quantifiers, TheSameLeavesOnAnyNumberOfThreads) {
    const Known& k = kKnown[2];
    for (const PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
        const std::vector<Leaf> one = Leaves(k.formula, k.box, 0.005, method, 1);
        EXPECT_TRUE(one == Leaves(k.formula, k.box, 0.005, method, 3));
    }
}

// A set with no interior in the bound variable: a curve. No box is inside; boxes away
// from it are outside.
TEST(Quantifiers, ACurveHasNoInside) {
    for (const PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
        int inside = 0, outside = 0;
        for (const Leaf& l : Leaves("exists t in [0, 2*pi]: x = cos(t) and y = sin(t)", {-1.5, 1.5, -1.5, 1.5}, 0.02, method)) {
            inside += l.t == tb_true;
            outside += l.t == tb_false;
        }
        EXPECT_EQ(inside, 0);
        EXPECT_GT(outside, 100);
    }
}

}  // namespace
