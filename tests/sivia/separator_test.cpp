#include "paving/separator.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sivia/parallel_pave.h"

namespace {

// EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
// function that returns one. After a parse error the caller still goes on with whatever program
// the result holds.
SetProgram Compile(const std::string& formula) {
    ParseResult r = ParseSet(formula);
    EXPECT_TRUE(r.ok) << formula << ": " << r.error;
    return std::move(r.program);
}

// The meaning of a compiled set at a point, in 256-bit arithmetic: +1 in the set, -1 not,
// 0 where a relation's sides are too close to tell (or a domain edge too close to call).
class Oracle {
public:
    // The instructions are copied, so the program may be a temporary, as in Oracle(Compile(...)).
    // count_ must stay declared before values_, since members are initialised in declaration order
    // and the array's size comes from it.
    explicit Oracle(const SetProgram& p)
        : code_(p.Code().begin(), p.Code().end()),
          result_(p.Result()),
          count_(p.ValueRegisters()),
          values_(new mpfr_t[static_cast<std::size_t>(count_)]) {
        for (int i = 0; i < count_; ++i) mpfr_init2(values_[static_cast<std::size_t>(i)], 256);
        truths_.resize(static_cast<std::size_t>(p.TruthRegisters()));
        // The argument list is variadic and ends at a null pointer; the cast makes sure a pointer
        // of the right type is passed.
        mpfr_inits2(256, diff_, scale_, static_cast<mpfr_ptr>(nullptr));
    }
    // The unique_ptr frees only the array of mpfr_t. The digits each number owns must be released
    // by mpfr_clear first, while the array still exists.
    ~Oracle() {
        for (int i = 0; i < count_; ++i) mpfr_clear(values_[static_cast<std::size_t>(i)]);
        mpfr_clears(diff_, scale_, static_cast<mpfr_ptr>(nullptr));
    }
    Oracle(const Oracle&) = delete;

    int At(double x, double y) {
        for (const Instruction& i : code_) {
            mpfr_ptr d = i.op < Op::Le ? values_[static_cast<std::size_t>(i.dst)] : nullptr;
            mpfr_srcptr a = i.a >= 0 && i.op < Op::And ? values_[static_cast<std::size_t>(i.a)] : nullptr;
            mpfr_srcptr b = i.b >= 0 && i.op < Op::And ? values_[static_cast<std::size_t>(i.b)] : nullptr;
            const mpfr_rnd_t n = MPFR_RNDN;
            switch (i.op) {
                case Op::Const: mpfr_set_d(d, 0.5 * i.c.lo + 0.5 * i.c.hi, n); break;
                case Op::Var: mpfr_set_d(d, i.n == 0 ? x : y, n); break;
                case Op::Neg: mpfr_neg(d, a, n); break;
                case Op::Add: mpfr_add(d, a, b, n); break;
                case Op::Sub: mpfr_sub(d, a, b, n); break;
                case Op::Mul: mpfr_mul(d, a, b, n); break;
                case Op::Div:
                    if (mpfr_zero_p(b)) mpfr_set_nan(d); else mpfr_div(d, a, b, n);
                    break;
                case Op::Sqr: mpfr_sqr(d, a, n); break;
                case Op::PowInt:
                    if (i.n < 0 && mpfr_zero_p(a)) mpfr_set_nan(d); else mpfr_pow_si(d, a, i.n, n);
                    break;
                case Op::Pow:
                case Op::PowNearInt:  // a leaf must hold whether b is the integer or not
                    if (mpfr_sgn(a) < 0 || (mpfr_zero_p(a) && mpfr_sgn(b) <= 0)) mpfr_set_nan(d);
                    else mpfr_pow(d, a, b, n);
                    break;
                case Op::Sqrt: mpfr_sqrt(d, a, n); break;
                case Op::Exp: mpfr_exp(d, a, n); break;
                case Op::Log: mpfr_log(d, a, n); break;
                case Op::Sin: mpfr_sin(d, a, n); break;
                case Op::Cos: mpfr_cos(d, a, n); break;
                case Op::Tan: mpfr_tan(d, a, n); break;
                case Op::Atan: mpfr_atan(d, a, n); break;
                case Op::Abs: mpfr_abs(d, a, n); break;
                case Op::Min: mpfr_min(d, a, b, n); break;
                case Op::Max: mpfr_max(d, a, b, n); break;
                case Op::Le: case Op::Lt: case Op::Eq: Truth(i) = Relate(i.op, a, b); break;
                case Op::And: Truth(i) = std::min(Truth(i.a), Truth(i.b)); break;
                case Op::Or: Truth(i) = std::max(Truth(i.a), Truth(i.b)); break;
                case Op::Not: Truth(i) = -Truth(i.a); break;
            }
        }
        return truths_[static_cast<std::size_t>(result_)];
    }

private:
    int& Truth(const Instruction& i) { return truths_[static_cast<std::size_t>(i.dst)]; }
    int Truth(int r) const { return truths_[static_cast<std::size_t>(r)]; }

    // Undefined sides (NaN, or infinite: log(0)) make the relation false.
    int Relate(Op op, mpfr_srcptr a, mpfr_srcptr b) {
        // mpfr_number_p is false for NaN and for both infinities.
        if (!mpfr_number_p(a) || !mpfr_number_p(b)) return -1;
        mpfr_sub(diff_, a, b, MPFR_RNDN);
        // The tolerance is (|a| + 1) * 1e-30, relative for large sides and absolute near zero. For
        // a = 3 it is 4e-30, far above the rounding of 256-bit numbers of that size.
        mpfr_abs(scale_, a, MPFR_RNDN);
        mpfr_add_d(scale_, scale_, 1.0, MPFR_RNDN);
        mpfr_mul_d(scale_, scale_, 1e-30, MPFR_RNDN);
        const bool close = mpfr_cmpabs(diff_, scale_) <= 0;
        if (close) return 0;
        // Equal sides have already returned 0, so an equation is never reported as +1. For the
        // same reason Le and Lt need no separate treatment below.
        if (op == Op::Eq) return -1;
        return mpfr_sgn(diff_) < 0 ? 1 : -1;  // a < b, well apart
    }

    std::vector<Instruction> code_;
    int result_;
    int count_;
    std::unique_ptr<mpfr_t[]> values_;
    std::vector<int> truths_;
    // Scratch numbers for Relate, kept as members so that they are not set up again for every
    // relation.
    mpfr_t diff_, scale_;
};

struct Leaf {
    PaveBox box;
    tbool t;
};

// Leaves are stored in the order the sink receives them. The thread-count test depends on this, as
// it compares lists by index.
std::vector<Leaf> Separator(const std::string& formula, const PaveBox& X0, double eps, int threads = 1) {
    std::vector<Leaf> leaves;
    auto sink = [&](const PaveBox& X, tbool t) { leaves.push_back({X, t}); };
    ParallelPave(X0, eps, SeparatorStep{SetSeparator(Compile(formula)), eps}, sink, ParallelOptions{threads});
    return leaves;
}

double Area(const PaveBox& b) { return (b.xhi - b.xlo) * (b.yhi - b.ylo); }

struct SetCase {
    std::string formula;
    PaveBox X0;
    double eps;
};

const SetCase kSets[] = {
    {"1 <= x^2 + y^2 + x*y <= 2", {-3, 3, -3, 3}, 0.02},                 // the ring
    {"x^2 + y^2 <= 1", {-1.5, 1.5, -1.5, 1.5}, 0.02},                    // a disc
    {"x^3 - 2*x*y + y^4 <= 0.5", {-2, 2, -2, 2}, 0.03},                  // polynomial
    {"(x^2 + y^2)^2 <= 2*(x^2 - y^2)", {-2, 2, -1, 1}, 0.02},            // a lemniscate
    {"y <= sin(3*x) and y >= exp(x) - 2", {-3, 3, -3, 3}, 0.03},          // transcendental
    {"log(x + y) >= atan(x) - 1", {-2, 2, -2, 2}, 0.03},                  // a domain edge: x + y > 0
    {"sqrt(x) + sqrt(y) <= 1.5", {-1, 3, -1, 3}, 0.03},                   // domain edges
    {"x/y >= 2", {-2, 2, -2, 2}, 0.03},                                   // a pole
    {"x^2 + y^2 <= 1 or (x - 1)^2 + y^2 < 0.5", {-2, 3, -2, 2}, 0.03},    // or
    {"not (abs(x) + abs(y) <= 1) and max(x, y) <= 1.5", {-3, 3, -3, 3}, 0.03},  // not, abs, max
    {"min(x, y) >= 0.25 or x*y = 1", {-2, 2, -2, 2}, 0.03},               // min; an equation
    {"exp(x) + y^(-2) <= 4", {-2, 2, -2, 2}, 0.03},                       // a negative power
    {"2^x + y^3 <= 3", {-2, 2, -2, 2}, 0.03},                             // a real power
    // Domain edges, where the complement holds the points with a side undefined.
    {"y <= sqrt(1 - x^2)", {-1.5, 1.5, -1.5, 1.5}, 0.03},
    {"not (y <= sqrt(1 - x^2)) and x*y <= 0.5", {-1.5, 1.5, -1.5, 1.5}, 0.03},
    {"tan(x) <= y", {-4, 4, -3, 3}, 0.03},                                // poles
    {"x^0.5 + y^1.5 <= 1.2", {-1, 2, -1, 2}, 0.03},                       // real powers at 0
    {"log(x*y) <= 1 - x", {-2, 3, -2, 3}, 0.03},                          // log across 0
    {"1/(x - y) <= 2", {-2, 2, -2, 2}, 0.03},                             // a pole along a line
    // Each unknown once, a slope vanishing at x = 0: the mean-value form met with HC4-revise.
    {"atan(y) + x^3 in [-0.5, 0.5]", {-2, 2, -2, 2}, 0.03},
};

// Points of inside leaves lie in the set, points of outside leaves outside it: at the
// corners, the edges' midpoints and random points of every leaf, checked in 256 bits.
TEST(SeparatorPaving, LeavesAreRigorous) {
    // The default seed is replaced by a fixed one, so the random points are the same on every run
    // and a failure can be repeated.
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> u(0, 1);
    for (const SetCase& c : kSets) {
        Oracle oracle(Compile(c.formula));
        const std::vector<Leaf> leaves = Separator(c.formula, c.X0, c.eps);
        long decided = 0, checked = 0;
        for (const Leaf& l : leaves) {
            // An undetermined leaf claims nothing about its points, so there is nothing to check.
            if (l.t == tb_maybe) continue;
            ++decided;
            const PaveBox& b = l.box;
            const double xm = 0.5 * (b.xlo + b.xhi), ym = 0.5 * (b.ylo + b.yhi);
            const double points[][2] = {{b.xlo, b.ylo}, {b.xhi, b.ylo}, {b.xlo, b.yhi}, {b.xhi, b.yhi},
                                        {xm, b.ylo},    {xm, b.yhi},    {b.xlo, ym},    {b.xhi, ym},
                                        {b.xlo + (b.xhi - b.xlo) * u(rng), b.ylo + (b.yhi - b.ylo) * u(rng)}};
            for (const auto& p : points) {
                const int meaning = oracle.At(p[0], p[1]);
                // Too close to the edge of the set for the oracle to call. This is common at
                // corners and edges that touch the boundary.
                if (meaning == 0) continue;
                ++checked;
                ASSERT_EQ(meaning, l.t == tb_true ? 1 : -1)
                    << c.formula << ": (" << p[0] << ", " << p[1] << ") in the " << (l.t == tb_true ? "inside" : "outside")
                    << " leaf [" << b.xlo << ", " << b.xhi << "] x [" << b.ylo << ", " << b.yhi << "]";
            }
        }
        EXPECT_GT(decided, 20) << c.formula;
        // Nine points are tried per decided leaf, so on average fewer than one may be skipped.
        // Without this the test could pass with an oracle that answers 0 nearly everywhere.
        EXPECT_GT(checked, 8 * decided) << c.formula;
    }
}

// The leaves tile the search box, and the undetermined part is never larger than the
// general paver's at the same eps.
TEST(SeparatorPaving, TilesTheBoxAndLeavesNoMoreUndeterminedThanBisection) {
    for (const SetCase& c : kSets) {
        // Areas are summed by the value of the leaf's tbool; index 2 is the undetermined class.
        double separator[3] = {0, 0, 0}, bisection[3] = {0, 0, 0};
        for (const Leaf& l : Separator(c.formula, c.X0, c.eps)) separator[l.t.value] += Area(l.box);
        SetProgram program = Compile(c.formula);
        // The baseline classifies whole boxes with the same program and only bisects, with no
        // contraction.
        PaveSet(c.X0, c.eps, [&](const PaveBox& X) { return program.Classify(X); },
                [&](const PaveBox& X, tbool t) { bisection[t.value] += Area(X); });
        const double total = Area(c.X0);
        // The tolerance covers the rounding of the many areas added up. Contraction cuts at bounds
        // that are not neat fractions of the box, so the sum is not exact.
        EXPECT_NEAR(separator[0] + separator[1] + separator[2], total, 1e-9 * total) << c.formula;
        EXPECT_LE(separator[2], bisection[2]) << c.formula;
    }
}

// On the ring the contraction does real work: at 0.01 the general paver leaves 0.340
// undetermined.
TEST(SeparatorPaving, RingBoundaryIsThin) {
    double undetermined = 0;
    long leaves = 0;
    for (const Leaf& l : Separator("1 <= x^2 + y^2 + x*y <= 2", {-3, 3, -3, 3}, 0.01)) {
        if (l.t == tb_maybe) undetermined += Area(l.box);
        ++leaves;
    }
    // Below the 0.048 the best separator pavers of the field leave at this epsilon.
    EXPECT_LT(undetermined, 0.048);
    // A thin boundary needs many small leaves; this rules out a paving that merely decided a few
    // large boxes.
    EXPECT_GT(leaves, 1000);
}

// At a domain edge both sides are contracted: the points of the box where a side is
// undefined are bounded as the complement's, so the band along |x| = 1 under the square
// root is no wider than rounding makes it. Below the 0.0083 that the best separator
// pavers of the field leave at this epsilon (0.031 when the complement was left whole
// there).
TEST(SeparatorPaving, DomainEdgeIsThin) {
    double undetermined = 0, along = 0;
    for (const Leaf& l : Separator("y <= sqrt(1 - x^2)", {-1.5, 1.5, -1.5, 1.5}, 0.01)) {
        if (l.t != tb_maybe) continue;
        undetermined += Area(l.box);
        if (l.box.yhi <= -0.1) along += Area(l.box);  // beside the edges x = -1 and x = 1
    }
    EXPECT_LT(undetermined, 0.0083);
    EXPECT_LT(along, 1e-9);
}

// Where each unknown occurs once in a relation, its contraction is the hull of the
// solutions in the box though the slope in x vanishes there (3x^2 over [-1, 1]), which
// leaves the mean-value form nothing in x: x^3 <= -y <= 0 keeps x <= 0, x^3 >= -y >= -0.5
// keeps x >= -cbrt(0.5).
TEST(SeparatorPaving, EachUnknownOnceContractsToTheHullWhereTheSlopeVanishes) {
    SetSeparator separator(Compile("x^3 + y <= 0"));
    SepBox in, out;
    separator.Separate(PaveBox{-1, 1, 0, 0.5}, in, out);
    ASSERT_FALSE(IsEmpty(in));
    EXPECT_EQ(in.x.lo, -1);
    EXPECT_LE(in.x.hi, 1e-15);
    ASSERT_FALSE(IsEmpty(out));
    EXPECT_GE(out.x.lo, -std::cbrt(0.5) - 1e-12);
    EXPECT_LE(out.x.lo, -std::cbrt(0.5));  // no point of the complement dropped
    EXPECT_EQ(out.x.hi, 1);
}

// What the step leaves uncontracted: a side spanning at most four ulps.
TEST(SeparatorPaving, ThinIsAtMostFourUlpsOnASide) {
    auto up = [](double v, int k) {
        while (k-- > 0) v = NextAbove(v);
        return v;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        PaveBox box;
        bool thin;
    };
    const Case cases[] = {
        {{1, up(1, 4), -1, 1}, true},
        {{1, up(1, 5), -1, 1}, false},
        {{-1, 1, 0.5, up(0.5, 2)}, true},
        {{-tiny, tiny, -1, 1}, true},  // through the zeros
        {{1, 1, -1, 1}, true},
        {{-1e300, up(-1e300, 3), 0, 1}, true},
        {{-1, 1, -1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thin(c.box), c.thin) << "[" << c.box.xlo << ", " << c.box.xhi << "] x [" << c.box.ylo << ", "
                                       << c.box.yhi << "]";
}

TEST(SeparatorPaving, SameLeavesOnAnyNumberOfThreads) {
    struct Deep {
        std::string formula;
        PaveBox X0;
        double eps;
    };
    const Deep cases[] = {{"1 <= x^2 + y^2 + x*y <= 2", {-3, 3, -3, 3}, 1e-3},
                          {"y <= sin(3*x) or x^2 + y^2 <= 1", {-3, 3, -3, 3}, 2e-3},
                          {"x^2 + y^2 <= 1", {1 - 1e-6, 1 + 1e-6, -1e-6, 1e-6}, 1e-10},
                          {"y <= sqrt(1 - x^2) or tan(x) <= y - 2", {-3, 3, -3, 3}, 2e-3}};
    for (const Deep& d : cases) {
        const std::vector<Leaf> one = Separator(d.formula, d.X0, d.eps, 1);
        for (int threads : {2, 8}) {
            const std::vector<Leaf> many = Separator(d.formula, d.X0, d.eps, threads);
            ASSERT_EQ(many.size(), one.size()) << d.formula << " threads " << threads;
            for (std::size_t i = 0; i < one.size(); ++i)
                ASSERT_TRUE(many[i].box == one[i].box && many[i].t == one[i].t)
                    << d.formula << " threads " << threads << ": leaf " << i;
        }
    }
}

}  // namespace
