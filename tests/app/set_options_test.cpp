/*
 * Feeds command lines to TakeSetOption, and single values to ParseBox and ParseEps, to fix which
 * spellings are taken and what the errors say. Parse plays a program's loop: it offers the
 * arguments in turn, gathers those answered NotOurs and stops at the first error, and the tests
 * look at the options, the rest and the error it returns. Two tests stand apart: one holds the
 * help text against the operator table, the other checks when a too small eps is warned of.
 */
#include "app/set_options.h"
#include "set/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Parsed {
    SetOptions options;
    std::vector<std::string> rest;  // arguments not ours, in order
    std::string error;              // empty: none
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    // argv points into args, so args must not grow from here on.
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        // TakeSetOption moves i over a value given as its own argument, so such a value does not
        // land in rest. An option that is not ours leaves its value to be offered next, which is
        // why --size and 10x10 both end up there.
        switch (TakeSetOption(argc, argv.data(), i, p.options, p.error)) {
            case SetOptionResult::NotOurs: p.rest.push_back(argv[i]); break;
            case SetOptionResult::Taken: break;
            case SetOptionResult::Error: return p;
        }
    }
    return p;
}

TEST(SetOptions, NoneGivenAreTheRingsDefaults) {
    const Parsed p = Parse({"--size", "10x10"});
    EXPECT_FALSE(p.options.given);
    EXPECT_FALSE(p.options.formula.has_value());
    EXPECT_TRUE(p.options.box == (PaveBox{-3, 3, -3, 3}));
    EXPECT_EQ(p.options.eps, 0.01);
    EXPECT_EQ(p.rest, (std::vector<std::string>{"--size", "10x10"}));
}

TEST(SetOptions, TakesEachOptionInBothSpellingsTheLastOneWinning) {
    const Parsed p = Parse({"--set", "x <= 0", "--box=-1,2.5,1e-3,4", "--eps", "1e-3", "--eps=0.5",
                            "--set=x + y > 1", "--output", "a.png"});
    EXPECT_EQ(p.error, "");
    EXPECT_TRUE(p.options.given);
    EXPECT_EQ(p.options.formula, "x + y > 1");
    EXPECT_TRUE(p.options.box == (PaveBox{-1, 2.5, 1e-3, 4}));
    EXPECT_EQ(p.options.eps, 0.5);
    EXPECT_EQ(p.rest, (std::vector<std::string>{"--output", "a.png"}));
}

TEST(SetOptions, AGivenEmptyFormulaIsKeptForTheParserToRefuse) {
    const Parsed p = Parse({"--set="});
    // The optional must hold an empty string; one with no value would compare unequal, as that
    // means no --set was given.
    EXPECT_EQ(p.options.formula, "");
}

TEST(SetOptions, BadValuesAreErrorsThatSayWhy) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--set"}, "option '--set' needs a value"},
        {{"--box"}, "option '--box' needs a value"},
        {{"--eps"}, "option '--eps' needs a value"},
        {{"--box", "1,0,0,1"}, "bad box '1,0,0,1'"},     // XMIN > XMAX
        {{"--box", "0,1,2,2"}, "bad box '0,1,2,2'"},     // YMIN = YMAX
        {{"--box", "0,1,0"}, "bad box"},                 // three numbers
        {{"--box", "0,1,0,1,2"}, "bad box"},             // five
        {{"--box", "0,1,,1"}, "bad box"},
        {{"--box", "0,inf,0,1"}, "bad box"},
        {{"--box", "nan,1,0,1"}, "bad box"},
        {{"--box", "0,1e309,0,1"}, "bad box"},           // overflows
        {{"--box", "-1e308,1e308,0,1"}, "each side narrower than 1.8e308"},  // too wide for a double
        {{"--box", " 0,1,0,1"}, "bad box"},
        {{"--box", "0,1,0,1x"}, "bad box"},
        {{"--box", "0;1;0;1"}, "bad box"},
        {{"--eps", "0"}, "bad eps '0': expected a finite number above 0"},
        {{"--eps", "-0.1"}, "bad eps"},
        {{"--eps", "inf"}, "bad eps"},
        {{"--eps", "nan"}, "bad eps"},
        {{"--eps", "1e999"}, "bad eps"},
        {{"--eps", "0.01s"}, "bad eps"},
        {{"--eps="}, "bad eps"},
        // A value typed with control characters is quoted on one line.
        {{"--box", "0,1,0,1\n"}, "bad box '0,1,0,1\\n'"},
        {{"--threads", "[\n"}, "bad thread count '[\\n'"},
        {{"--method", "sep\tarator\x1b"}, "bad method 'sep\\tarator\\x1b'"},
        {{"--eps", "1\r"}, "bad eps '1\\x0d'"},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_NE(p.error.find(c.message), std::string::npos) << c.args.back() << ": " << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

TEST(SetOptions, NumbersAreReadWhole) {
    PaveBox box{};
    EXPECT_TRUE(ParseBox("-1.5,+1.5,.25,3", box));
    EXPECT_TRUE(box == (PaveBox{-1.5, 1.5, 0.25, 3}));
    double eps = 0;
    // The smallest double above 0, which a reader that takes underflow for an error or rounds it
    // to 0 would refuse.
    EXPECT_TRUE(ParseEps("4.9e-324", eps));
    EXPECT_EQ(eps, std::nextafter(0.0, 1.0));
}

// --box and --eps read numbers as formulas write them: decimals only, so that a number a
// user may type in one place means the same in the other.
TEST(SetOptions, NumbersAreDecimalsAsInFormulas) {
    // Each box has a single bad number, in a form a general number reader might take whole or in
    // part: 0x1p1 as 2, or 1e as 1 with the e left over.
    for (const char* box : {"0x1,2,0,1", "0,0x1p1,0,1", "0,1,0,1e", "0,1,0,1e+", "0,1,.,1", "0,1,0,+-1", "0,1,0,1.5.5"}) {
        PaveBox b{};
        EXPECT_FALSE(ParseBox(box, b)) << box;
    }
    EXPECT_FALSE(ParseSet("x < 0x1").ok);  // as the set language refuses them
    for (const char* eps : {"0x1p-10", "1e", "e5", "+", "1e-3 "}) {
        double v = 0;
        EXPECT_FALSE(ParseEps(eps, v)) << eps;
    }
    PaveBox b{};
    EXPECT_TRUE(ParseBox("3.,+4,-1E2,1e+2", b));
    EXPECT_TRUE(b == (PaveBox{3, 4, -100, 100}));
    const Parsed p = Parse({"--box", "0x0,0x1,0,1"});
    EXPECT_NE(p.error.find("bad box '0x0,0x1,0,1'"), std::string::npos) << p.error;
}

TEST(SetOptions, ThreadCountsFromOneTo1024) {
    // 0999 is read in base ten as 999, as std::stoi does too; a sign or a space is refused even
    // where the value would be in range, as in +4.
    for (const char* n : {"1", "2", "1024", "0999"}) {
        const Parsed p = Parse({"--threads", n});
        EXPECT_EQ(p.error, "") << n;
        EXPECT_EQ(p.options.threads, std::stoi(n)) << n;
    }
    for (const char* n : {"0", "1025", "10000", "-1", "+4", "4 "}) {
        const Parsed p = Parse({"--threads", n});
        EXPECT_NE(p.error.find("expected a whole number from 1 to 1024"), std::string::npos) << n << ": " << p.error;
    }
}

// The help's list of functions is the operator table's.
TEST(SetOptions, HelpListsTheFunctionsOfTheTable) {
    const std::string help = kSetLanguageHelp;
    const std::size_t at = help.find("  functions  ");
    ASSERT_NE(at, std::string::npos);
    // The heading looked for is 13 characters long, so the list starts at + 13 and runs to the end
    // of that line; functions carried on to a second line would be missed.
    std::string line = help.substr(at + 13, help.find('\n', at) - at - 13);
    // Everything but a to z parts the words, so a function name with a digit or a capital would
    // come apart here and not match the table.
    for (char& c : line)
        if (!(c >= 'a' && c <= 'z')) c = ' ';
    std::istringstream words(line);
    std::set<std::string> listed, table;
    for (std::string w; words >> w;)
        if (w != "a" && w != "b") listed.insert(w);
    for (const Operator& e : ops::kTable)
        if (e.function) table.insert(std::string(e.name));
    EXPECT_EQ(listed, table);
}

// An eps at or below the doubles' spacing somewhere in the box cannot stop the paving
// there: the programs warn.
TEST(SetOptions, EpsBelowOneUlpOfTheBoxIsWarnedOf) {
    // The spacing that counts is the widest in the box, at its bound farthest from zero. Doubles
    // from 2 to 4 are 2^-51 = 4.44e-16 apart, so on -3 to 3 a box one ulp wide is below an eps of
    // 4.5e-16 but not below 2^-51. An eps tiny in itself is fine in a tiny box: near 1e-300 the
    // spacing is about 1e-316, well below 1e-310.
    const struct {
        PaveBox box;
        double eps;
        bool warned;
    } cases[] = {
        {{-3, 3, -3, 3}, 0.01, false},
        {{-3, 3, -3, 3}, 1e-320, true},
        {{-3, 3, -3, 3}, 4.5e-16, false},                        // above the spacing below 3, 4.44e-16
        {{-3, 3, -3, 3}, std::ldexp(1.0, -51), true},            // equal to it: one ulp is not below eps
        {{-1, 1, 1e6, 1e6 + 1}, 1e-12, true},                    // y's doubles are 1.16e-10 apart at 1e6
        {{1e-300, 2e-300, 0, 1e-300}, 1e-310, false},
    };
    for (const auto& c : cases) {
        SetOptions options;
        options.box = c.box;
        options.eps = c.eps;
        const std::string w = EpsWarning(options);
        EXPECT_EQ(!w.empty(), c.warned) << c.eps << ": " << w;
        if (c.warned) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(w.rfind("warning: eps ", 0), 0u) << w;
            EXPECT_NE(w.find("boxes one ulp wide"), std::string::npos) << w;
            EXPECT_EQ(w.find('\n'), std::string::npos);
        }
    }
}

}  // namespace
