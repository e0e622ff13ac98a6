/*
 * Feeds argument lists to TakeSetOption and checks three things: the values it stores, the
 * arguments it leaves to others and the messages it gives. The lists go through Parse, which
 * gathers all three in one Parsed, so a test compares plain fields. ParseBox and ParseEps are also
 * called directly, where only the reading of numbers matters.
 */
#include "app/set_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Parsed {
    SetOptions options;
    std::vector<std::string> rest;  // arguments not ours, in order
    std::string error;              // empty: none
};

// Walks the arguments as a command line would, with a program name at index 0 and the scan
// starting at 1. The loop itself steps by one, so TakeSetOption has to move i past a value given
// as a separate argument; otherwise "x <= 0" after "--set" would end up in rest. The first error
// ends the scan, and what was taken before it stays in the result.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so "prog" has to be inserted before this loop:
    // a later insertion could move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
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
    // The inner parentheses keep the commas of the braced box from splitting the macro's argument.
    // The order is XMIN, XMAX, YMIN, YMAX.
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
    // An optional without a value compares unequal to any string, so this also proves that the
    // formula was set.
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
        // A substring search, so a case may give just the part of the message that matters to it.
        EXPECT_NE(p.error.find(c.message), std::string::npos) << c.args.back() << ": " << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

TEST(SetOptions, NumbersAreReadWhole) {
    PaveBox box{};
    EXPECT_TRUE(ParseBox("-1.5,+1.5,.25,3", box));
    EXPECT_TRUE(box == (PaveBox{-1.5, 1.5, 0.25, 3}));
    double eps = 0;
    EXPECT_TRUE(ParseEps("4.9e-324", eps));
    // 4.9e-324 rounds to the smallest double above 0. A value this tiny is accepted, while 1e999,
    // which overflows, is refused in the cases above.
    EXPECT_EQ(eps, std::nextafter(0.0, 1.0));
}

}  // namespace
