// Pavings of user sets checked against exact arithmetic: every point sampled from a leaf
// called inside (its corners, its centre, random points) is in the set, computed with MPFR
// at 1024 bits, and every point of a leaf called outside is not. The sets are chosen where
// rounding decides: boundaries at irrational or non-binary numbers, huge and tiny
// arguments of the elementary functions, the edges of their domains.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "set/set.h"
#include "sivia/pave.h"
#include "paving/separator.h"

namespace {

// About nineteen times the 53 bits of a double: the square of a double needs at most 106 bits and
// so is exact, and irrational results carry an error far below the gap between neighbouring
// doubles.
constexpr mpfr_prec_t kPrec = 1024;

// A real at kPrec bits, NaN standing for "undefined here".
class Real {
public:
    // Reserves the limbs that the destructor frees. The other constructors delegate here first,
    // because MPFR may only set a variable that has been initialised. MPFR starts the value as
    // NaN.
    Real() { mpfr_init2(v_, kPrec); }
    Real(double d) : Real() { mpfr_set_d(v_, d, MPFR_RNDN); }  // exact
    // Reads the decimal at full precision, which a double literal cannot do: the double 0.1 is
    // slightly above one tenth, so at that x the test Le(x, "0.1") is false, while Le(x, 0.1)
    // would be true.
    Real(const char* decimal) : Real() { mpfr_set_str(v_, decimal, 10, MPFR_RNDN); }
    // An mpfr_t holds a pointer to its limbs, so a memberwise copy would make two objects free the
    // same memory. Each copy reserves its own limbs and copies the value.
    Real(const Real& o) : Real() { mpfr_set(v_, o.v_, MPFR_RNDN); }
    // Both sides already own limbs of the same precision, so the value is copied without rounding
    // or reallocation, and self-assignment changes nothing.
    Real& operator=(const Real& o) {
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~Real() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }
    bool nan() const { return mpfr_nan_p(v_) != 0; }

    // Runs one MPFR function into a fresh result, rounding to nearest. The operands are only read,
    // so the same Real may be passed twice, as in x * x.
    template <class F>
    static Real Apply(F f, const Real& a) {
        Real r;
        f(r.v_, a.v_, MPFR_RNDN);
        return r;
    }
    template <class F>
    static Real Apply(F f, const Real& a, const Real& b) {
        Real r;
        f(r.v_, a.v_, b.v_, MPFR_RNDN);
        return r;
    }
    static Real Nan() {
        Real r;
        mpfr_set_nan(r.v_);
        return r;
    }

private:
    mpfr_t v_;
};

Real operator+(const Real& a, const Real& b) { return Real::Apply(mpfr_add, a, b); }
Real operator-(const Real& a, const Real& b) { return Real::Apply(mpfr_sub, a, b); }
Real operator*(const Real& a, const Real& b) { return Real::Apply(mpfr_mul, a, b); }
// MPFR would return an infinity for 1/0, and 1/x >= y would then hold at x = 0. NaN makes the
// relation false there, as the sets define it.
Real operator/(const Real& a, const Real& b) {
    return mpfr_zero_p(b.get()) ? Real::Nan() : Real::Apply(mpfr_div, a, b);
}
Real Sqrt(const Real& a) { return Real::Apply(mpfr_sqrt, a); }  // NaN below 0
Real Exp(const Real& a) { return Real::Apply(mpfr_exp, a); }
// MPFR gives minus infinity for log(0), which would satisfy log(x) <= y for each finite y. The
// sign test turns 0 into NaN as well as the negative numbers.
Real Log(const Real& a) { return mpfr_sgn(a.get()) > 0 ? Real::Apply(mpfr_log, a) : Real::Nan(); }
Real Sin(const Real& a) { return Real::Apply(mpfr_sin, a); }
Real Cos(const Real& a) { return Real::Apply(mpfr_cos, a); }
Real Tan(const Real& a) { return Real::Apply(mpfr_tan, a); }  // a double is never a pole
Real Atan(const Real& a) { return Real::Apply(mpfr_atan, a); }
Real Abs(const Real& a) { return Real::Apply(mpfr_abs, a); }
// Integer powers accept a negative base, so Pow(x, -2) is 0.25 at x = -2. Only 0 to a negative
// power is undefined. An int exponent selects this overload, since int to long is a better match
// than a conversion to Real.
Real Pow(const Real& a, long n) {
    if (n < 0 && mpfr_zero_p(a.get())) return Real::Nan();
    Real r;
    mpfr_pow_si(r.get(), a.get(), n, MPFR_RNDN);
    return r;
}
// The real power: defined for a base above 0, and for 0 when the exponent is above 0.
Real Pow(const Real& a, const Real& b) {
    const int s = mpfr_sgn(a.get());
    // Needed because MPFR defines more than the sets do: it returns 4 for (-2)^2 and 1 for 0^0,
    // and both must count as undefined here. 0^1 passes the test and gives 0.
    if (s < 0 || (s == 0 && mpfr_sgn(b.get()) <= 0)) return Real::Nan();
    return Real::Apply(mpfr_pow, a, b);
}
Real Pi() {
    Real r;
    mpfr_const_pi(r.get(), MPFR_RNDN);
    return r;
}

// Relations: false where a side is undefined.
bool Le(const Real& a, const Real& b) { return mpfr_lessequal_p(a.get(), b.get()) != 0; }
bool Lt(const Real& a, const Real& b) { return mpfr_less_p(a.get(), b.get()) != 0; }
bool Eq(const Real& a, const Real& b) { return mpfr_equal_p(a.get(), b.get()) != 0; }

struct Case {
    const char* formula;
    PaveBox box;
    // Several cases set this below the spacing of doubles at the boundary, such as 1e-17 against
    // about 1.4e-17 near 0.1, which asks for leaves as fine as neighbouring doubles.
    double eps;
    // Written by hand to mean the same as the formula. A "not" has to negate the whole relation:
    // at x = -1, !Le(y, Sqrt(x)) is true because the root is undefined, while the reversed
    // Lt(Sqrt(x), y) would be false.
    std::function<bool(const Real& x, const Real& y)> exact;  // the point is in the set
};

// Seventeen significant digits identify a double uniquely, so a reported point can be reproduced
// exactly. Each number takes at most 24 characters, so the text fits the buffer.
std::string Show(double x, double y) {
    char s[80];
    std::snprintf(s, sizeof s, "(%.17g, %.17g)", x, y);
    return s;
}

TEST(PavingRigor, InsideLeavesHoldOnlyPointsOfTheSetAndOutsideLeavesNone) {
    const Case cases[] = {
        // Boundaries at numbers that are not doubles.
        {"x*x <= 2", {1.41, 1.42, 0, 1e-12}, 1e-13, [](const Real& x, const Real&) { return Le(x * x, 2.0); }},
        {"x <= 0.1", {0.0999, 0.1001, 0, 1e-16}, 1e-17, [](const Real& x, const Real&) { return Le(x, "0.1"); }},
        {"x = 0.1", {0.0999, 0.1001, 0, 1e-16}, 1e-17, [](const Real& x, const Real&) { return Eq(x, "0.1"); }},
        {"x + y = 0.3", {0, 0.5, 0, 0.5}, 1e-3, [](const Real& x, const Real& y) { return Eq(x + y, "0.3"); }},
        {"3*x > 1", {0.3333, 0.3334, 0, 1e-15}, 1e-16, [](const Real& x, const Real&) { return Lt(1.0, 3.0 * x); }},
        {"pi*x <= 1", {0.318, 0.319, 0, 1e-15}, 1e-16, [](const Real& x, const Real&) { return Le(Pi() * x, 1.0); }},
        {"x^3 <= 2", {1.25, 1.26, 0, 1e-15}, 1e-16, [](const Real& x, const Real&) { return Le(Pow(x, 3), 2.0); }},
        {"x in [0.1, 0.3]", {0, 0.5, 0, 1e-3}, 1e-4,
         [](const Real& x, const Real&) { return Le("0.1", x) && Le(x, "0.3"); }},
        // The elementary functions where their arguments are huge, tiny or near an edge.
        {"exp(x) <= 1e300", {690.7, 690.8, 0, 1e-12}, 1e-13,
         [](const Real& x, const Real&) { return Le(Exp(x), "1e300"); }},
        {"exp(x) >= 1e-300", {-690.8, -690.7, 0, 1e-12}, 1e-13,
         [](const Real& x, const Real&) { return Le("1e-300", Exp(x)); }},
        {"log(x) < -700", {9e-305, 1.1e-304, 0, 1e-306}, 1e-307,
         [](const Real& x, const Real&) { return Lt(Log(x), -700.0); }},
        {"log(x) <= y", {-0.5, 3, -3, 1.5}, 1e-2, [](const Real& x, const Real& y) { return Le(Log(x), y); }},
        {"sin(x) >= 0", {1e15, 1e15 + 20, 0, 0.5}, 1e-2, [](const Real& x, const Real&) { return Le(0.0, Sin(x)); }},
        {"cos(x) <= 0.5", {-10, 10, 0, 0.1}, 1e-4, [](const Real& x, const Real&) { return Le(Cos(x), "0.5"); }},
        {"cos(x) < y", {1e15, 1e15 + 64, -1, 1}, 0.05,
         [](const Real& x, const Real& y) { return Lt(Cos(x), y); }},
        {"tan(x) >= y", {-5, 5, -3, 3}, 1e-2, [](const Real& x, const Real& y) { return Le(y, Tan(x)); }},
        {"atan(x) >= 1.5", {14, 15, 0, 1e-14}, 1e-15,
         [](const Real& x, const Real&) { return Le("1.5", Atan(x)); }},
        // Domain edges and the connectives.
        {"sqrt(x) + y <= 1", {-1, 2, -1, 2}, 1e-2,
         [](const Real& x, const Real& y) { return Le(Sqrt(x) + y, 1.0); }},
        {"not y <= sqrt(x)", {-1, 4, -2, 3}, 1e-2, [](const Real& x, const Real& y) { return !Le(y, Sqrt(x)); }},
        {"1/x >= y", {-2, 2, -2, 2}, 1e-2, [](const Real& x, const Real& y) { return Le(y, 1.0 / x); }},
        {"x^-2 >= y", {-2, 2, -1, 8}, 1e-2, [](const Real& x, const Real& y) { return Le(y, Pow(x, -2)); }},
        {"x^y <= 2", {-1, 3, -2, 2}, 1e-2, [](const Real& x, const Real& y) { return Le(Pow(x, y), 2.0); }},
        {"x^0.5 >= y", {-1, 2, -1, 2}, 1e-2, [](const Real& x, const Real& y) { return Le(y, Pow(x, "0.5")); }},
        {"e^x <= y", {-2, 2, 0, 5}, 1e-2, [](const Real& x, const Real& y) { return Le(Pow(Exp(1.0), x), y); }},
        {"x^2 + y^2 <= 4 and not (abs(x) < 1 and abs(y) < 1)", {-2.5, 2.5, -2.5, 2.5}, 1e-2,
         [](const Real& x, const Real& y) {
             // The removed square is open, so its edge stays in the set: at (1, 0) the sum of
             // squares is 1, and Abs(x) < 1 is false.
             return Le(x * x + y * y, 4.0) && !(Lt(Abs(x), 1.0) && Lt(Abs(y), 1.0));
         }},
        {"min(x, y) <= max(x*x, y) - 0.3 or x > 0.7", {-1, 1, -1, 1}, 1e-2,
         [](const Real& x, const Real& y) {
             // The declarators depend on their order, since mx reads xx. At (-0.5, 0.5), mn is
             // -0.5, xx is 0.25 and mx is 0.5, so the first relation compares -0.5 with 0.2 and
             // holds.
             const Real mn = Le(x, y) ? x : y, xx = x * x, mx = Le(xx, y) ? y : xx;
             // The double 0.7 lies just below seven tenths with no double in between, so for a
             // sampled x it decides as the decimal would. The 0.3 enters a subtraction and needs
             // the decimal text.
             return Le(mn, mx - Real("0.3")) || Lt(0.7, x);
         }},
    };
    // One generator with a fixed seed serves all cases, so adding or reordering cases changes the
    // points drawn in the later ones.
    std::mt19937_64 rng(20261221);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ParseResult parsed = ParseSet(c.formula);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        long decided = 0, faults = 0;
        std::string first;
        auto check = [&](double x, double y, bool inside) {
            // The counter moves only on a mismatch, and only the first mismatch is put into words,
            // so a bad formula yields one message instead of thousands.
            if (c.exact(Real(x), Real(y)) != inside && faults++ == 0)
                first = std::string(inside ? "inside" : "outside") + " leaf holds " + Show(x, y);
        };
        // The first callback classifies a box and the second receives a leaf with its answer. The
        // second changes decided, faults, first and rng without a lock, so it relies on calls
        // coming one at a time.
        PaveSet(c.box, c.eps, [&](const PaveBox& b) { return parsed.program.Classify(b); },
                [&](const PaveBox& b, tbool t) {
                    if (t == tb_maybe) return;
                    ++decided;
                    const bool inside = t == tb_true;
                    // Leaves are closed boxes, so corners count as their points. Should an inside
                    // leaf and an outside leaf share a corner, one of the two checks must fail,
                    // since the exact answer there is the same.
                    for (double x : {b.xlo, b.xhi})
                        for (double y : {b.ylo, b.yhi}) check(x, y, inside);
                    check(PaveMid(b.xlo, b.xhi), PaveMid(b.ylo, b.yhi), inside);
                    for (int k = 0; k < 4; ++k)
                        check(std::uniform_real_distribution<double>(b.xlo, b.xhi)(rng),
                              std::uniform_real_distribution<double>(b.ylo, b.yhi)(rng), inside);
                });
        // Leaves of either kind count. For x = 0.1 only outside leaves can be right, because no
        // double equals one tenth.
        EXPECT_GT(decided, 0) << "no leaf was decided: the case checks nothing";
        EXPECT_EQ(faults, 0) << first;
    }
}

// A constant exponent that is an integer in exact arithmetic but whose enclosure, after
// rounding, is not a point: the exact power at every point, by both methods. Over a
// negative base the paving may leave boxes undetermined, never call them outside (or
// inside, under `not`). The exponents [2, 2 + ulp] and x^3 beside x^5 are the cases a
// compiler could get wrong by taking an enclosure for the integer it holds, or by
// sharing powers that differ only in their exponent.
TEST(PavingRigor, ExponentsIntegerOnlyInExactArithmeticByBothMethods) {
    const auto power = [](long n) {
        return [n](const Real& x, const Real&) { return Lt(Pow(x, n), 0.0); };
    };
    const auto notPower = [](long n) {
        return [n](const Real& x, const Real&) { return !Lt(Pow(x, n), 0.0); };
    };
    const PaveBox negative{-2, -1, -1, 1}, across{-2, 2, -1, 1};
    const Case cases[] = {
        {"x^(0.1*10) < 0", negative, 1e-2, power(1)},
        {"not x^(0.1*10) < 0", negative, 1e-2, notPower(1)},
        {"x^(1/3*3) < 0", negative, 1e-2, power(1)},
        {"x^(0.3/0.1) < 0", negative, 1e-2, power(3)},
        {"x^(0.1+0.9) < 0", negative, 1e-2, power(1)},
        {"x^log(e) < 0", negative, 1e-2, power(1)},
        {"x^(10*0.1) < 0", across, 1e-2, power(1)},
        {"not x^(0.3/0.1) < 0", across, 1e-2, notPower(3)},
        // 2 + 1e-16 is not an integer: the real power, undefined at a negative base.
        {"x^(2 + 1e-16) >= 0", across, 1e-2,
         [](const Real& x, const Real&) { return Le(0.0, Pow(x, Real(2.0) + Real("1e-16"))); }},
        {"x^3 - x^5 >= 0", across, 1e-2,
         [](const Real& x, const Real&) { return Le(0.0, Pow(x, 3) - Pow(x, 5)); }},
        {"x^3 < y and x^5 > y", across, 1e-2,
         [](const Real& x, const Real& y) { return Lt(Pow(x, 3), y) && Lt(y, Pow(x, 5)); }},
    };
    std::mt19937_64 rng(20270103);
    for (const Case& c : cases) {
        for (const bool separator : {false, true}) {
            SCOPED_TRACE(std::string(c.formula) + (separator ? " by the separator" : " by bisection"));
            ParseResult parsed = ParseSet(c.formula);
            ASSERT_TRUE(parsed.ok) << parsed.error;
            long decided = 0, faults = 0;
            std::string first;
            auto leaf = [&](const PaveBox& b, tbool t) {
                if (t == tb_maybe) return;
                ++decided;
                for (int k = 0; k < 9; ++k) {
                    const double x = k < 4 ? (k & 1 ? b.xhi : b.xlo)
                                           : std::uniform_real_distribution<double>(b.xlo, b.xhi)(rng);
                    const double y = k < 4 ? (k & 2 ? b.yhi : b.ylo)
                                           : std::uniform_real_distribution<double>(b.ylo, b.yhi)(rng);
                    if (c.exact(Real(x), Real(y)) != (t == tb_true) && faults++ == 0)
                        first = std::string(t == tb_true ? "inside" : "outside") + " leaf holds " + Show(x, y);
                }
            };
            if (separator) {
                SeparatorStep step{SetSeparator(parsed.program), c.eps};
                StepPaver().Run(c.box, step, leaf);
            } else {
                PaveSet(c.box, c.eps, [&](const PaveBox& b) { return parsed.program.Classify(b); }, leaf);
            }
            EXPECT_EQ(faults, 0) << first;
        }
    }
}

// Huge arguments, where a box one ulp wide already spans many periods: the points alone.
TEST(PavingRigor, PointsAtHugeArgumentsAreClassifiedAsTheExactValues) {
    struct PointCase {
        const char* formula;
        std::function<bool(const Real& x)> exact;
    };
    const PointCase cases[] = {
        {"sin(x) >= 0", [](const Real& x) { return Le(0.0, Sin(x)); }},
        {"cos(x) < 0", [](const Real& x) { return Lt(Cos(x), 0.0); }},
        {"tan(x) >= 1", [](const Real& x) { return Le(1.0, Tan(x)); }},
    };
    std::mt19937_64 rng(7);
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.formula);
        ParseResult parsed = ParseSet(c.formula);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        int decided = 0;
        for (int k = 0; k < 2000; ++k) {
            // Draws a fraction from [0.5, 1) and scales it by 2^30 to 2^1023, so x runs from 2^29
            // to at most 2^1023 and stays finite. Drawing the exponent uniformly gives small and
            // huge magnitudes equal weight.
            const double x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng),
                                        std::uniform_int_distribution<int>(30, 1023)(rng));
            const tbool t = parsed.program.ClassifyPoint(x, 0);
            // An undetermined answer claims nothing about the point, so it is skipped. After this,
            // any answer other than tb_true means outside, which the comparison below relies on.
            if (t == tb_maybe) continue;
            ++decided;
            // MPFR rounds sine, cosine and tangent correctly even for arguments near 2^1023,
            // raising its working precision to reduce them, so the reference stays reliable here.
            ASSERT_EQ(c.exact(Real(x)), t == tb_true) << "at x = " << Show(x, 0);
        }
        EXPECT_GT(decided, 0);
    }
}

}  // namespace
