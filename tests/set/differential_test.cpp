// Pavings against the reference that reads the parse tree: a fault of the compiler (a
// wrong sharing rule, a wrong exponent) shows as a leaf that holds a point on the wrong
// side, whatever the compiled program says of itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "set/differential.h"

namespace {

std::string Faults(const DifferentialCount& count) {
    std::string s;
    for (const std::string& f : count.faults) s += f + "\n";
    return s;
}

// The reference's own meaning at points where it is known by hand.
TEST(Reference, DecidesPointsByTheFormulasMeaning) {
    struct Case {
        const char* formula;
        double x, y;
        Membership expected;
    };
    const Case cases[] = {
        {"x <= 0.1", 0.1, 0, Membership::Out},  // the double 0.1 lies above the decimal
        {"x <= 0.1", 0.09999999999999999, 0, Membership::In},
        {"x = 0.5", 0.5, 0, Membership::In},
        {"x*x <= 2", 1.4142135623730951, 0, Membership::Out},
        {"x^3 <= -8", -2, 0, Membership::In},
        {"x^-1 >= 0", 0, 0, Membership::Out},                   // undefined: false
        {"not x^-1 >= 0", 0, 0, Membership::In},
        {"x^2.0000000000000001 >= 0", -1, 0, Membership::Out},  // a real power of a negative base
        {"x^(4/2) >= 1", -1, 0, Membership::In},                // exactly the integer 2
        {"x^0.5 <= 1", 0, 0, Membership::In},
        {"x^y <= 1", 0, 0, Membership::Out},                    // 0^0 as a real power
        {"x^0 = 1", 0, 0, Membership::In},
        {"sqrt(x) >= -1", -1e-300, 0, Membership::Out},
        {"log(x) < 0", 0, 0, Membership::Out},
        {"sin(x) = 0", 0, 0, Membership::In},
        {"sin(x) < 0", 3.141592653589793, 0, Membership::Out},  // the double is below pi
        {"tan(x) > 1e16", 1.5707963267948966, 0, Membership::In},
        {"x - y <= 0.5 and y - x <= 0.5", 1, 0, Membership::Out},
        {"1 <= x <= 2 < y", 1.5, 3, Membership::In},
        {"x in [e, pi]", 3, 0, Membership::In},
        {"min(x, y) = max(x, y) or abs(x) < 0", 2, 2, Membership::In},
        {"atan(x) <= pi / 2 and exp(x) > 0", 1e10, 0, Membership::In},
        // Too close to call at 256 bits: a constant exponent that is 2 up to 1e-100, at
        // a negative base (the exact power, or the real power that is undefined?).
        {"x^(2 + 1e-100 * sin(pi)) >= 0", -1, 0, Membership::CannotTell},
        // Quantifiers, by the reference's own bisection of the bound variable.
        {"exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1", 0.6, 0.79, Membership::In},
        {"exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1", 0.6, 0.81, Membership::Out},
        {"forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", 0.7, 0.7, Membership::In},
        {"forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1", 0.71, 0.71, Membership::Out},
        {"exists t in [0, 1]: x = t", 0.5, 0, Membership::CannotTell},  // no interior in t
        {"exists t in [0, 1]: x = t", 1.5, 0, Membership::Out},
        {"forall a in [0, 1]: exists b in [0, 1]: x + a <= b + y", 0, 0.01, Membership::In},
        {"forall a in [0, 1]: exists b in [0, 1]: x + a <= b + y", 0, -0.01, Membership::Out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ReferenceSet reference;
        std::string error;
        ASSERT_TRUE(reference.Parse(c.formula, error)) << error;
        EXPECT_EQ(reference.At(c.x, c.y), c.expected);
    }
}

// Formulas where the compiler's sharing and its exponents decide, and the domain edges.
TEST(Differential, PavingsOfTheSharingShapesAgreeWithTheReference) {
    const char* formulas[] = {
        "x - y <= 0.5 and y - x <= 0.5",
        "x / y >= 1 or y / x >= 2",
        "x^2.0000000000000001 + y^2 <= 2",
        "x^1.9999999999999999 <= y",
        "x^3 + x^5 <= y",
        "(x - y)^3 >= -1 and (x - y)^5 <= 1",
        "x^-1 + x^-2 <= y",
        "sqrt(x) + log(y) <= 1 and not tan(x) > 2",
        "min(x, y) <= max(y, x) - 0.3",
    };
    DifferentialCount count;
    for (const char* f : formulas) {
        ReferenceSet reference;
        std::string error;
        ASSERT_TRUE(reference.Parse(f, error)) << error;
        CheckPavings(reference, f, {-2, 2, -2, 2}, 1.0 / 32, 400, 1, count);
    }
    std::printf("%ld pavings, %ld decided leaves checked, %ld points, %ld the reference cannot tell\n",
                count.pavings, count.leaves, count.points, count.cannotTell);
    EXPECT_EQ(count.pavings, 2 * static_cast<long>(std::size(formulas)));
    EXPECT_TRUE(count.faults.empty()) << Faults(count);
    EXPECT_LT(count.cannotTell * 50, count.points) << "the reference decides too few points";
}

// Quantified formulas: the reference bisects the bound variables on its own, at its own
// precision, and decides each point from the parse tree.
TEST(Differential, PavingsOfQuantifiedFormulasAgreeWithTheReference) {
    const char* formulas[] = {
        "exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1",
        "forall t in [0, 2*pi]: x*cos(t) + y*sin(t) <= 1",
        "exists t in [0, 1]: (x - 2*t)^2 + (y - t)^2 <= 0.25",
        "exists t in [-pi, pi]: (x - t)^2 + (y - sin(3*t))^2 <= 0.1",
        "forall a in [0.5, 1.5]: exists b in [-1, 1]: a*x + b*y^2 <= 1",
        "x > -1 and not forall t in [1, 2]: y*t - x <= sqrt(t) or exists s in [0, 0.5]: x^2 = s",
        "forall k in [0, 1]: y^2 + k*x*y + x^2 - 1 < 0",
        "exists t in [0, 1]: exists u in [0, 1]: abs(x - t) + abs(y - u) <= 0.2 and t*u >= 0.25",
    };
    DifferentialCount count;
    for (const char* f : formulas) {
        ReferenceSet reference;
        std::string error;
        ASSERT_TRUE(reference.Parse(f, error)) << error;
        CheckPavings(reference, f, {-2, 2, -2, 2}, 1.0 / 32, 100, 1, count);
    }
    std::printf("%ld pavings, %ld decided leaves checked, %ld points, %ld the reference cannot tell\n",
                count.pavings, count.leaves, count.points, count.cannotTell);
    EXPECT_EQ(count.pavings, 2 * static_cast<long>(std::size(formulas)));
    EXPECT_GT(count.leaves, 1000);
    EXPECT_TRUE(count.faults.empty()) << Faults(count);
    EXPECT_LT(count.cannotTell * 50, count.points) << "the reference decides too few points";
}

TEST(Differential, PavingsOfRandomFormulasAgreeWithTheReference) {
    RandomChoices choices(20270103);
    DifferentialCount count;
    int formulas = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string f = WriteFormula(choices);
        const PaveBox box = WriteBox(choices);
        ReferenceSet reference;
        std::string error;
        ASSERT_TRUE(reference.Parse(f, error)) << f << ": " << error;
        CheckPavings(reference, f, box, (box.xhi - box.xlo) / 32, 150, static_cast<std::uint64_t>(i), count);
        ++formulas;
    }
    std::printf("%d formulas, %ld pavings, %ld decided leaves checked, %ld points, %ld the reference cannot tell\n",
                formulas, count.pavings, count.leaves, count.points, count.cannotTell);
    EXPECT_GE(count.pavings, 2 * formulas * 9 / 10) << "the writer writes formulas the paver refuses";
    EXPECT_GT(count.leaves, 20 * formulas) << "too few decided leaves: the check has no teeth";
    EXPECT_LT(count.cannotTell * 50, count.points) << "the reference decides too few points";
    EXPECT_TRUE(count.faults.empty()) << Faults(count);
}

}  // namespace
