// Quantified sets: known answers checked in exact arithmetic, the duality of exists and
// forall, and the misuses the parser refuses.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "paving/leaves.h"

namespace {

// x² + y² and friends at 256 bits: exact for the doubles these boxes hold.
struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, 256); }
    explicit Big(double d) : Big() { mpfr_set_d(v, d, MPFR_RNDN); }
    ~Big() { mpfr_clear(v); }
};

// The distance squared from (x, y) to the segment from (0, 0) to (2, 1), compared with
// 0.25: the stadium. Its closest point is at t = clamp((2x + y) / 5, 0, 1).
bool InStadium(double x, double y) {
    Big bx(x), by(y), t, dx, dy, d;
    mpfr_mul_ui(t.v, bx.v, 2, MPFR_RNDN);
    mpfr_add(t.v, t.v, by.v, MPFR_RNDN);
    mpfr_div_ui(t.v, t.v, 5, MPFR_RNDN);  // rounded at 256 bits: far inside any box's doubt
    if (mpfr_sgn(t.v) < 0) mpfr_set_ui(t.v, 0, MPFR_RNDN);
    if (mpfr_cmp_ui(t.v, 1) > 0) mpfr_set_ui(t.v, 1, MPFR_RNDN);
    mpfr_mul_ui(dx.v, t.v, 2, MPFR_RNDN);
    mpfr_sub(dx.v, bx.v, dx.v, MPFR_RNDN);
    mpfr_sub(dy.v, by.v, t.v, MPFR_RNDN);
    mpfr_sqr(dx.v, dx.v, MPFR_RNDN);
    mpfr_sqr(dy.v, dy.v, MPFR_RNDN);
    mpfr_add(d.v, dx.v, dy.v, MPFR_RNDN);
    return mpfr_cmp_d(d.v, 0.25) <= 0;
}

bool InDisc(double x, double y) {
    Big bx(x), by(y), s;
    mpfr_sqr(bx.v, bx.v, MPFR_RNDN);
    mpfr_sqr(by.v, by.v, MPFR_RNDN);
    mpfr_add(s.v, bx.v, by.v, MPFR_RNDN);  // exact at 256 bits
    return mpfr_cmp_ui(s.v, 1) <= 0;
}

// The distance squared from (x, y) to the unit square [0, 1]², compared with 0.04: the
// square grown by 0.2, the set of two nested quantifiers.
bool InGrownSquare(double x, double y) {
    Big d[2], s;
    const double p[2] = {x, y};
    for (int k = 0; k < 2; ++k) {
        const double beyond = p[k] < 0 ? -p[k] : p[k] > 1 ? p[k] - 1 : 0;  // exact: 1 - p or p - 1 near 1
        mpfr_set_d(d[k].v, beyond, MPFR_RNDN);
        mpfr_sqr(d[k].v, d[k].v, MPFR_RNDN);
    }
    mpfr_add(s.v, d[0].v, d[1].v, MPFR_RNDN);
    return mpfr_cmp_d(s.v, 0.04) <= 0;
}

LeafList Paving(const std::string& formula, const PaveOptions& o) {
    PaveTarget set;
    std::string error;
    EXPECT_TRUE(CompileTarget(formula, SymbolTable(), set, error)) << error;
    return Paving(set, o);
}

struct Known {
    const char* formula;
    PaveBox box;
    std::function<bool(double, double)> exact;
};

// Every inside leaf in the set and every outside leaf out of it, at its corners and random
// points, by both methods; and the undetermined area shrinking with eps.
TEST(Quantifiers, KnownAnswersAreGuaranteed) {
    const Known cases[] = {
        {"exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1", {-1.5, 1.5, -1.5, 1.5}, InDisc},
        {"forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", {-1.5, 1.5, -1.5, 1.5}, InDisc},
        {"exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25", {-1, 3, -1, 2}, InStadium},
        {"exists a in [0, 1]: exists b in [0, 1]: (x - a)^2 + (y - b)^2 <= 0.04", {-0.5, 1.5, -0.5, 1.5}, InGrownSquare},
    };
    std::mt19937_64 rng(28);
    for (const Known& c : cases) {
        double finest[2] = {0, 0};  // the undetermined area at the smaller eps, by each method
        for (PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
            SCOPED_TRACE(std::string(c.formula) + (method == PaveMethod::Separator ? " by the separator" : ""));
            double undetermined[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                const PaveOptions o{c.box, k == 0 ? 0.08 : 0.02, method, k == 0 ? 1 : 4};
                long decided = 0, wrong = 0;
                for (const Leaf& l : Paving(c.formula, o)) {
                    if (l.t == tb_maybe) {
                        undetermined[k] += Area(l.box);
                        continue;
                    }
                    ++decided;
                    for (int p = 0; p < 8; ++p) {
                        const double x = p < 4 ? (p & 1 ? l.box.xhi : l.box.xlo)
                                               : std::uniform_real_distribution<double>(l.box.xlo, l.box.xhi)(rng);
                        const double y = p < 4 ? (p & 2 ? l.box.yhi : l.box.ylo)
                                               : std::uniform_real_distribution<double>(l.box.ylo, l.box.yhi)(rng);
                        wrong += c.exact(x, y) != (l.t == tb_true);
                    }
                }
                EXPECT_GT(decided, 20);
                EXPECT_EQ(wrong, 0);
            }
            EXPECT_LT(undetermined[1], 0.6 * undetermined[0]);
            finest[method == PaveMethod::Separator] = undetermined[1];
        }
        // The projection separator contracts the unknowns and the bound variables alike:
        // far sharper than bisection (4 to 40 times less undetermined here).
        EXPECT_LE(finest[1], 0.3 * finest[0]) << c.formula << ": the separator leaves " << finest[1]
                                               << " undetermined, bisection " << finest[0];
    }
}

// not exists t: S is forall t: not S, leaf for leaf; quantifiers nest and bind as far
// to the right as they go.
TEST(Quantifiers, NotExistsIsForallNot) {
    const char* const bodies[] = {"x^2 + y^2 + t^2 <= 1", "x*cos(t) + y*sin(t) <= 1 and x > t - 2"};
    for (const char* body : bodies) {
        for (PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
            const PaveOptions o{{-2, 2, -2, 2}, 0.05, method, 1};
            const std::string range = " in [-1, 2]: ";
            EXPECT_TRUE(Paving("not exists t" + range + body, o) == Paving("forall t" + range + "not (" + body + ")", o))
                << body;
        }
    }
    const PaveOptions o{{-2, 2, -2, 2}, 0.05, PaveMethod::Bisection, 1};
    EXPECT_TRUE(Paving("exists t in [0, 1]: x < t and y < t", o) == Paving("exists t in [0, 1]: (x < t and y < t)", o));
    // Two bound variables: for every a some b has y <= b - a, that is y <= 1 - a for
    // every a in [0, 1]: the set is y <= 0 (and x <= 1).
    for (PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
        long inside = 0, outside = 0;
        for (const Leaf& l : Paving("forall a in [0, 1]: exists b in [-1, 1]: y <= b - a and x <= 1",
                                    PaveOptions{{-2, 2, -2, 2}, 0.05, method, 1})) {
            if (l.t == tb_true) {
                ++inside;
                EXPECT_TRUE(l.box.yhi <= 0 && l.box.xhi <= 1) << l.box.xhi << " " << l.box.yhi;
            } else if (l.t == tb_false) {
                ++outside;
                EXPECT_TRUE(l.box.ylo > 0 || l.box.xlo > 1) << l.box.xlo << " " << l.box.ylo;
            }
        }
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside, 0);
    }
}

// Bodies with domain edges, transcendental functions and connectives, by the separator:
// no point of an outside leaf of `exists t: B` has a t in the range where the body's
// own program proves B true, and none of an inside leaf of `forall t: B` one where it
// proves B false (the projection's two sides, each checked against the point values).
TEST(Quantifiers, SeparatorLeavesAgreeWithTheBodyAtPoints) {
    const char* const bodies[] = {
        "sqrt(x - t) + y <= 1",
        "log(x*y + t) >= t - 1 and y < 1",
        "x / (t - y) <= 1 or abs(x) < t",
        "not (sin(3*t + x) <= y) and x + t <= 1.5",
        "1 <= x^2 + y^2 + x*t <= 2",
    };
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    long checked = 0;
    for (const char* body : bodies) {
        SymbolTable symbols;
        symbols.Add("t", SymbolKind::Bound);
        ParseResult parsed = ParseSet(body, symbols);
        ASSERT_TRUE(parsed.ok) << body << ": " << parsed.error;
        SetProgram& b = parsed.program;
        for (const bool forall : {false, true}) {
            const std::string formula = std::string(forall ? "forall" : "exists") + " t in [-1, 2]: " + body;
            SCOPED_TRACE(formula);
            for (const Leaf& l : Paving(formula, PaveOptions{{-2, 2, -2, 2}, 0.05, PaveMethod::Separator, 1})) {
                if (l.t != (forall ? tb_true : tb_false)) continue;
                for (int k = 0; k < 6; ++k) {
                    const rinterval point[3] = {Point(l.box.xlo + unit(rng) * (l.box.xhi - l.box.xlo)),
                                                Point(l.box.ylo + unit(rng) * (l.box.yhi - l.box.ylo)),
                                                Point(-1 + 3 * unit(rng))};
                    EXPECT_NE(b.Classify(point), forall ? tb_false : tb_true)
                        << point[0].lo << " " << point[1].lo << " t " << point[2].lo;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST(Quantifiers, SameLeavesOnAnyNumberOfThreads) {
    for (PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
        PaveOptions o{{-1.5, 1.5, -1.5, 1.5}, 0.01, method, 1};
        const char* const formula = "exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1 and not forall t in [0, 1]: x < t";
        const LeafList one = Paving(formula, o);
        o.threads = 6;
        EXPECT_TRUE(Paving(formula, o) == one);
        EXPECT_GT(one.size(), 1000u);
    }
}

TEST(Quantifiers, MisusesAreParseErrorsWithAColumn) {
    const struct {
        const char* formula;
        int column;
        const char* message;
    } cases[] = {
        {"exists x in [0, 1]: x < 1", 8, "expected a new name for the variable 'exists' binds, found 'x', which is an unknown"},
        {"exists sin in [0, 1]: x < 1", 8, "which is a function"},
        {"forall pi in [0, 1]: x < 1", 8, "which is a constant"},
        {"exists t in [0, 1]: exists t in [0, 1]: x < t", 28, "which is bound already"},
        {"exists 2 in [0, 1]: x < 1", 8, "expected the name of the variable 'exists' binds, found the number 2"},
        {"exists t [0, 1]: x < t", 10, "expected 'in' after the bound variable"},
        {"exists t in [0, 1] x < t", 20, "expected ':' after the range"},
        {"exists t in [1, 0]: x < t", 13, "expected a range [A, B] with A <= B"},
        {"exists t in [0, x]: x < t", 17, "expected a constant bound of the range"},
        {"exists t in [0, 1]: t + 1", 26, "expected a relation"},
        {"exists t in [log(0), 1]: x < t", 14, "expected a constant bound of the range"},
    };
    for (const auto& c : cases) {
        PaveTarget set;
        std::string error;
        SyntaxError fault;
        EXPECT_FALSE(CompileTarget(c.formula, SymbolTable(), set, error, &fault)) << c.formula;
        EXPECT_EQ(fault.column, c.column) << c.formula << ": " << fault.message;
        EXPECT_NE(fault.message.find(c.message), std::string::npos) << c.formula << ": " << fault.message;
    }
    // The flat program has no quantifiers: ParseSet says where one is.
    const ParseResult flat = ParseSet("x < 1 and exists t in [0, 1]: y < t");
    EXPECT_FALSE(flat.ok);
    EXPECT_EQ(flat.column, 11);
    // The bound name is free again after its scope, and t stays a name elsewhere.
    PaveTarget set;
    std::string error;
    EXPECT_TRUE(CompileTarget("(exists t in [0, 1]: x < t) and (exists t in [0, 1]: y < t)", SymbolTable(), set, error))
        << error;
    EXPECT_FALSE(CompileTarget("(exists t in [0, 1]: x < t) and y < t", SymbolTable(), set, error));
}

}  // namespace
