// The contractor over boxes of any dimension: sound (no point of the box in the set is
// cut from `in`, none outside it from `out`), sharp in every variable it reads, and
// decided where the program's own test is.
#include "paving/hc4.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

SetProgram Compile(const char* formula) {
    SymbolTable symbols;
    symbols.Add("t", SymbolKind::Bound);
    ParseResult r = ParseSet(formula, symbols);
    EXPECT_TRUE(r.ok) << formula << ": " << r.error;
    return r.program;
}

bool Holds(std::span<const rinterval> box, const std::vector<double>& p) {
    for (std::size_t i = 0; i < p.size(); ++i)
        if (!(box[i].lo <= p[i] && p[i] <= box[i].hi)) return false;
    return true;
}

// Random boxes in three variables, random points in them: a point the program proves in
// the set lies in `in`, one it proves out of the set in `out`.
TEST(Hc4Contractor, KeepsEveryPointOfTheSetInInAndOfItsComplementInOut) {
    const char* const formulas[] = {
        "x^2 + y^2 + t^2 <= 1",
        "x*cos(t) + y*sin(t) <= 1",
        "(x - 2*t)^2 + (y - t)^2 <= 0.25",
        "sqrt(x + t) < y and not (x*t >= 0.3)",
        "exp(t) * x = y or abs(x - t) <= min(y, 0.5)",
        "log(x*y + t) <= t^3 - x",
        "1 <= x^2 + y^2 + x*t <= 2",
    };
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> corner(-2, 2), width(0, 1.5), unit(0, 1);
    long decided = 0, contracted = 0;
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        SetProgram program = Compile(formula);
        Hc4Contractor contractor(program);
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<rinterval> box(3), in(3), out(3);
            for (rinterval& c : box) {
                c.lo = corner(rng);
                c.hi = c.lo + (trial % 3 == 0 ? width(rng) * 0.05 : width(rng));
            }
            contractor.Separate(box, in, out);
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(IsEmpty(in[k]) || (box[k].lo <= in[k].lo && in[k].hi <= box[k].hi));
                EXPECT_TRUE(IsEmpty(out[k]) || (box[k].lo <= out[k].lo && out[k].hi <= box[k].hi));
            }
            const bool inEmpty = IsEmpty(in[0]) || IsEmpty(in[1]) || IsEmpty(in[2]);
            const bool outEmpty = IsEmpty(out[0]) || IsEmpty(out[1]) || IsEmpty(out[2]);
            decided += inEmpty || outEmpty;
            contracted += !inEmpty && !outEmpty && (in[0].hi - in[0].lo < box[0].hi - box[0].lo);
            for (int p = 0; p < 40; ++p) {
                std::vector<double> point(3);
                std::vector<rinterval> at(3);
                for (int k = 0; k < 3; ++k) {
                    point[k] = box[k].lo + unit(rng) * (box[k].hi - box[k].lo);
                    at[k] = Point(point[k]);
                }
                const tbool t = program.Classify(at);
                const bool kept = t == tb_true ? !inEmpty && Holds(in, point) : t != tb_false || (!outEmpty && Holds(out, point));
                EXPECT_TRUE(kept) << point[0] << " " << point[1] << " " << point[2] << " " << int(t.value);
            }
        }
    }
    EXPECT_GT(decided, 200);
    EXPECT_GT(contracted, 50);
}

// Every variable the formula reads is contracted, the bound one too; and where the
// side's derivative in t vanishes (t near 0 in the ball), a piece of t costs the
// unknowns nothing to first order.
TEST(Hc4Contractor, ContractsTheUnknownsAndTheBoundVariable) {
    Hc4Contractor ball(Compile("x^2 + y^2 + t^2 <= 1"));
    std::vector<rinterval> box = {{0.5, 2}, {0.5, 2}, {-0.5, 1}}, in(3), out(3);
    ball.Separate(box, in, out);
    // In the ball: x, y <= sqrt(1 - 0.25) and t in [-0.5, sqrt(0.5)].
    EXPECT_LE(in[0].hi, std::sqrt(0.75) + 1e-9);
    EXPECT_LE(in[1].hi, std::sqrt(0.75) + 1e-9);
    EXPECT_LE(in[2].hi, std::sqrt(0.5) + 1e-9);
    EXPECT_EQ(in[2].lo, -0.5);
    // A narrow box about (0.6, 0.6) with t in [-0.01, 0.01]: the boundary x^2 + y^2 = 1
    // - t^2 moves by 1e-4 at most, so in reaches no further than that beyond it.
    box = {{0.70, 0.72}, {0.70, 0.72}, {-0.01, 0.01}};
    ball.Separate(box, in, out);
    ASSERT_FALSE(IsEmpty(in[0]));
    EXPECT_LE(in[0].hi, std::sqrt(1 - 0.70 * 0.70) + 1e-6);
    // The robust disc's half-plane at t about 0: x cos t + y sin t <= 1 for x in
    // [0.99, 1.01], y in [-0.01, 0.01], t in [-0.01, 0.01] leaves x <= 1 + 2e-4 (the
    // mean-value form; interval evaluation alone leaves x whole).
    Hc4Contractor plane(Compile("x*cos(t) + y*sin(t) <= 1"));
    box = {{0.99, 1.01}, {-0.01, 0.01}, {-0.01, 0.01}};
    plane.Separate(box, in, out);
    EXPECT_LE(in[0].hi, 1.0002);
    EXPECT_GE(out[0].lo, 0.9996);
}

TEST(Hc4Contractor, DecidesWhereTheTestDecides) {
    Hc4Contractor ball(Compile("x^2 + y^2 + t^2 <= 1"));
    std::vector<rinterval> in(3), out(3);
    const std::vector<rinterval> inside = {{0, 0.1}, {0, 0.1}, {0, 0.1}}, outside = {{2, 3}, {0, 1}, {0, 1}};
    ball.Separate(inside, in, out);
    EXPECT_TRUE(IsEmpty(out[0]));
    EXPECT_EQ(in[0].lo, 0);
    EXPECT_EQ(in[0].hi, 0.1);
    ball.Separate(outside, in, out);
    EXPECT_TRUE(IsEmpty(in[0]));
    EXPECT_EQ(out[0].lo, 2);
}

}  // namespace
