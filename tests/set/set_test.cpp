#include "set/set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

SetProgram Compile(const std::string& formula) {
    ParseResult r = ParseSet(formula);
    EXPECT_TRUE(r.ok) << formula << ": column " << r.column << ": " << r.error;
    return std::move(r.program);
}

std::string Name(tbool t) { return t == tb_true ? "true" : t == tb_false ? "false" : "maybe"; }

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

struct At {
    double x, y;
    bool in;
};

struct Meaning {
    std::string formula;
    std::vector<At> points;
};

// Each point is far enough from the boundary, or on it with exact arithmetic, that the
// rigorous evaluation decides it.
TEST(SetMeaning, AtPoints) {
    const Meaning cases[] = {
        {"x^2 + y^2 <= 1", {{0, 0, true}, {1, 0, true}, {0.75, 0.75, false}, {-2, 0, false}}},
        {"x^2 + y^2 < 1", {{1, 0, false}, {0.5, -0.5, true}}},
        {"1 <= x^2 + y^2 + x*y <= 2", {{1, 0, true}, {0, 0, false}, {1, 1, false}, {-1, -0.5, true}}},
        {"2 >= x > -1", {{2, 0, true}, {-1, 0, false}, {0, 0, true}, {2.5, 0, false}}},
        {"x in [-1, 2]", {{-1, 0, true}, {2, 5, true}, {2.5, 0, false}}},
        {"x in [y, 2*y]", {{3, 2, true}, {1, 2, false}}},
        {"x = 0.25 and y = -3", {{0.25, -3, true}, {0.25, 0, false}}},
        // Precedence and association.
        {"-x^2 < 0", {{1, 0, true}}},                        // -(x^2)
        {"2^3^2 = 512", {{0, 0, true}}},                     // 2^(3^2)
        {"x - 1 - 1 = 0", {{2, 0, true}}},                   // (x - 1) - 1
        {"8 / 2 / 2 = x", {{2, 0, true}}},                   // (8 / 2) / 2
        {"2^-1 = x", {{0.5, 0, true}}},
        {"x < 1 or y < 1 and x > 2", {{0, 5, true}, {3, 0, true}, {3, 5, false}}},
        {"not x < 1 and y < 1", {{2, 0, true}, {0, 0, false}, {2, 5, false}}},
        {"not (x < 1 and y < 1)", {{2, 5, true}, {0, 0, false}}},
        {"((x < 1)) or (y > 1)", {{0, 0, true}, {2, 2, true}, {2, 0, false}}},
        // Integer powers of any base; a real exponent only for a base >= 0.
        {"x^3 < 0", {{-1, 0, true}, {1, 0, false}}},
        {"x^-2 = 0.25", {{-2, 0, true}, {2, 0, true}, {0, 0, false}}},
        {"x^(4/2) = 9", {{-3, 0, true}}},
        {"x^0 = 1", {{0, 0, true}, {-5, 0, true}}},
        {"x^(1/3) < 5", {{8, 0, true}, {-8, 0, false}}},
        {"x^y > 0", {{2, 0.5, true}, {-2, 2, false}, {0, 1, false}}},
        {"x^y = 0", {{0, 1, true}, {0, 0, false}, {0, -1, false}}},
        // Functions.
        {"sqr(x) = x*x", {{-3, 0, true}}},
        {"sqrt(x) = 3", {{9, 0, true}}},
        {"abs(x) <= 1", {{-0.5, 0, true}, {-1.5, 0, false}}},
        {"min(x, y) >= 1", {{1, 2, true}, {0.5, 2, false}}},
        {"max(x, y) <= 1", {{1, -7, true}, {0.5, 2, false}}},
        {"exp(x) > 2", {{1, 0, true}, {0.5, 0, false}}},
        {"log(x) < 0", {{0.5, 0, true}, {2, 0, false}}},
        {"sin(x) > 0.5", {{1.5, 0, true}, {-1, 0, false}, {3, 0, false}}},
        {"cos(x) < 0", {{2, 0, true}, {0, 0, false}, {7, 0, false}}},
        {"tan(x) > 1", {{1, 0, true}, {0.5, 0, false}, {2, 0, false}}},
        {"atan(x) > 1", {{2, 0, true}, {1, 0, false}}},
        {"y <= sin(x) and y >= 0", {{1.5, 0.5, true}, {1.5, -0.5, false}, {4, 0.1, false}}},
        {"x < pi and x > 3.14", {{3.1415, 0, true}, {3.1416, 0, false}}},
        {"x < e and x > 2.718", {{2.7182, 0, true}, {2.7183, 0, false}}},
        // Undefined sides make a relation false, and so its negation true.
        {"sqrt(x) >= 0", {{4, 0, true}, {-1, 0, false}}},
        {"not sqrt(x) >= 0", {{4, 0, false}, {-1, 0, true}}},
        {"log(x) < 1", {{0, 0, false}, {-1, 0, false}}},
        {"not log(x) < 1", {{0, 0, true}, {1, 0, false}}},
        {"1/x > 0", {{0, 0, false}, {1, 0, true}}},
        {"not 1/x > 0", {{0, 0, true}, {-1, 0, true}, {1, 0, false}}},
        {"sqrt(x) < 1 or x < 0", {{-1, 0, true}}},
        {"sqrt(-1) < 1 or x < 0", {{1, 0, false}}},
        {"not sqrt(-1) = 0", {{0, 0, true}}},
        {"log(0) > -1e300 or 1/0 > 0", {{0, 0, false}}},
    };
    for (const Meaning& c : cases) {
        SetProgram p = Compile(c.formula);
        for (const At& a : c.points) {
            const tbool t = p.ClassifyPoint(a.x, a.y);
            EXPECT_EQ(Name(t), Name(a.in ? tb_true : tb_false)) << c.formula << " at (" << a.x << ", " << a.y << ")";
            EXPECT_EQ(p.Contains(a.x, a.y), a.in) << c.formula << " at (" << a.x << ", " << a.y << ")";
        }
    }
}

struct OnBox {
    std::string formula;
    double xlo, xhi, ylo, yhi;
    tbool expected;
};

TEST(SetMeaning, OnBoxes) {
    const OnBox cases[] = {
        {"x^2 + y^2 <= 1", -0.5, 0.5, -0.5, 0.5, tb_true},
        {"x^2 + y^2 <= 1", 2, 3, 0, 1, tb_false},
        {"x^2 + y^2 <= 1", 0, 2, 0, 2, tb_maybe},
        {"x^2 >= 0", -2, -1, 0, 0, tb_true},   // an exact power, whatever the sign
        {"x^2.5 >= 0", -2, -1, 0, 0, tb_false},  // a real power, defined nowhere here
        {"x^2.5 >= 0", -1, 1, 0, 0, tb_maybe},
        {"x^2.5 >= 0", 0, 1, 0, 0, tb_true},
        // An exponent whose enclosure holds an integer but is not a point may be that
        // integer: a negative base is undetermined, whichever way the relation goes.
        {"x^(0.1*10) < 0", -2, -1, -1, 1, tb_maybe},
        {"not x^(0.1*10) < 0", -2, -1, -1, 1, tb_maybe},
        {"x^(0.1*10) > 0", -2, -1, -1, 1, tb_false},  // neither x nor undefined is above 0
        {"x^(0.1*10) < 3", 1, 2, 0, 0, tb_true},
        {"x^(2 + 1e-16) >= 0", -2, -1, 0, 0, tb_maybe},
        {"x^(0.3/0.1) > -9", -2, -1, 0, 0, tb_maybe},
        {"x^(0.3/0.1) < -9", -2, -1, 0, 0, tb_false},
        // Partly defined: true only where every point is defined.
        {"sqrt(x) <= 1", 0, 0.5, 0, 1, tb_true},
        {"sqrt(x) <= 1", -1, 0.5, 0, 1, tb_maybe},
        {"sqrt(x) <= 1", -2, -1, 0, 1, tb_false},
        {"not sqrt(x) <= 1", -2, -1, 0, 1, tb_true},
        {"not sqrt(x) <= 1", -1, 0.5, 0, 1, tb_maybe},
        {"not sqrt(x) <= 1", 0, 0.5, 0, 1, tb_false},
        {"1/x >= 1", 0.5, 1, 0, 0, tb_true},
        {"1/x >= 1", -1, 1, 0, 0, tb_maybe},
        {"1/x >= 1", 0, 1, 0, 0, tb_maybe},  // [1, +inf] >= 1, but not at x = 0
        {"x^-2 > 0", 0, 1, 0, 0, tb_maybe},
        {"x^-2 > 0", 0.5, 1, 0, 0, tb_true},
        {"1/x >= 1", -1, -0.5, 0, 0, tb_false},
        {"1/x >= 1", 0, 0, 0, 0, tb_false},
        {"log(x) < 0", 0, 0.5, 0, 0, tb_maybe},
        {"log(x) < 0", -1, 0, 0, 0, tb_false},
        {"tan(x) > 0", 0.125, 1, 0, 0, tb_true},
        {"tan(x) > 0", 1.5, 1.75, 0, 0, tb_maybe},  // the pole pi/2
        {"x = 1", 1, 1, 0, 1, tb_true},
        {"x = 1", 0, 2, 0, 1, tb_maybe},
        {"x = y", 0, 1, 2, 3, tb_false},
        {"x < 1 or y < 1", 0, 0.5, 5, 6, tb_true},
        {"x < 1 and y < 1", 0, 0.5, 0, 6, tb_maybe},
        {"x < 1 and y < 1", 2, 3, 0, 0.5, tb_false},
    };
    for (const OnBox& c : cases) {
        SetProgram p = Compile(c.formula);
        EXPECT_EQ(Name(p.Classify(c.xlo, c.xhi, c.ylo, c.yhi)), Name(c.expected))
            << c.formula << " on [" << c.xlo << ", " << c.xhi << "] x [" << c.ylo << ", " << c.yhi << "]";
    }
}

// The programs the paver gets: any struct with the four bounds classifies the same.
TEST(SetMeaning, ClassifiesAnyBoxWithTheFourBounds) {
    struct Box {
        double xlo, xhi, ylo, yhi;
    };
    SetProgram p = Compile("x + y < 0");
    EXPECT_EQ(p.Classify(Box{-2, -1, -2, -1}), tb_true);
    EXPECT_EQ(p.Classify(Box{-2, 1, 0, 1}), tb_maybe);
}

// Copies evaluate in their own registers.
TEST(SetMeaning, CopiesAreIndependent) {
    SetProgram a = Compile("x < 1");
    SetProgram b = a;
    EXPECT_EQ(a.Classify(0, 0.5, 0, 0), tb_true);
    EXPECT_EQ(b.Classify(2, 3, 0, 0), tb_false);
    EXPECT_EQ(a.Values()[0].lo, 0);
    EXPECT_EQ(b.Values()[0].lo, 2);
}

// Formulas of + - * sqr abs min max get their answer from a quick pass when it can tell;
// it must be the full evaluation's answer on every box, near the boundary too.
TEST(SetMeaning, QuickAnswersAreTheFullEvaluations) {
    std::mt19937_64 random(7);
    const auto coordinate = [&] {  // multiples of 1/64 in [-4, 4], and sometimes a nudge off them
        double v = static_cast<double>(static_cast<int>(random() % 513) - 256) / 64;
        if (random() % 4 == 0) v = std::nextafter(v, random() % 2 ? 10.0 : -10.0);
        return v;
    };
    long quickDecided = 0;
    for (const char* formula :
         {"1 <= x^2 + y^2 + x*y <= 2", "x^2 + y^2 <= 1", "abs(x) + abs(y) < 1 or min(x, y) = 0.5",
          "not (x*y > 1e308*x) and (x - y)^2 >= max(x, -y)", "x*x*x - 3*x*y <= y", "x = y and -x <= 0.25"}) {
        SetProgram p = Compile(formula);
        ASSERT_TRUE(p.HasQuickPasses()) << formula;
        for (int k = 0; k < 20000; ++k) {
            double xlo = coordinate(), xhi = coordinate(), ylo = coordinate(), yhi = coordinate();
            if (xhi < xlo) std::swap(xlo, xhi);
            if (yhi < ylo) std::swap(ylo, yhi);
            const tbool t = p.Classify(xlo, xhi, ylo, yhi);
            const tbool full = p.Truths()[static_cast<std::size_t>(p.Result())];
            quickDecided += !(t == tb_maybe);
            ASSERT_EQ(Name(t), Name(full)) << formula << " on [" << xlo << ", " << xhi << "] x [" << ylo << ", "
                                           << yhi << "]";
        }
    }
    EXPECT_GT(quickDecided, 0);
    for (const char* formula : {"x / y < 1", "sqrt(x) < 1", "x^3 < 1", "sin(x) < 1"})
        EXPECT_FALSE(Compile(formula).HasQuickPasses()) << formula;
}

// Two boxes classified side by side get each its own answer, the full evaluation's, and
// leave the registers of the second: over formulas of every operation the quick passes
// take and every fused form of the side-by-side pass (sums of products and squares,
// conjunctions of two relations), on boxes near the boundary, with bounds of every
// magnitude (sums rounded to the constant they pass), bounds where products overflow and
// infinite ones (the guarded pass).
TEST(SetMeaning, TwoBoxesSideBySideGetEachItsFullEvaluation) {
    std::mt19937_64 random(11);
    bool grid = false;  // every bound from a few numbers: boxes with corners on the boundary
    const auto coordinate = [&]() -> double {
        constexpr double kGrid[] = {-2, -1, -0.75, 0, 0.75, 1, 2};
        if (grid) return kGrid[random() % std::size(kGrid)];
        switch (random() % 8) {
            case 0: return std::ldexp(static_cast<double>(static_cast<int>(random() % 17) - 8), -static_cast<int>(random() % 70));
            case 1: return random() % 2 ? 1e300 : -1e300;
            case 2: return random() % 2 ? INFINITY : -INFINITY;
            case 3: return random() % 2 ? 0.0 : -0.0;
            default: {
                double v = static_cast<double>(static_cast<int>(random() % 513) - 256) / 64;
                if (random() % 4 == 0) v = std::nextafter(v, random() % 2 ? 10.0 : -10.0);
                return v;
            }
        }
    };
    const auto interval = [&] {
        double lo = coordinate(), hi = random() % 4 == 0 ? lo : coordinate();
        if (hi < lo) std::swap(lo, hi);
        if (lo == INFINITY || hi == -INFINITY) lo = hi = 0;  // rinterval's bounds: lo < +inf, hi > -inf
        return rinterval{lo, hi};
    };
    long decided = 0;
    for (const char* formula :
         {"1 <= x^2 + y^2 + x*y <= 2", "1 < x^2 + y^2 <= 2 or x*y + x*x >= 3", "x*y + y^2 < 1 and x^2 + x*y >= -1",
          "x - y < 1 and x + y < 0.5", "x*y <= 1 and -x < y", "y + x^2 <= 1 or 0.1 + x*y > 2",
          "not (x*y > 1e308*x) and (x - y)^2 >= max(x, -y)", "abs(x) - abs(y) < 1 or min(x, y) = 0.5",
          "x = y and -x <= 0.25", "x*x*x - 3*x*y <= y", "1e300*x*x + y*y >= 1e300"}) {
        SetProgram p = Compile(formula), single = p;
        ASSERT_TRUE(p.HasQuickPasses()) << formula;
        for (int k = 0; k < 10000; ++k) {
            grid = k % 2 == 0;
            const rinterval a[2] = {interval(), interval()}, b[2] = {interval(), interval()};
            tbool ta, tb;
            p.Classify(a, b, ta, tb);
            const tbool second = p.Truths()[static_cast<std::size_t>(p.Result())];
            const auto where = [&] {
                return std::string(formula) + " on [" + std::to_string(a[0].lo) + ", " + std::to_string(a[0].hi) +
                       "] x [" + std::to_string(a[1].lo) + ", " + std::to_string(a[1].hi) + "] and [" +
                       std::to_string(b[0].lo) + ", " + std::to_string(b[0].hi) + "] x [" + std::to_string(b[1].lo) +
                       ", " + std::to_string(b[1].hi) + "]";
            };
            ASSERT_EQ(Name(ta), Name(single.Evaluate(a[0], a[1]))) << where();
            ASSERT_EQ(Name(tb), Name(single.Evaluate(b[0], b[1]))) << where();
            ASSERT_EQ(Name(tb), Name(second)) << where();
            decided += !(ta == tb_maybe) + !(tb == tb_maybe);
            // The outer lanes hold the outer pass's bits: its answer, and the operands of
            // every relation (sums and all).
            for (const int k : {0, 1}) {
                const rinterval(&X)[2] = k == 0 ? a : b;
                ASSERT_EQ(Name(p.SideBySideResult(2 + k)), Name(single.EvaluateOuter(X[0], X[1]))) << where();
                for (const Instruction& i : p.Code()) {
                    if (i.op != Op::Le && i.op != Op::Lt && i.op != Op::Eq) continue;
                    for (const int r : {i.a, i.b}) {
                        const rinterval lane = p.SideBySideValue(r, 2 + k), scalar = single.OuterValues()[static_cast<std::size_t>(r)];
                        ASSERT_TRUE(Same(lane.lo, scalar.lo) && Same(lane.hi, scalar.hi))
                            << where() << ": register " << r << " of box " << k << ": [" << lane.lo << ", " << lane.hi
                            << "] against [" << scalar.lo << ", " << scalar.hi << "]";
                    }
                }
            }
        }
    }
    EXPECT_GT(decided, 0);
}

// Evaluate is Classify without the quick passes: the same answer and the registers of its
// own box, also right after a Classify that a quick pass decided (whose registers are
// filled only on demand).
TEST(SetMeaning, EvaluateFillsTheRegistersOfItsBox) {
    const struct {
        const char* formula;
        rinterval x, y;
    } cases[] = {
        {"1 <= x^2 + y^2 + x*y <= 2", {0.5, 0.75}, {0.25, 0.5}},
        {"1 <= x^2 + y^2 + x*y <= 2", {-3, 3}, {-3, 3}},
        {"sqrt(x) + y < 1 or x*y > 2", {-1, 0.5}, {0, 0.25}},
        {"x = y and -x <= 0.25", {0.125, 0.125}, {0.125, 0.125}},
    };
    for (const auto& c : cases) {
        SetProgram reference = Compile(c.formula), p = Compile(c.formula);
        const tbool t = reference.Classify(c.x, c.y);
        p.Classify(2.5, 2.75, 2.5, 2.75);  // far outside: decided, its registers pending
        EXPECT_EQ(Name(p.Evaluate(c.x, c.y)), Name(t)) << c.formula;
        for (int r = 0; r < p.ValueRegisters(); ++r) {
            const rinterval a = p.Values()[static_cast<std::size_t>(r)], b = reference.Values()[static_cast<std::size_t>(r)];
            EXPECT_TRUE((a.lo == b.lo && a.hi == b.hi) || (IsEmpty(a) && IsEmpty(b))) << c.formula << " register " << r;
            EXPECT_EQ(p.Defined()[static_cast<std::size_t>(r)], reference.Defined()[static_cast<std::size_t>(r)]);
        }
        for (int r = 0; r < p.TruthRegisters(); ++r)
            EXPECT_EQ(Name(p.Truths()[static_cast<std::size_t>(r)]), Name(reference.Truths()[static_cast<std::size_t>(r)]));
    }
}

// Equal subexpressions are computed once: x^2 and sqr(x) are one square, x*y and y*x
// one product, and each constant is loaded once.
TEST(SetProgramCode, SharesEqualSubexpressions) {
    SetProgram p = Compile("sqr(x) + x^2 + 1 <= x*y + y*x + 1");
    int squares = 0, products = 0, constants = 0;
    for (const Instruction& i : p.Code()) {
        squares += i.op == Op::Sqr;
        products += i.op == Op::Mul;
        constants += i.op == Op::Const;
    }
    EXPECT_EQ(squares, 1);
    EXPECT_EQ(products, 1);
    EXPECT_EQ(constants, 1);
}

// Every instruction reads only registers written before it, of the right kind, and the
// result is a truth register: what a walker of the code (forwards or backwards) relies on.
TEST(SetProgramCode, ReadsOnlyWrittenRegisters) {
    for (const char* formula : {"1 <= x^2 + y^2 + x*y <= 2", "not (sqrt(x) < y or x in [1, pi])",
                                "max(x, -y)^3 > exp(x) / log(y) and x^0.5 < 1"}) {
        SetProgram p = Compile(formula);
        std::vector<bool> value(p.ValueRegisters()), truth(p.TruthRegisters());
        for (const Instruction& i : p.Code()) {
            std::vector<bool>& from = ReadsTruth(i.op) ? truth : value;
            for (int r : {i.a, i.b}) {
                if (r >= 0) {
                    EXPECT_TRUE(from[r]) << formula;
                }
            }
            (WritesTruth(i.op) ? truth : value)[i.dst] = true;
        }
        EXPECT_TRUE(truth[p.Result()]) << formula;
    }
}

}  // namespace
