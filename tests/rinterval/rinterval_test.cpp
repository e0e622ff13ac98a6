/*
 * Checks interval arithmetic against three kinds of reference. Random and hand-picked operands go
 * through Directed, which has the processor round the same operation down and up, and the
 * interval's bounds must equal those two results. Tables of edge cases hold bounds written out by
 * hand, and ExpectSame compares them exactly. Elementary functions are held to the C library's
 * values through ExpectTight, which allows a few ulps of excess width. Tests that depend on
 * products run twice, with a Products object switching the way rounding errors are found, and must
 * give the same bounds both times.
 */
#include "rinterval/rinterval.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kInf = INFINITY;
// The smallest subnormal, 2^-1074: the upper bound that a positive result too small for a double
// must still have, since rounding it to 0 would lose the enclosure.
constexpr double kTiny = DBL_TRUE_MIN;

// Takes the bounds as given and doesn't order them, so I(2, 1) can serve as an empty interval in
// the set tests.
rinterval I(double lo, double hi) { return {lo, hi}; }

void ExpectSame(const rinterval& got, const rinterval& want) {
    // An empty result may have any representation here; the one test that cares about the
    // canonical bounds reads lo and hi itself.
    if (IsEmpty(want)) {
        EXPECT_TRUE(IsEmpty(got)) << "[" << got.lo << ", " << got.hi << "]";
        return;
    }
    // Compared as numbers: 0 and -0 count as equal, so the sign of a zero bound isn't checked,
    // while a NaN bound fails.
    EXPECT_EQ(got.lo, want.lo) << std::hexfloat << got.lo << " vs " << want.lo;
    EXPECT_EQ(got.hi, want.hi) << std::hexfloat << got.hi << " vs " << want.hi;
}

// The oracle: the machine's own directed rounding (this file is built with -frounding-math).
enum Op { kAdd, kSub, kMul, kDiv, kSqrt };
// Returns a op b rounded in the given mode, leaving the caller's mode as it was. kSqrt ignores b.
double Directed(Op op, double a, double b, int mode) {
    const int old = std::fegetround();
    std::fesetround(mode);
    // Volatile keeps the operation between the two fesetround calls: the operands must be read
    // after the mode is set and the result stored before it is put back. Otherwise the compiler
    // could fold or move the arithmetic into the wrong mode.
    volatile double x = a, y = b, r = 0;
    switch (op) {
        case kAdd: r = x + y; break;
        case kSub: r = x - y; break;
        case kMul: r = x * y; break;
        case kDiv: r = x / y; break;
        case kSqrt: r = std::sqrt(x); break;
    }
    std::fesetround(old);
    return r;
}

// Operands that reach every path: signed zeros' neighbours, subnormals, the overflow and
// underflow edges, values whose sums and products are exact, and random bit patterns.
std::vector<double> Operands() {
    // None of these is zero, which the point checks rely on: a zero divisor gives an empty
    // interval, where the machine gives an infinity or NaN.
    std::vector<double> v{1,         3,          0.1,        1.0 / 3,   DBL_MAX,    DBL_MIN,
                          kTiny,     3 * kTiny,  0x1p-1022 + kTiny, 0x1p500,    0x1p-500, 0x1.fffffffffffffp511,
                          0x1p-537,  0x1.8p-1070, 1e308,     1e-308,     0x1p53,     0x1p53 + 2,
                          0x1.0000000000001p0, 0x1.fffffffffffffp-1, 7e-320, 1.5e300, 2.5e-300};
    // A fixed seed makes each run draw the same operands, so a failure can be repeated.
    std::mt19937_64 rng(19);
    for (int i = 0; i < 400; ++i) {
        double d;
        do {
            // Random bits spread the exponents evenly over the whole range, where a uniform real
            // distribution would hardly ever give a small magnitude. Infinities and NaNs are drawn
            // again.
            const std::uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        v.push_back(d);
    }
    for (int i = 0; i < 200; ++i) {  // 53-bit mantissas around 1
        // The shift leaves 53 random bits, so the fraction is in [0, 1) and the sum is rounded to
        // a double from 1 to 2. The exponent then runs from -40 to 39, close enough together for
        // sums to overlap and cancel in part.
        const double m = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
        v.push_back(std::ldexp(m, static_cast<int>(rng() % 80) - 40));
    }
    // The size is taken before the loop because push_back grows v. The 23 listed values, 400
    // patterns and 200 scaled mantissas make 623, and their negatives bring the total to 1246.
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
    return v;
}

// The products' rounding errors found by the processor's fused multiply-add (where it has
// one) or by splitting the factors, for the length of a scope: the same bounds either way.
class Products {
public:
    explicit Products(bool fused) : trace_(__FILE__, __LINE__, fused ? "fused products" : "split products") {
        RintervalUseFma(fused);
    }
    // Sets the fused way whatever was in force before, so these scopes must not be nested: the end
    // of an inner one would change the outer one's setting.
    ~Products() { RintervalUseFma(true); }

private:
    testing::ScopedTrace trace_;
};

// Pairs each operand with 40 random partners. For points the tightest enclosure is just the two
// directed roundings: DBL_MAX + DBL_MAX must give [DBL_MAX, inf], and an exact sum such as 1 + 3
// must give [4, 4].
void CheckPointOperations() {
    const std::vector<double> ops = Operands();
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        for (int k = 0; k < 40; ++k) {
            const double a = ops[i], b = ops[rng() % ops.size()];
            const rinterval A = Point(a), B = Point(b);
            struct Case { Op op; rinterval got; };
            // The interval results are all computed while this list is built, before Directed
            // touches the rounding mode. AddInexact and SubInexact are held to the same bounds as
            // + and -.
            for (const Case& c : {Case{kAdd, A + B}, Case{kSub, A - B}, Case{kMul, A * B}, Case{kDiv, A / B},
                                  Case{kAdd, AddInexact(A, B)}, Case{kSub, SubInexact(A, B)}}) {
                SCOPED_TRACE(testing::Message() << std::hexfloat << a << " op" << c.op << " " << b);
                ExpectSame(c.got, I(Directed(c.op, a, b, FE_DOWNWARD), Directed(c.op, a, b, FE_UPWARD)));
            }
        }
        // The root of a negative point is empty while the machine's is NaN, so negative operands
        // are left to the table in CheckPowers.
        if (ops[i] >= 0) {
            SCOPED_TRACE(testing::Message() << "sqrt " << std::hexfloat << ops[i]);
            const double x = ops[i];
            ExpectSame(Sqrt(Point(x)), I(Directed(kSqrt, x, 0, FE_DOWNWARD), Directed(kSqrt, x, 0, FE_UPWARD)));
        }
    }
}

TEST(RintervalRounding, PointOperationsAreTheMachinesDirectedRoundings) {
    for (bool fused : {true, false}) {
        // The object needs a name: an unnamed temporary would be destroyed at the semicolon and
        // the check would run with the setting already put back.
        const Products products(fused);
        CheckPointOperations();
    }
}

// An endpoint product with 0 * inf = 0, rounded by the machine.
double EndpointProduct(double a, double b, int mode) { return a == 0 || b == 0 ? 0 : Directed(kMul, a, b, mode); }

void CheckIntervalProducts() {
    std::vector<double> ends = Operands();
    // Thirty copies of each make 120 of 1366 entries, so about one endpoint in eleven is a zero or
    // an infinity. A single copy would rarely be drawn.
    for (double e : {0.0, -0.0, kInf, -kInf}) ends.insert(ends.end(), 30, e);
    std::mt19937_64 rng(11);
    for (int k = 0; k < 20000; ++k) {
        double v[4];
        for (double& x : v) x = ends[rng() % ends.size()];
        const rinterval a = I(std::min(v[0], v[1]), std::max(v[0], v[1]));
        const rinterval b = I(std::min(v[2], v[3]), std::max(v[2], v[3]));
        // [inf, inf] and [-inf, -inf] hold no real number, so the endpoint formula doesn't apply
        // to them. Such draws are dropped and not replaced.
        if (a.lo == kInf || a.hi == -kInf || b.lo == kInf || b.hi == -kInf) continue;
        // Starting from inf and -inf lets the first product replace both. For [-2, 3] * [-5, 4]
        // the products are 10, -8, -15 and 12, giving [-15, 12].
        double lo = kInf, hi = -kInf;
        for (double x : {a.lo, a.hi})
            for (double y : {b.lo, b.hi}) {
                // Rounding keeps order, so the least of the products rounded down is also the
                // exact least product rounded down; the same holds for the greatest, rounded up.
                lo = std::min(lo, EndpointProduct(x, y, FE_DOWNWARD));
                hi = std::max(hi, EndpointProduct(x, y, FE_UPWARD));
            }
        SCOPED_TRACE(testing::Message() << std::hexfloat << "[" << a.lo << ", " << a.hi << "] * [" << b.lo << ", "
                                        << b.hi << "]");
        ExpectSame(a * b, I(lo, hi));
    }
}

TEST(RintervalRounding, ProductIsTheHullOfTheFourEndpointProducts) {
    for (bool fused : {true, false}) {
        const Products products(fused);
        CheckIntervalProducts();
    }
}

struct BinaryCase {
    const char* what;
    rinterval a, b, sum, product, quotient;
};

TEST(RintervalArithmetic, EdgeCases) {
    // Quotients are taken over the nonzero part of the divisor. [1, 2] / [0, 1] is [1, inf], a
    // divisor of just 0 leaves nothing, and one with 0 inside gives two half lines whose hull is
    // everything.
    const rinterval E = Empty(), R = Entire();
    const BinaryCase cases[] = {
        {"empty in, empty out", E, I(1, 2), E, E, E},
        {"empty divisor", I(1, 2), E, E, E, E},
        {"entire", R, I(1, 2), R, R, R},
        {"zero times or over entire is zero", I(0, 0), R, R, I(0, 0), I(0, 0)},
        {"zero times a half line", I(0, 1), I(1, kInf), I(1, kInf), I(0, kInf), I(0, 1)},
        {"negative half line", I(-kInf, -1), I(2, 4), I(-kInf, 3), I(-kInf, -2), I(-kInf, -0.25)},
        {"half line over a negative divisor", I(-kInf, 2), I(-4, -2), I(-kInf, 0), I(-8, kInf), I(-1, kInf)},
        {"positive half line over a negative divisor", I(1, kInf), I(-4, -2), I(-3, kInf), I(-kInf, -2),
         I(-kInf, -0.25)},
        {"divisor touching zero from above", I(1, 2), I(0, 1), I(1, 3), I(0, 2), I(1, kInf)},
        {"divisor touching zero from below", I(1, 2), I(-1, 0), I(0, 2), I(-2, 0), I(-kInf, -1)},
        {"negative over divisor touching zero from above", I(-2, -1), I(0, 4), I(-2, 3), I(-8, 0), I(-kInf, -0.25)},
        {"negative over divisor touching zero from below", I(-2, -1), I(-4, 0), I(-6, -1), I(0, 8), I(0.25, kInf)},
        {"divisor holding zero inside", I(1, 2), I(-1, 1), I(0, 3), I(-2, 2), R},
        {"both holding zero", I(-1, 2), I(0, 1), I(-1, 3), I(-1, 2), R},
        {"zero divisor", I(1, 2), I(0, 0), I(1, 2), I(0, 0), E},
        {"zero over zero", I(0, 0), I(0, 0), I(0, 0), I(0, 0), E},
        {"over unbounded", I(1, 2), I(4, kInf), I(5, kInf), I(4, kInf), I(0, 0.5)},
        {"mixed times mixed", I(-2, 3), I(-5, 4), I(-7, 7), I(-15, 12), R},
        {"overflow", I(DBL_MAX, DBL_MAX), I(2, 2), I(DBL_MAX, kInf), I(DBL_MAX, kInf),
         I(0x1.fffffffffffffp1022, 0x1.fffffffffffffp1022)},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSame(c.a + c.b, c.sum);
        ExpectSame(c.a * c.b, c.product);
        ExpectSame(c.a / c.b, c.quotient);
    }
}

TEST(RintervalArithmetic, SubtractionAndNegationSwapTheBounds) {
    // The lower bound is 1 - 3 = -2 and the upper 2 - (-inf) = inf: each takes the opposite bound
    // of the subtrahend.
    ExpectSame(I(1, 2) - I(-kInf, 3), I(-2, kInf));
    ExpectSame(-I(-1, kInf), I(-kInf, 1));
    ExpectSame(-Empty(), Empty());
    // 1 - 2^-60 lies strictly between two doubles: the bounds are the two neighbours.
    ExpectSame(I(1, 1) - I(0x1p-60, 0x1p-60), I(0x1.fffffffffffffp-1, 1));
}

struct UnaryCase {
    const char* what;
    rinterval a, want;
};

void CheckPowers() {
    const rinterval E = Empty();
    // Squaring is tighter than multiplying an interval by itself, since both factors are the same
    // number: [-3, 2] gives [0, 9], where the product would give [-6, 9].
    const UnaryCase sqr[] = {
        {"positive", I(2, 3), I(4, 9)},
        {"negative", I(-3, -2), I(4, 9)},
        {"holding zero", I(-3, 2), I(0, 9)},
        {"unbounded", I(-kInf, 1), I(0, kInf)},
        {"underflow keeps a positive upper bound", I(0x1p-600, 0x1p-600), I(0, kTiny)},
        {"empty", E, E},
    };
    for (const UnaryCase& c : sqr) {
        SCOPED_TRACE(c.what);
        ExpectSame(Sqr(c.a), c.want);
        ExpectSame(Pow(c.a, 2), c.want);
    }
    struct PowCase { const char* what; rinterval a; int n; rinterval want; };
    // A negative power skips x = 0: over [-2, 1], x^-2 is least at -2, with 0.25, and grows
    // without bound near 0. INT_MIN is there because its negation doesn't fit in an int; 1 /
    // DBL_MAX is slightly above 2^-1024, so its upper bound is the next subnormal.
    const PowCase pow[] = {
        {"zeroth power", I(-kInf, kInf), 0, I(1, 1)},
        {"odd power keeps the sign", I(-2, 3), 3, I(-8, 27)},
        {"even power of a mixed interval", I(-3, 2), 4, I(0, 81)},
        {"reciprocal over x != 0", I(-1, 2), -1, Entire()},
        {"negative even power of an interval holding 0", I(-2, 1), -2, I(0.25, kInf)},
        {"negative odd power", I(-2, -1), -3, I(-1, -0.125)},
        {"negative power of zero", I(0, 0), -2, E},
        {"overflow", I(0x1p600, 0x1p600), 2, I(DBL_MAX, kInf)},
        {"large exponent", I(2, 2), 1023, I(0x1p1023, 0x1p1023)},
        {"most negative exponent: 1 / [DBL_MAX, inf]", I(2, 2), INT_MIN, I(0, 0x0.4000000000001p-1022)},
        {"empty", E, 5, E},
    };
    for (const PowCase& c : pow) {
        SCOPED_TRACE(c.what);
        ExpectSame(Pow(c.a, c.n), c.want);
    }
    // x^3 of a point between doubles is rounded outwards at each product.
    const rinterval third = Pow(I(0.1, 0.1), 3);
    EXPECT_LT(third.lo, third.hi);
    // The right side is rounded to nearest at each product, so it can't fall outside bounds
    // rounded outwards at the same steps.
    EXPECT_LE(third.lo, 0.1 * 0.1 * 0.1);
    EXPECT_GE(third.hi, 0.1 * 0.1 * 0.1);

    const UnaryCase sqrt[] = {
        {"over the non-negative part", I(-1, 4), I(0, 2)},
        {"all negative", I(-4, -1), E},
        {"zero", I(-0.0, 0), I(0, 0)},
        {"unbounded", I(9, kInf), I(3, kInf)},
        {"two lies between doubles", I(2, 2), I(0x1.6a09e667f3bccp0, 0x1.6a09e667f3bcdp0)},
    };
    for (const UnaryCase& c : sqrt) {
        SCOPED_TRACE(c.what);
        ExpectSame(Sqrt(c.a), c.want);
    }
}

TEST(RintervalPowers, SqrPowAndSqrt) {
    for (bool fused : {true, false}) {
        const Products products(fused);
        CheckPowers();
    }
}

TEST(RintervalSets, HullIntersectPointAndEmpty) {
    const rinterval E = Empty();
    EXPECT_TRUE(IsEmpty(E));
    // With these bounds, taking the minimum of the lower and the maximum of the upper ends leaves
    // the other operand unchanged, as the hulls with E below expect.
    EXPECT_EQ(E.lo, kInf);
    EXPECT_EQ(E.hi, -kInf);
    EXPECT_FALSE(IsEmpty(Entire()));
    EXPECT_TRUE(IsEmpty(I(2, 1)));
    EXPECT_TRUE(IsEmpty(Point(NAN)));
    EXPECT_TRUE(IsEmpty(Point(kInf)));
    ExpectSame(Point(-0.5), I(-0.5, -0.5));
    ExpectSame(Hull(I(1, 2), I(4, 5)), I(1, 5));
    ExpectSame(Hull(E, I(4, 5)), I(4, 5));
    ExpectSame(Hull(I(1, 2), E), I(1, 2));
    ExpectSame(Hull(E, E), E);
    ExpectSame(Intersect(I(1, 4), I(2, 5)), I(2, 4));
    ExpectSame(Intersect(I(1, 2), I(2, 5)), I(2, 2));
    // The larger lower bound and the smaller upper one would give [3, 2], which already counts as
    // empty; the check on lo requires the canonical form instead.
    const rinterval disjoint = Intersect(I(1, 2), I(3, 5));
    EXPECT_TRUE(IsEmpty(disjoint));
    EXPECT_EQ(disjoint.lo, kInf);  // canonical
    ExpectSame(Intersect(E, Entire()), E);
}

// A result that must enclose [lo, hi] and lie within a few ulps of it.
void ExpectTight(const rinterval& got, double lo, double hi) {
    EXPECT_LE(got.lo, lo);
    EXPECT_GE(got.hi, hi);
    // The step from |x| to the next double is one ulp for either sign of x, so the slack at 1 is 8
    // * 2^-52 = 2^-49. The reference bounds must be finite, since inf - inf is NaN and the
    // comparison would fail.
    EXPECT_GE(got.lo, lo - 8 * (std::nextafter(std::fabs(lo), kInf) - std::fabs(lo)));
    EXPECT_LE(got.hi, hi + 8 * (std::nextafter(std::fabs(hi), kInf) - std::fabs(hi)));
}

TEST(RintervalFunctions, DomainEdgesAndUnboundedArguments) {
    const rinterval E = Empty(), R = Entire();
    struct Case { const char* what; rinterval got, want; };
    // Doubles near 2^60 are 2^(60-52) = 256 apart, so even two neighbours span some 40 periods of
    // sin. [1, 7.3] is 6.3 wide, just over 2 pi = 6.283. Exp passes DBL_MAX shortly before 710,
    // hence a finite lower bound with an infinite upper one.
    const Case exact[] = {
        {"exp of -inf is 0", Exp(I(-kInf, 0)), I(0, 1)},
        {"exp overflows to +inf", Exp(I(710, 800)), I(DBL_MAX, kInf)},
        {"exp of everything", Exp(R), I(0, kInf)},
        {"exp underflows to 0", Exp(I(-800, -750)), I(0, kTiny)},
        {"log over the positive part", Log(I(0, 1)), I(-kInf, 0)},
        {"log of all non-positive", Log(I(-1, 0)), E},
        {"log of everything", Log(R), R},
        {"sin of everything", Sin(R), I(-1, 1)},
        {"cos of a half line", Cos(I(-kInf, 0)), I(-1, 1)},
        {"a period or more", Sin(I(1, 7.3)), I(-1, 1)},
        {"two neighbours 256 apart near 2^60", Sin(I(0x1p60, 0x1p60 + 256)), I(-1, 1)},
        {"tan across a pole", Tan(I(1, 2)), R},
        {"tan of pi/2's enclosure", Tan(Pi() * I(0.5, 0.5)), R},
        {"atan of everything", Atan(R), I(-0x1.921fb54442d19p0, 0x1.921fb54442d19p0)},
        {"real power of a negative base", Pow(I(-2, -1), I(2, 2)), E},
        {"0^e for e > 0", Pow(I(0, 0), I(0.5, 3)), I(0, 0)},
        {"0^e for e <= 0 is undefined", Pow(I(0, 0), I(-1, 0)), E},
        {"abs", Abs(I(-3, 2)), I(0, 3)},
        {"min", Min(I(-3, 2), I(0, 1)), I(-3, 1)},
        {"max", Max(I(-3, 2), I(0, 1)), I(0, 2)},
        {"empty", Sin(E), E},
        {"empty", Cos(E), E},
        {"empty", Tan(E), E},
        {"empty", Exp(E), E},
        {"empty", Atan(E), E},
        {"empty", Pow(E, I(1, 1)), E},
        {"empty", Min(E, I(1, 1)), E},
    };
    for (const Case& c : exact) {
        SCOPED_TRACE(c.what);
        ExpectSame(c.got, c.want);
    }
    EXPECT_FALSE(TanPoleFree(I(1, 2)));
    EXPECT_FALSE(TanPoleFree(Pi() * I(0.5, 0.5)));
    EXPECT_FALSE(TanPoleFree(I(-kInf, 0)));
    // No double is exactly a pole, so one point is free of them at any size, while the next line's
    // interval spans about 81 poles.
    EXPECT_TRUE(TanPoleFree(I(0x1p60, 0x1p60)));
    EXPECT_FALSE(TanPoleFree(I(0x1p60, 0x1p60 + 256)));
    EXPECT_TRUE(TanPoleFree(I(-1.5, 1.5)));
    EXPECT_TRUE(TanPoleFree(I(0x1.921fb54442d18p0, 0x1.921fb54442d18p0)));  // the double below pi/2
    EXPECT_TRUE(TanPoleFree(E));
}

TEST(RintervalFunctions, ExtremaInsideAndMonotonePieces) {
    // Extrema inside: the bound is exactly 1 or -1; otherwise the endpoint values.
    EXPECT_EQ(Sin(I(1, 2)).hi, 1);
    // The lower bound comes from the end at 1, as sin 1 = 0.84 is less than sin 2 = 0.91.
    ExpectTight(Sin(I(1, 2)), std::sin(1.0), 1);
    EXPECT_EQ(Cos(I(3, 3.5)).lo, -1);
    ExpectTight(Cos(I(-0.5, 1)), std::cos(1.0), 1);
    ExpectTight(Sin(I(-1, 1)), -std::sin(1.0), std::sin(1.0));
    ExpectTight(Cos(I(1, 2)), std::cos(2.0), std::cos(1.0));
    // Huge arguments are reduced with 2/pi to 1152 bits: a narrow result at glibc's value (within
    // an ulp of the exact one; the MPFR check has the exact ones).
    for (const rinterval& got : {Sin(I(1e300, 1e300)) - Point(std::sin(1e300)),
                                 Cos(I(-0x1p1000, -0x1p1000)) - Point(std::cos(0x1p1000))}) {
        // The difference must come within 2^-53 of 0, which allows for glibc's own error. A result
        // of [-1, 1] would pass these two checks, so the width is limited as well.
        EXPECT_LE(got.lo, 0x1p-53);
        EXPECT_GE(got.hi, -0x1p-53);
        EXPECT_LE(got.hi - got.lo, 0x1p-48);
    }
    // Just short of pi/2 (the double below it) the maximum 1 is not inside; sin rounds to 1 there.
    const rinterval below = Sin(I(1, 0x1.921fb54442d18p0));
    EXPECT_GE(below.hi, 1 - 0x1p-53);
    // The exact cosine at the left end is about -1.6e-16, so an error of that size in reducing the
    // argument would let the bound reach 0.
    EXPECT_LT(Cos(I(0x1.921fb54442d19p0, 3)).hi, 0);  // just past pi/2: cos already negative
    ExpectTight(Tan(I(-1, 1)), -std::tan(1.0), std::tan(1.0));
    ExpectTight(Atan(I(-1, kInf)), -std::atan(1.0), 0x1.921fb54442d18p0);
    ExpectTight(Exp(I(-1, 1)), std::exp(-1.0), std::exp(1.0));
    ExpectTight(Log(I(0.5, 8)), std::log(0.5), std::log(8.0));
    // The extremes are at opposite corners: 2^0.5 and 4^2 = 16.
    ExpectTight(Pow(I(2, 4), I(0.5, 2)), std::sqrt(2.0), 16);
    // M_PI is the double just below pi, so the tightest enclosure is M_PI and its upper neighbour.
    // The same is true of M_E.
    EXPECT_TRUE(Pi().lo < Pi().hi && std::nextafter(Pi().lo, kInf) == Pi().hi && Pi().lo == M_PI);
    EXPECT_TRUE(E().lo < E().hi && std::nextafter(E().lo, kInf) == E().hi && E().lo == M_E);
}

}  // namespace
