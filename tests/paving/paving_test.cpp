// The entry point and the composable sets: compositions pave as the formulas they stand
// for, by both methods and on any number of threads.
#include "paving/paving.h"
#include "paving/leaves.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

SetProgram Compile(const std::string& formula) {
    ParseResult r = ParseSet(formula);
    EXPECT_TRUE(r.ok) << formula << ": " << r.error;
    return std::move(r.program);
}

std::unique_ptr<SetNode> F(const std::string& formula) { return FormulaNode(Compile(formula)); }

std::vector<std::unique_ptr<SetNode>> List(std::unique_ptr<SetNode> a, std::unique_ptr<SetNode> b,
                                           std::unique_ptr<SetNode> c = nullptr) {
    std::vector<std::unique_ptr<SetNode>> v;
    v.push_back(std::move(a));
    v.push_back(std::move(b));
    if (c) v.push_back(std::move(c));
    return v;
}

const char* const kA = "x^2 + y^2 <= 4";
const char* const kB = "y >= sin(2*x) - 0.5";
const char* const kC = "x + y <= 1.5";

// Compositions and the formulas they stand for.
struct Pair {
    std::string name;
    std::function<std::unique_ptr<SetNode>()> node;
    std::string formula;
};

std::vector<Pair> Pairs() {
    const std::string a = kA, b = kB, c = kC;
    return {
        {"and", [] { return AndNode(List(F(kA), F(kB))); }, a + " and " + b},
        {"or", [] { return OrNode(List(F(kA), F(kB))); }, a + " or " + b},
        {"not", [] { return NotNode(F(kA)); }, "not " + a},
        {"q0", [] { return RelaxedAndNode(List(F(kA), F(kB), F(kC)), 0); }, a + " and " + b + " and " + c},
        {"q1", [] { return RelaxedAndNode(List(F(kA), F(kB), F(kC)), 1); },
         "(" + a + " and " + b + ") or (" + a + " and " + c + ") or (" + b + " and " + c + ")"},
        {"q2", [] { return RelaxedAndNode(List(F(kA), F(kB), F(kC)), 2); }, a + " or " + b + " or " + c},
        {"nested", [] { return NotNode(OrNode(List(NotNode(F(kA)), NotNode(F(kB))))); }, a + " and " + b},
    };
}

const PaveOptions kOptions{{-3, 3, -3, 3}, 0.02, PaveMethod::Bisection, 1};

// By bisection a composition's test answers as the formula does on every box: the same
// leaves, box for box, on one thread and on several.
TEST(Composition, BisectionGivesTheFormulasLeaves) {
    for (const Pair& p : Pairs()) {
        const LeafList formula = Paving(PaveTarget::Formula(Compile(p.formula)), kOptions);
        for (int threads : {1, 3}) {
            PaveOptions o = kOptions;
            o.threads = threads;
            EXPECT_TRUE(Paving(PaveTarget::Composed(p.node()), o) == formula) << p.name << " on " << threads;
        }
    }
}

// By the separator: the leaves tile the box, are rigorous (a point of an inside leaf is
// never proven out of the formula's set, nor one of an outside leaf in it), leave no more
// undetermined than bisection, and are the same on any number of threads.
TEST(Composition, SeparatorLeavesAreRigorousAndNoLessSharpThanBisection) {
    std::mt19937_64 rng(26);
    for (const Pair& p : Pairs()) {
        SCOPED_TRACE(p.name);
        SetProgram exact = Compile(p.formula);
        PaveOptions o = kOptions;
        o.method = PaveMethod::Separator;
        const LeafList leaves = Paving(PaveTarget::Composed(p.node()), o);
        double area[3] = {0, 0, 0}, bisection = 0;
        long wrong = 0;
        for (const Leaf& l : leaves) {
            area[l.t.value] += Area(l.box);
            if (l.t == tb_maybe) continue;
            for (int k = 0; k < 6; ++k) {
                const double x = std::uniform_real_distribution<double>(l.box.xlo, l.box.xhi)(rng);
                const double y = std::uniform_real_distribution<double>(l.box.ylo, l.box.yhi)(rng);
                const tbool at = exact.ClassifyPoint(x, y);
                wrong += at != tb_maybe && !(at == l.t);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_NEAR(area[0] + area[1] + area[2], 36, 1e-9);
        for (const Leaf& l : Paving(PaveTarget::Formula(Compile(p.formula)), kOptions))
            if (l.t == tb_maybe) bisection += Area(l.box);
        EXPECT_LE(area[2], bisection);
        o.threads = 4;
        EXPECT_TRUE(Paving(PaveTarget::Composed(p.node()), o) == leaves);
    }
}

// A formula by the entry point: the same leaves on any number of threads and by either
// method as the pavers give them directly.
TEST(Pave, FormulaAndRingByTheEntryPoint) {
    const LeafList ring = Paving(PaveTarget::Ring(), PaveOptions{});
    LeafList direct;
    PaveSet(PaveBox{-3, 3, -3, 3}, EPSILON, RingBoxTest{}, [&](const PaveBox& X, tbool t) { direct.push_back({X, t}); });
    EXPECT_TRUE(ring == direct);
    EXPECT_EQ(ring.size(), 16346u);
    for (PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
        PaveOptions o{{-3, 3, -3, 3}, 0.005, method, 1};
        const LeafList one = Paving(PaveTarget::Formula(Compile(kRingFormula)), o);
        o.threads = 5;
        EXPECT_TRUE(Paving(PaveTarget::Formula(Compile(kRingFormula)), o) == one);
        if (method == PaveMethod::Separator) {
            EXPECT_TRUE(Paving(PaveTarget::Ring(), o) == one);  // as its formula
        }
    }
}

// A leaf sink may end the paving by throwing: the exception reaches the caller.
TEST(Pave, ASinkThatThrowsEndsThePaving) {
    struct Stop final : LeafSink {
        int n = 0;
        void Leaves(std::span<const PavedLeaf> batch) override {
            for (std::size_t k = 0; k < batch.size(); ++k)
                if (++n == 100) throw std::runtime_error("enough");
        }
    };
    for (int threads : {1, 4}) {
        Stop stop;
        PaveOptions o{{-3, 3, -3, 3}, 1e-3, PaveMethod::Bisection, threads};
        EXPECT_THROW(Pave(PaveTarget::Formula(Compile(kRingFormula)), o, stop), std::runtime_error);
        EXPECT_EQ(stop.n, 100);
    }
}

TEST(Pave, CompileTargetSaysWhereAFormulaIsWrong) {
    PaveTarget set;
    std::string error;
    EXPECT_FALSE(CompileTarget("x +* 1", SymbolTable(), set, error));
    EXPECT_EQ(error.rfind("column 4: ", 0), 0u) << error;
    EXPECT_TRUE(CompileTarget("a + b < 1", SymbolTable("a", "b"), set, error));
    ASSERT_NE(set.Program(), nullptr);
}

}  // namespace
