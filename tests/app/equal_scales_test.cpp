/*
 * Checks how a box is widened until a pixel covers as many units across as up, how the --aspect
 * option is read and how a box is written as text. The widening is tried on cases with exact
 * answers, then on random boxes whose result must hold the given box and have equal scales, then
 * at the limits of the doubles. The option cases pass a whole argument list and look at the value,
 * the error and the index left behind.
 */
#include "app/equal_scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Units one pixel covers: -9 to 9 on 300 pixels and -3 to 3 on 100 both give 0.06.
double PerPixelAcross(const PaveBox& b, int w) { return (b.xhi - b.xlo) / w; }
double PerPixelUp(const PaveBox& b, int h) { return (b.yhi - b.ylo) / h; }

TEST(EqualScales, WidensTheNarrowSideAroundItsCentre) {
    struct Case {
        PaveBox box;
        int w, h;
        PaveBox want;
    };
    // The coarser scale wins and the other side grows about its centre. In the first case 6 / 300
    // = 0.02 across and 6 / 100 = 0.06 up, so x becomes 0.06 * 300 = 18 wide, -9 to 9.
    const std::vector<Case> cases = {
        {{-3, 3, -3, 3}, 300, 100, {-9, 9, -3, 3}},    // a wide client: x widened
        {{-1, 2, 0, 1}, 90, 240, {-1, 2, -3.5, 4.5}},  // x needs more units a pixel: y widened
        {{0, 2, 5, 6}, 200, 100, {0, 2, 5, 6}},        // already equal: the box itself
        {{0, 1, 0, 1}, 1, 16384, {0, 1, -8191.5, 8192.5}},
    };
    for (const Case& c : cases) {
        const std::optional<PaveBox> got = EqualScales(c.box, c.w, c.h);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->xlo, c.want.xlo);
        EXPECT_EQ(got->xhi, c.want.xhi);
        EXPECT_EQ(got->ylo, c.want.ylo);
        EXPECT_EQ(got->yhi, c.want.yhi);
    }
}

TEST(EqualScales, HoldsTheBoxAndEqualisesTheScalesForAnyBoxAndSize) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-30, 30), unit(-1, 1);
    std::uniform_int_distribution<int> side(1, 16384);
    for (int k = 0; k < 20000; ++k) {
        const double scale = std::pow(10.0, exponent(random)), centre = unit(random) * std::pow(10.0, exponent(random));
        const double a = centre + unit(random) * scale, b = a + scale * (1 + unit(random) + 1e-3);
        const double c = centre + unit(random) * scale, d = c + scale * std::pow(10.0, unit(random) * 3);
        const PaveBox box{a, b, c, d};
        // A centre far larger than the scale, say 1e20 against 1, swallows the width in rounding,
        // and a == b is no box to widen.
        if (!(a < b && c < d)) continue;
        const int w = side(random), h = side(random);
        const std::optional<PaveBox> got = EqualScales(box, w, h);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->xlo <= a && b <= got->xhi && got->ylo <= c && d <= got->yhi) << k;
        // Equal as far as the bounds' doubles allow: a bound far from zero for the box's
        // size is rounded to its own ulp.
        const double across = PerPixelAcross(*got, w), up = PerPixelUp(*got, h);
        const double far = std::max({std::fabs(got->xlo), std::fabs(got->xhi), std::fabs(got->ylo), std::fabs(got->yhi)});
        // The smaller client side magnifies the bounds' rounding most, hence the division by the
        // lesser of w and h.
        EXPECT_NEAR(across, up, 1e-12 * up + 4 * DBL_EPSILON * far / std::min(w, h)) << k;
    }
}

TEST(EqualScales, RefusesWhatWouldPassTheDoublesOrAnEmptyClient) {
    // 1.6e308 units on one pixel across would need a height of 1.6e310 on 100 pixels, beyond the
    // largest double, about 1.8e308.
    EXPECT_FALSE(EqualScales({-8e307, 8e307, 0, 1}, 1, 100));
    EXPECT_FALSE(EqualScales({0, 1, 0, 1}, 0, 10));
    EXPECT_FALSE(EqualScales({0, 1, 0, 1}, 10, -1));
    // Near the largest doubles but within them: widened.
    const std::optional<PaveBox> got = EqualScales({0, 1, -DBL_MAX / 4, DBL_MAX / 4}, 2, 1);
    ASSERT_TRUE(got);
    // DBL_MAX / 2 units on the one pixel up make DBL_MAX on the two across.
    EXPECT_EQ(got->xhi - got->xlo, DBL_MAX);
}

TEST(AspectOption, TakesStretchOrEqualInEitherSpelling) {
    struct Case {
        std::vector<std::string> args;
        SetOptionResult result;
        Aspect aspect;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--aspect", "equal"}, SetOptionResult::Taken, Aspect::Equal, ""},
        {{"--aspect=equal"}, SetOptionResult::Taken, Aspect::Equal, ""},
        {{"--aspect=stretch"}, SetOptionResult::Taken, Aspect::Stretch, ""},
        {{"--aspect", "round"}, SetOptionResult::Error, Aspect::Stretch, "bad aspect 'round': expected stretch or equal"},
        {{"--aspect"}, SetOptionResult::Error, Aspect::Stretch, "option '--aspect' needs a value"},
        {{"--aspects=equal"}, SetOptionResult::NotOurs, Aspect::Stretch, ""},
        {{"--box", "0,1,0,1"}, SetOptionResult::NotOurs, Aspect::Stretch, ""},
    };
    for (Case c : cases) {
        c.args.insert(c.args.begin(), "prog");
        std::vector<char*> argv;
        // Taken after the insert above, which may move the strings and leave earlier pointers
        // dangling.
        for (std::string& a : c.args) argv.push_back(a.data());
        int i = 1;
        Aspect aspect = Aspect::Stretch;
        std::string error;
        EXPECT_EQ(TakeAspectOption(static_cast<int>(argv.size()), argv.data(), i, aspect, error), c.result) << c.args[1];
        EXPECT_EQ(aspect, c.aspect) << c.args[1];
        EXPECT_EQ(error, c.error) << c.args[1];
        if (c.result == SetOptionResult::Taken) {
            // A taken option leaves i on the last argument it used, so that a caller's ++i goes on
            // to the next: 2 for a separate value, 1 for the = spelling.
            EXPECT_EQ(i, static_cast<int>(argv.size()) - 1);
        }
    }
}

TEST(BoxText, ReadsBackAsTheSameBox) {
    const PaveBox box{-0.1, 1.0 / 3, -4.5, 1e300};
    EXPECT_EQ(BoxText(box), "-0.1,0.3333333333333333,-4.5,1e+300");
    PaveBox back{};
    ASSERT_TRUE(ParseBox(BoxText(box), back));
    EXPECT_EQ(back.xlo, box.xlo);
    EXPECT_EQ(back.xhi, box.xhi);
    EXPECT_EQ(back.ylo, box.ylo);
    EXPECT_EQ(back.yhi, box.yhi);
}

}  // namespace
