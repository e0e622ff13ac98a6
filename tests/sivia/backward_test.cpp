/*
 * Tests the backward operations, which take a target interval for a result and narrow the operands
 * in place to the values that can still reach it. One table pairs each forward operation with its
 * backward one, and random operands, targets and sample points drawn from it check that no usable
 * value is lost. A backward step that narrowed nothing would pass that check, so a second test
 * compares hand-worked preimages with the result, from both sides. The last test does the same for
 * the functions that keep only the places where an operation is undefined.
 */
#include "set/backward.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Forward = std::function<rinterval(const rinterval&, const rinterval&)>;
using Backward = std::function<void(const rinterval&, rinterval&, rinterval&)>;

// Gives every operation the same two-operand shape so that one loop can drive them all. The
// adapters for unary operations ignore the second operand and leave it as it was, so the checks on
// b hold trivially there.
struct Operation {
    std::string name;
    Forward forward;
    Backward backward;
    double range;  // operands drawn from [-range, range]
};

// The range is wider where the function needs it: [-10, 10] crosses six poles of tan, at odd
// multiples of pi/2 up to 2.5*pi = 7.85, so targets are met on several branches.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> ops = {
        {"add", [](auto& a, auto& b) { return a + b; }, BackwardAdd, 4},
        {"sub", [](auto& a, auto& b) { return a - b; }, BackwardSub, 4},
        {"neg", [](auto& a, auto&) { return -a; }, [](auto& z, auto& a, auto&) { BackwardNeg(z, a); }, 4},
        {"mul", [](auto& a, auto& b) { return a * b; }, BackwardMul, 4},
        {"div", [](auto& a, auto& b) { return a / b; }, BackwardDiv, 4},
        {"sqr", [](auto& a, auto&) { return Sqr(a); }, [](auto& z, auto& a, auto&) { BackwardSqr(z, a); }, 4},
        {"pow3", [](auto& a, auto&) { return Pow(a, 3); }, [](auto& z, auto& a, auto&) { BackwardPowInt(z, a, 3); }, 4},
        {"pow4", [](auto& a, auto&) { return Pow(a, 4); }, [](auto& z, auto& a, auto&) { BackwardPowInt(z, a, 4); }, 4},
        {"pow-2", [](auto& a, auto&) { return Pow(a, -2); },
         [](auto& z, auto& a, auto&) { BackwardPowInt(z, a, -2); }, 4},
        {"sqrt", [](auto& a, auto&) { return Sqrt(a); }, [](auto& z, auto& a, auto&) { BackwardSqrt(z, a); }, 4},
        {"exp", [](auto& a, auto&) { return Exp(a); }, [](auto& z, auto& a, auto&) { BackwardExp(z, a); }, 4},
        {"log", [](auto& a, auto&) { return Log(a); }, [](auto& z, auto& a, auto&) { BackwardLog(z, a); }, 4},
        {"atan", [](auto& a, auto&) { return Atan(a); }, [](auto& z, auto& a, auto&) { BackwardAtan(z, a); }, 40},
        {"tan", [](auto& a, auto&) { return Tan(a); }, [](auto& z, auto& a, auto&) { BackwardTan(z, a); }, 10},
        {"pow", [](auto& a, auto& b) { return Pow(a, b); }, BackwardPow, 3},
        {"abs", [](auto& a, auto&) { return Abs(a); }, [](auto& z, auto& a, auto&) { BackwardAbs(z, a); }, 4},
        {"min", [](auto& a, auto& b) { return Min(a, b); }, BackwardMin, 4},
        {"max", [](auto& a, auto& b) { return Max(a, b); }, BackwardMax, 4},
    };
    return ops;
}

bool Holds(const rinterval& a, double v) { return a.lo <= v && v <= a.hi; }
// An empty inner interval lies within anything, whatever bounds it stores; a backward step may
// well empty an operand when the target is out of reach.
bool Within(const rinterval& inner, const rinterval& outer) {
    return IsEmpty(inner) || (outer.lo <= inner.lo && inner.hi <= outer.hi);
}

// Every operand value that can give a result in z stays; nothing is added. Operand
// points are drawn (endpoints and zero included); a point counts as giving a result in
// z when its result's outward enclosure lies in z.
TEST(Backward, KeepsEveryOperandThatReachesTheTarget) {
    // The seed is fixed so that a failure repeats. All operations share this one generator, so
    // adding or moving a table entry changes the draws of those after it.
    std::mt19937_64 rng(21);
    for (const Operation& op : Operations()) {
        std::uniform_real_distribution<double> any(-op.range, op.range);
        // One draw in eight is exactly zero and one in eight a whole number, since sign changes,
        // divisions by zero and exact results would hardly ever come up among plain random reals.
        auto endpoint = [&] {
            const int pick = static_cast<int>(rng() % 8);
            return pick == 0 ? 0.0 : pick == 1 ? std::round(any(rng)) : any(rng);
        };
        // At least one interval in six is a single point.
        auto interval = [&] {
            double lo = endpoint(), hi = rng() % 6 == 0 ? lo : endpoint();
            if (hi < lo) std::swap(lo, hi);
            return rinterval{lo, hi};
        };
        int kept = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            const rinterval a = interval(), b = interval();
            const rinterval f = op.forward(a, b);
            // With an empty image no operand point has a result, so there is no target to aim at.
            if (IsEmpty(f)) continue;
            // A target inside the image, across part of it, or beyond one end.
            std::uniform_real_distribution<double> u(0, 1);
            // An unbounded image cannot be scaled, so a finite window replaces it: for [1, +inf]
            // the span is 8 and the target's ends are drawn from about 0.2 to 9.8.
            const double span = std::isfinite(f.hi - f.lo) ? f.hi - f.lo : 8.0;
            const double flo = std::isfinite(f.lo) ? f.lo : -8.0;
            // The factor runs from -0.1 to 1.1, so for an image [0, 10] the ends fall between -1
            // and 11, and some targets stick out of the image.
            double zlo = flo + span * (u(rng) * 1.2 - 0.1), zhi = flo + span * (u(rng) * 1.2 - 0.1);
            if (zhi < zlo) std::swap(zlo, zhi);
            if (trial % 7 == 0) zhi = INFINITY;
            const rinterval z{zlo, zhi};
            // The backward step overwrites its operands; a and b must stay whole, because the
            // samples below are drawn from the original intervals and not from what was kept.
            rinterval a2 = a, b2 = b;
            op.backward(z, a2, b2);
            ASSERT_TRUE(Within(a2, a) && Within(b2, b)) << op.name;
            for (int s = 0; s < 40; ++s) {
                // The first four samples each pin one end of one operand while the other operand
                // is random, as narrowing errors show first at the ends.
                const double a0 = s == 0 ? a.lo : s == 1 ? a.hi : a.lo + (a.hi - a.lo) * u(rng);
                const double b0 = s == 2 ? b.lo : s == 3 ? b.hi : b.lo + (b.hi - b.lo) * u(rng);
                const rinterval f0 = op.forward(Point(a0), Point(b0));
                // An enclosure that crosses a bound of z proves nothing: the exact result may lie
                // outside, and then dropping the point is right.
                if (IsEmpty(f0) || !(z.lo <= f0.lo && f0.hi <= z.hi)) continue;
                ++kept;
                ASSERT_TRUE(Holds(a2, a0) && Holds(b2, b0))
                    << op.name << ": a " << a0 << " b " << b0 << " give [" << f0.lo << ", " << f0.hi << "] in z ["
                    << z.lo << ", " << z.hi << "], but a -> [" << a2.lo << ", " << a2.hi << "], b -> [" << b2.lo
                    << ", " << b2.hi << "]";
            }
        }
        // Guards against a vacuous pass, out of at most 3000 * 40 = 120000 samples per operation.
        EXPECT_GT(kept, 1000) << op.name << ": too few points reached the target to show anything";
    }
}

// And they do narrow: the target's preimage, to within rounding.
TEST(Backward, NarrowsToThePreimage) {
    // Unary cases give b and its expected value the same {}, which checks that b comes back
    // untouched.
    struct Case {
        std::string name;
        rinterval z, a, b;
        std::function<void(const rinterval&, rinterval&, rinterval&)> backward;
        rinterval a_expected, b_expected;
    };
    const double inf = INFINITY;
    // Expected operands are the hull of the preimage inside the starting interval. A square in [1,
    // 4] comes from [-2, -1] or [1, 2], hence [-2, 2], but only [1, 2] if a starts at 0. For tan
    // >= 1 on [0.5, 4.5] the pieces are pi/4 to pi/2 and 5*pi/4 = 3.93 to 4.5, hence [pi/4, 4.5].
    // BackwardPow keeps only bases >= 0, so [4, 9] with exponent 2 gives [2, 3] without -3; with
    // exponents across zero any such base stays, since x^0 = 1.
    const Case cases[] = {
        {"add", {0, 1}, {-10, 10}, {0.5, 0.5}, BackwardAdd, {-0.5, 0.5}, {0.5, 0.5}},
        {"sub", {0, 1}, {-10, 10}, {2, 3}, BackwardSub, {2, 4}, {2, 3}},
        {"mul", {2, 4}, {-10, 10}, {1, 2}, BackwardMul, {1, 4}, {1, 2}},
        {"mul_zero_in_both", {-1, 1}, {-10, 10}, {-1, 1}, BackwardMul, {-10, 10}, {-1, 1}},
        {"div", {1, 2}, {-10, 10}, {2, 4}, BackwardDiv, {2, 8}, {2, 4}},
        {"sqr", {1, 4}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardSqr(z, a); }, {-2, 2}, {}},
        {"sqr_one_side", {1, 4}, {0, 10}, {}, [](auto& z, auto& a, auto&) { BackwardSqr(z, a); }, {1, 2}, {}},
        {"sqr_negative_target", {-2, -1}, {0, 10}, {}, [](auto& z, auto& a, auto&) { BackwardSqr(z, a); },
         Empty(), {}},
        {"pow3", {-8, 27}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardPowInt(z, a, 3); }, {-2, 3}, {}},
        {"sqrt", {1, 2}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardSqrt(z, a); }, {1, 4}, {}},
        {"exp", {1, 1}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardExp(z, a); }, {0, 0}, {}},
        {"exp_nonpositive", {-1, 0}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardExp(z, a); }, Empty(), {}},
        {"log", {0, 0}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardLog(z, a); }, {1, 1}, {}},
        {"atan", {0, 0}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardAtan(z, a); }, {0, 0}, {}},
        {"tan_one_branch", {0, 1}, {-1, 1}, {}, [](auto& z, auto& a, auto&) { BackwardTan(z, a); },
         {0, M_PI / 4}, {}},
        {"tan_branches", {0, 0}, {-10, 10}, {}, [](auto& z, auto& a, auto&) { BackwardTan(z, a); },
         {-3 * M_PI, 3 * M_PI}, {}},
        {"tan_across_a_pole", {1, inf}, {0.5, 4.5}, {}, [](auto& z, auto& a, auto&) { BackwardTan(z, a); },
         {M_PI / 4, 4.5}, {}},
        {"pow", {4, 9}, {-10, 10}, {2, 2}, BackwardPow, {2, 3}, {2, 2}},
        {"pow_negative_exponent", {0.25, 1}, {-10, 10}, {-2, -2}, BackwardPow, {1, 2}, {-2, -2}},
        {"pow_exponent_across_zero", {1, 2}, {-10, 10}, {-1, 1}, BackwardPow, {0, 10}, {-1, 1}},
        {"pow_negative_target", {-2, -1}, {0, 10}, {0.5, 0.5}, BackwardPow, Empty(), {0.5, 0.5}},
        {"abs", {1, 2}, {-10, 1.5}, {}, [](auto& z, auto& a, auto&) { BackwardAbs(z, a); }, {-2, 1.5}, {}},
        {"min", {-inf, 0}, {1, 5}, {-3, 3}, BackwardMin, {1, 5}, {-3, 0}},
        {"max", {2, 3}, {-5, 5}, {-1, 1}, BackwardMax, {2, 3}, {-1, 1}},
    };
    for (const Case& c : cases) {
        rinterval a = c.a, b = c.b;
        c.backward(c.z, a, b);
        for (auto [got, want, which] : {std::tuple{a, c.a_expected, "a"}, std::tuple{b, c.b_expected, "b"}}) {
            if (IsEmpty(want)) {
                EXPECT_TRUE(IsEmpty(got)) << c.name << " " << which;
                continue;
            }
            // Outward rounding may leave a few ulps beyond the exact preimage.
            const double slack = 1e-12 * (1 + std::fabs(want.lo) + std::fabs(want.hi));
            // The result must contain the expected interval and exceed it by no more than the
            // slack. Expected bounds have to be finite: infinity minus infinity is NaN, which
            // fails the comparison.
            EXPECT_TRUE(got.lo <= want.lo && want.lo - got.lo <= slack && want.hi <= got.hi &&
                        got.hi - want.hi <= slack)
                << c.name << " " << which << ": [" << got.lo << ", " << got.hi << "], expected [" << want.lo << ", "
                << want.hi << "]";
        }
    }
}

// Where an operation is undefined: the closure of its operand's values outside its domain,
// to within rounding, and nothing where it has none.
TEST(Backward, UndefinedNarrowsToWhereTheOperationIsUndefined) {
    struct Case {
        std::string name;
        void (*narrow)(rinterval&);
        rinterval a, expected;
    };
    // Poles lie at odd multiples of pi/2. In [-10, 10] the outermost are at 2.5*pi = 7.85 either
    // way, the next being 3.5*pi = 11.0; [2, 4] fits between 1.57 and 4.71 and holds none.
    const Case cases[] = {
        {"zero", UndefinedAtZero, {-1, 2}, {0, 0}},
        {"zero_absent", UndefinedAtZero, {1, 2}, Empty()},
        {"nonpositive", UndefinedAtNonPositive, {-1, 2}, {-1, 0}},
        {"nonpositive_absent", UndefinedAtNonPositive, {0.5, 2}, Empty()},
        {"one_pole", UndefinedAtPoles, {1, 2}, {M_PI / 2, M_PI / 2}},
        {"poles", UndefinedAtPoles, {-10, 10}, {-2.5 * M_PI, 2.5 * M_PI}},
        {"no_pole", UndefinedAtPoles, {2, 4}, Empty()},
        {"negative_poles", UndefinedAtPoles, {-5, -1}, {-1.5 * M_PI, -0.5 * M_PI}},
    };
    for (const Case& c : cases) {
        rinterval a = c.a;
        c.narrow(a);
        if (IsEmpty(c.expected)) {
            EXPECT_TRUE(IsEmpty(a)) << c.name;
            continue;
        }
        const double slack = 1e-12 * (1 + std::fabs(c.expected.lo) + std::fabs(c.expected.hi));
        EXPECT_TRUE(a.lo <= c.expected.lo && c.expected.lo - a.lo <= slack && c.expected.hi <= a.hi &&
                    a.hi - c.expected.hi <= slack)
            << c.name << ": [" << a.lo << ", " << a.hi << "]";
    }
    // The poles near each end are enclosed, not rounded past: pi/2 lies in what is left
    // of an interval that ends at the double nearest it, from either side.
    for (const double end : {std::nextafter(M_PI / 2, 0.0), std::nextafter(M_PI / 2, 4.0)}) {
        rinterval below{1, end}, above{end, 2};
        UndefinedAtPoles(below);
        UndefinedAtPoles(above);
        // The two intervals share the end point and together cover [1, 2], so pi/2 is in at least
        // one of them. Which one is left open; only losing the pole from both fails.
        EXPECT_FALSE(IsEmpty(below) && IsEmpty(above)) << end;
    }
}

}  // namespace
