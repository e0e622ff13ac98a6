// The quick passes against the reference that reads the parse tree: random formulas of
// the operations the quick passes take (+ - * sqr abs min max, relations, and or not),
// with constants and boxes of every magnitude (sums that overflow, products that
// underflow, signed zeros, boxes across 0), paved by bisection three ways: each box
// classified alone, the halves of each split classified side by side, and every box by
// the full evaluation. The three give the same leaves, and every decided leaf holds, at
// its corners, its centre and random points, only points the reference puts on its side.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "box/pave_box.h"
#include "set/reference.h"
#include "set/set.h"
#include "sivia/pave.h"

namespace {

class QuickWriter {
public:
    explicit QuickWriter(std::mt19937_64& rng) : rng_(rng) {}

    std::string Set(int depth) {
        switch (depth <= 0 ? 0 : Pick(8)) {
            case 2: return "not (" + Set(depth - 1) + ")";
            case 3: return "(" + Set(depth - 1) + ") and (" + Set(depth - 1) + ")";
            case 4: return "(" + Set(depth - 1) + ") or (" + Set(depth - 1) + ")";
            case 5: return Number(2) + " <= " + Number(2) + (Pick(2) ? " < " : " <= ") + Number(1);
            default: {
                constexpr std::array<std::string_view, 6> kRelations{" <= ", " < ", " >= ", " > ", " = ", " <= "};
                return Number(3) + std::string(kRelations[Pick(6)]) + Number(2);
            }
        }
    }

private:
    unsigned Pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    std::string Atom() {
        // Constants of every magnitude, written as decimals the reference reads exactly.
        // The last two overflow: constants with an infinite bound.
        constexpr std::array<std::string_view, 18> kConstants{
            "0",     "1",      "0.5",    "3",       "0.1",    "-0",     "1e300", "1e-300", "1e308",
            "1e-320", "1e154", "1.7e308", "4e-324", "1e-160", "2",      "0.75", "(1e308 * 10)", "-(1.7e308 + 1e308)"};
        switch (Pick(7)) {
            case 0: case 1: case 2: return "x";
            case 3: case 4: return "y";
            default: return std::string(kConstants[Pick(kConstants.size())]);
        }
    }

    std::string Number(int depth) {
        if (depth <= 0 || Pick(4) == 0) return Atom();
        if (!pool_.empty() && Pick(5) == 0) return pool_[Pick(static_cast<unsigned>(pool_.size()))];
        const std::string a = Number(depth - 1);
        std::string e;
        switch (Pick(11)) {
            case 0: case 1: e = "(" + a + " + " + Number(depth - 1) + ")"; break;
            case 2: e = "(" + a + " - " + Number(depth - 1) + ")"; break;
            case 3: case 4: e = "(" + a + " * " + Number(depth - 1) + ")"; break;
            case 5: e = "sqr(" + a + ")"; break;
            case 6: e = "(" + a + ")^2"; break;
            case 7: e = "abs(" + a + ")"; break;
            case 8: e = "-" + a; break;
            case 9: e = "min(" + a + ", " + Number(depth - 1) + ")"; break;
            default: e = "max(" + a + ", " + Number(depth - 1) + ")"; break;
        }
        if (pool_.size() < 8) pool_.push_back(e);  // repeated later: shared subexpressions
        return e;
    }

    std::mt19937_64& rng_;
    std::vector<std::string> pool_;
};

// A box of one of the shapes where the quick passes' rounding matters.
PaveBox QuickBox(std::mt19937_64& rng) {
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // Each side within [-2.5 s, 2.5 s], its width below 2.7 s: finite at the largest scale.
    constexpr std::array<double, 7> kScales{1, 1e-300, 1e300, 6.8e307, 1e-310, 1e150, 1e-160};
    const double s = kScales[pick(kScales.size())];
    PaveBox b{};
    double* sides[2][2] = {{&b.xlo, &b.xhi}, {&b.ylo, &b.yhi}};
    for (auto& side : sides) {
        // The bounds in units of s, then scaled.
        double lo, hi;
        switch (pick(4)) {
            case 0: lo = -0.0, hi = 1; break;  // from negative zero
            case 1: lo = -1, hi = 0.0; break;
            case 2: lo = -(0.25 + pick(4)) / 2, hi = (1 + pick(3)) / 3.0; break;  // across 0
            default: {  // off 0, either side
                lo = (1 + pick(4)) / 4.0, hi = lo + (1 + pick(3)) / 2.0;
                if (pick(2)) lo = -std::exchange(hi, -lo);
            }
        }
        *side[0] = lo * s, *side[1] = hi * s;
    }
    return b;
}

struct Leaf {
    PaveBox box;
    tbool t;
    bool operator==(const Leaf& o) const {
        return box.xlo == o.box.xlo && box.xhi == o.box.xhi && box.ylo == o.box.ylo && box.yhi == o.box.yhi &&
               t == o.t;
    }
};

// The program as the pavers' test: each box alone, the halves side by side, or the full
// evaluation of every box.
enum class Way { Alone, SideBySide, Full };
std::vector<Leaf> PaveBy(SetProgram& program, const PaveBox& box, double eps, Way way) {
    std::vector<Leaf> leaves;
    const auto sink = [&](const PaveBox& X, tbool t) { leaves.push_back({X, t}); };
    struct Alone {
        SetProgram& p;
        tbool operator()(const PaveBox& X) { return p.Classify(X); }
    };
    struct SideBySide {
        SetProgram& p;
        tbool operator()(const PaveBox& X) { return p.Classify(X); }
        void operator()(const PaveBox& a, const PaveBox& b, tbool& ta, tbool& tb) { p.Classify(a, b, ta, tb); }
    };
    struct Full {
        SetProgram& p;
        tbool operator()(const PaveBox& X) { return p.Evaluate(rinterval{X.xlo, X.xhi}, rinterval{X.ylo, X.yhi}); }
    };
    static_assert(PairTest<SideBySide> && !PairTest<Alone>);
    if (way == Way::Alone) PaveSet(box, eps, Alone{program}, sink);
    if (way == Way::SideBySide) PaveSet(box, eps, SideBySide{program}, sink);
    if (way == Way::Full) PaveSet(box, eps, Full{program}, sink);
    return leaves;
}

std::string Show(const PaveBox& b) {
    char s[160];
    std::snprintf(s, sizeof s, "[%.17g, %.17g] x [%.17g, %.17g]", b.xlo, b.xhi, b.ylo, b.yhi);
    return s;
}

struct Count {
    long formulas = 0, decided = 0, points = 0, cannotTell = 0;
};

// Paves formula over box at eps the three ways, expects the same leaves, and checks
// decided leaves against the reference (every one up to 40, then every fifth).
void Check(const std::string& formula, const PaveBox& box, double eps, std::mt19937_64& rng, Count& count) {
    const std::string where = formula + " on " + Show(box) + ", eps " + std::to_string(eps);
    ParseResult parsed = ParseSet(formula);
    ASSERT_TRUE(parsed.ok) << where << ": " << parsed.error;
    SetProgram program = std::move(parsed.program);
    ASSERT_TRUE(program.HasQuickPasses()) << where;
    ReferenceSet reference;
    std::string error;
    ASSERT_TRUE(reference.Parse(formula, error)) << where << ": " << error;

    const std::vector<Leaf> alone = PaveBy(program, box, eps, Way::Alone);
    const std::vector<Leaf> together = PaveBy(program, box, eps, Way::SideBySide);
    const std::vector<Leaf> full = PaveBy(program, box, eps, Way::Full);
    ASSERT_EQ(alone.size(), together.size()) << where;
    ASSERT_TRUE(alone == together) << where;
    ASSERT_TRUE(alone == full) << where;
    ++count.formulas;

    int checked = 0;
    for (std::size_t k = 0; k < together.size(); ++k) {
        const Leaf& l = together[k];
        if (l.t == tb_maybe || (checked >= 40 && k % 5 != 0)) continue;
        ++checked;
        ++count.decided;
        const PaveBox& b = l.box;
        std::uniform_real_distribution<double> ux(b.xlo, b.xhi), uy(b.ylo, b.yhi);
        const double at[7][2] = {{b.xlo, b.ylo}, {b.xlo, b.yhi}, {b.xhi, b.ylo}, {b.xhi, b.yhi},
                                 {PaveMid(b.xlo, b.xhi), PaveMid(b.ylo, b.yhi)}, {ux(rng), uy(rng)},
                                 {ux(rng), uy(rng)}};
        for (const auto& [x, y] : at) {
            ++count.points;
            const Membership m = reference.At(x, y);
            if (m == Membership::CannotTell) {
                ++count.cannotTell;
                continue;
            }
            ASSERT_EQ(m == Membership::In, l.t == tb_true)
                << "the " << (l.t == tb_true ? "inside" : "outside") << " leaf " << Show(b) << " holds (" << x
                << ", " << y << "): " << where;
        }
    }
}

TEST(QuickPasses, RandomFormulasPaveAlikeEveryWayAndAgreeWithTheReference) {
    std::mt19937_64 rng(20270103);
    Count count;
    for (int f = 0; f < 1500 && !testing::Test::HasFatalFailure(); ++f) {
        const std::string formula = QuickWriter(rng).Set(2);
        const PaveBox box = QuickBox(rng);
        Check(formula, box, std::fmax(box.xhi - box.xlo, box.yhi - box.ylo) / 64, rng, count);
    }
    std::printf("%ld formulas, %ld decided leaves checked, %ld points, %ld the reference cannot tell\n",
                count.formulas, count.decided, count.points, count.cannotTell);
    EXPECT_GT(count.decided, 15 * count.formulas) << "too few decided leaves: the check has no teeth";
    EXPECT_LT(count.cannotTell * 20, count.points) << "the reference decides too few points";
}

// Boxes too narrow in doubles to split (a leaf beside a half still to be tested), and
// sides of subnormal width: the halves tested together still give each box's own answer.
TEST(QuickPasses, BoxesAtTheEndsOfTheDoublesPaveAlikeEveryWay) {
    const double one = 1, next = std::nextafter(1.0, 2.0), tiny = 0x1p-1074;
    const struct {
        const char* formula;
        PaveBox box;
        double eps;
    } cases[] = {
        {"x*y <= 1e-16 and x - 1 < 1e-17", {one, next, 0, 1e-15}, 1e-300},
        {"x - 1 >= 1e-16 or y*y < 1e-31", {one, next, -1e-15, 1e-15}, 1e-300},
        {"x*y + x <= 0 or min(x, y) > 0", {-3 * tiny, 2 * tiny, -0.0, 3 * tiny}, tiny},
        {"abs(x) - y = 0 or sqr(x) > 0", {-4 * tiny, 4 * tiny, -4 * tiny, 4 * tiny}, tiny},
        {"x + 1.7e308 <= y or x*x < 1e308", {-1.7e308, -1e308, 0, 1.7e308}, 1e306},
        {"max(x, y) * 1e308 >= 1e308 * 1e308", {1, 8e307, -0.0, 2}, 1e306},
    };
    std::mt19937_64 rng(7);
    Count count;
    for (const auto& c : cases) Check(c.formula, c.box, c.eps, rng, count);
    EXPECT_EQ(count.formulas, static_cast<long>(std::size(cases)));
    EXPECT_GT(count.decided, 0);
}

}  // namespace
