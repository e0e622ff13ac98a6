// Decimal literals become the tightest pair of doubles around them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "set/set.h"

namespace {

// The enclosure the parser gives the literal, read back from its program.
rinterval Literal(const std::string& text) {
    const ParseResult r = ParseSet("x < " + text);
    EXPECT_TRUE(r.ok) << text << ": " << r.error;
    for (const Instruction& i : r.program.Code())
        if (i.op == Op::Const) return i.c;
    ADD_FAILURE() << text << ": no constant";
    return {0, 0};
}

double Up(double v) { return std::nextafter(v, INFINITY); }
double Down(double v) { return std::nextafter(v, -INFINITY); }

TEST(Literal, EnclosesTheDecimal) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        std::string text;
        double lo, hi;
    };
    const Case cases[] = {
        {"2", 2, 2},
        {"0.25", 0.25, 0.25},
        {".5", 0.5, 0.5},
        {"3.", 3, 3},
        {"1e-3", Down(1e-3), 1e-3},   // the double 1e-3 lies above one thousandth
        {"0.1", Down(0.1), 0.1},
        {"0.3", 0.3, Up(0.3)},        // and the double 0.3 below three tenths
        {"1E22", 1e22, 1e22},         // still exact
        {"1e23", 1e23, Up(1e23)},
        {"0000.0012500e+3", 1.25, 1.25},
        {"0e999999999999999999999", 0, 0},
        {"1e-400", 0, tiny},
        {"5e-324", tiny, 2 * tiny},
        {"1.7976931348623157e308", Down(DBL_MAX), DBL_MAX},
        {"9007199254740993", 9007199254740992.0, 9007199254740994.0},  // 2^53 + 1
        // Exactly halfway between two doubles: strtod rounds to the even one; both bound it.
        {"9007199254740993.0000000000000000000000000000000000000000000000000001", 9007199254740992.0,
         9007199254740994.0},
        {"1" + std::string(1000, '0') + "e-1000", 1, 1},  // past the digits kept, still exact
        {"0." + std::string(1000, '3'), 1.0 / 3, Up(1.0 / 3)},
    };
    for (const Case& c : cases) {
        const rinterval r = Literal(c.text);
        EXPECT_EQ(r.lo, c.lo) << c.text;
        EXPECT_EQ(r.hi, c.hi) << c.text;
    }
}

// Against the C library's exact decimal expansion: a double's own expansion is that
// double alone, the expansion of the midpoint of two neighbours (exact in the x87 long
// double) lies strictly between them.
TEST(Literal, ExpansionsOfDoublesAndMidpoints) {
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double too short for midpoints";
    std::mt19937_64 random(20261221);
    char buffer[2000];
    for (int k = 0; k < 400; ++k) {
        double v;
        do {
            const std::uint64_t bits = random() & 0x7fffffffffffffffull;
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v) || !std::isfinite(Up(v)));
        if (k < 40) v = std::ldexp(static_cast<double>(random() >> 11), -1074 + k);  // subnormals and up
        std::snprintf(buffer, sizeof buffer, "%.1100e", v);
        rinterval r = Literal(buffer);
        EXPECT_EQ(r.lo, v) << buffer;
        EXPECT_EQ(r.hi, v) << buffer;

        const long double mid = (static_cast<long double>(v) + Up(v)) / 2;
        std::snprintf(buffer, sizeof buffer, "%.1100Le", mid);
        r = Literal(buffer);
        EXPECT_EQ(r.lo, v) << buffer;
        EXPECT_EQ(r.hi, Up(v)) << buffer;
    }
}

}  // namespace
