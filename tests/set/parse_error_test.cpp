/*
 * Pins down how the set parser reports formulas it cannot accept, and where its limits lie. Most
 * tests hand a formula to ParseSet and compare the result's ok flag, 1-based column and error text
 * with exact expectations, so rewording a message or moving a fault's position fails here. The
 * nesting tests build formulas on both sides of kMaxNesting, while long flat chains must still
 * parse and classify. The last tests pass a formula together with its own ParseResult to
 * FormatParseError, which needs both to echo the text and place the caret.
 */
#include <gtest/gtest.h>

#include <string>

#include "set/set.h"
#include "set/syntax.h"

namespace {

// The formula is a std::string rather than a C string because one case holds a zero byte in the
// middle, built with an explicit length of 6; a plain literal conversion would cut it off at "x
// <".
struct Bad {
    std::string formula;
    // Counted from 1, in characters. A fault at the end of the formula lies one past the last
    // character: "x^2 + y^2" has 9, so the missing relation is at 10.
    int column;
    std::string message;  // the whole message
};

TEST(ParseSet, RejectsBadFormulasNamingWhatWasExpectedAndWhere) {
    // These two prefixes recur in many cases, and each case appends only what was found. A change
    // to the list of relations or operands is made once here.
    const std::string relation = "expected a relation (<=, <, >=, >, = or in) after the expression, found ";
    const std::string operand = "expected a number, x, y, pi, e, a function, '(' or 'not', found ";
    // The column depends on the kind of fault. A wrong argument count points at the function's
    // name, so "x < sqrt()" gives 5, and a set used as a number points at the start of that set,
    // its opening parenthesis included. A missing token points at whatever stands in its place,
    // and incomplete exponent digits at the spot where the first digit should be.
    const Bad cases[] = {
        {"", 1, "expected a formula such as x^2 + y^2 <= 1, found an empty formula"},
        {"  \t ", 5, "expected a formula such as x^2 + y^2 <= 1, found an empty formula"},
        {"x^2 + y^2", 10, relation + "the end of the formula"},
        {"(x^2 + y^2)", 12, relation + "the end of the formula"},
        {"x and y < 1", 3, relation + "'and'"},
        {"y < 1 or x", 11, relation + "the end of the formula"},
        {"not x", 6, relation + "the end of the formula"},
        {"(x < 1) + 2 < 3", 1, "expected a number expression, found a set"},
        {"sin(x < 1) < 0", 5, "expected a number expression, found a set"},
        {"x in [y < 1, 2]", 7, "expected a number expression, found a set"},
        {"x < (y < 1)", 5, "expected a number expression, found a set"},
        {"(x + 1 <= 2", 12, "expected ')', found the end of the formula"},
        {"x < 1)", 6, "expected 'and', 'or' or the end of the formula, found ')'"},
        {"x < 1 y", 7, "expected 'and', 'or' or the end of the formula, found 'y'"},
        {"2x < 1", 2, relation + "'x'"},
        {"x <", 4, operand + "the end of the formula"},
        {"x < * 2", 5, operand + "'*'"},
        {"x < and", 5, operand + "'and'"},
        {"+x < 1", 1, operand + "'+'"},
        {"x == 1", 4, operand + "'='"},
        {"z < 1", 1, "unknown name 'z': expected x, y, pi, e or a function"},
        {"X < 1", 1, "unknown name 'X': expected x, y, pi, e or a function"},
        {"x < hypot(x, y)", 5,
         "unknown function 'hypot': expected sqr, sqrt, exp, log, sin, cos, tan, atan, abs, min or max"},
        {"sin x < 1", 5, "expected '(' after 'sin', found 'x'"},
        {"min(x) < 1", 1, "expected 2 arguments to 'min', found 1"},
        {"max(x, y, 1) < 1", 1, "expected 2 arguments to 'max', found 3"},
        {"x < sqrt()", 5, "expected 1 argument to 'sqrt', found 0"},
        {"x < cos(x, y)", 5, "expected 1 argument to 'cos', found 2"},
        {"x < min(x y)", 11, "expected ',' or ')', found 'y'"},
        {"x in (0, 1)", 6, "expected '[' after 'in', found '('"},
        {"x in [0 1]", 9, "expected ',', found the number 1"},
        {"x in [0, 1", 11, "expected ']', found the end of the formula"},
        {"x < 1e309", 5, "expected a number no larger than the largest double, 1.7976931348623157e308, found the number 1e309"},
        {"x < 1.8e308", 5, "expected a number no larger than the largest double, 1.7976931348623157e308, found the number 1.8e308"},
        {"x^1e10 < 1", 3, "expected an integer exponent between -2147483647 and 2147483647"},
        // An e after a number's digits starts its exponent: the digits are asked for where they go.
        {"x < 1e", 7, "expected the digits of the exponent after 'e', found the end of the formula"},
        {"x < 1e+", 8, "expected the digits of the exponent after 'e+', found the end of the formula"},
        {"x < 2.5e- 1", 10, "expected the digits of the exponent after 'e-', found the character ' '"},
        {"x < 3.E", 8, "expected the digits of the exponent after 'E', found the end of the formula"},
        {"x < .5ex", 8, "expected the digits of the exponent after 'e', found the character 'x'"},
        {"2e < x", 3, "expected the digits of the exponent after 'e', found the character ' '"},
        // What ends a number is read as the next token.
        {"x < 1e5x", 8, "expected 'and', 'or' or the end of the formula, found 'x'"},
        {"x < 1..5", 7, "expected 'and', 'or' or the end of the formula, found the number .5"},
        {"x < .", 5, "expected a number, a name, an operator or a bracket, found the character '.'"},
        {"x # 1", 3, "expected a number, a name, an operator or a bracket, found the character '#'"},
        {"x \xe2\x89\xa4 1", 3, "expected a number, a name, an operator or a bracket, found the character '\xe2\x89\xa4'"},
        {"\xe2\x89\xa4\xe2\x89\xa4 x ?", 1, "expected a number, a name, an operator or a bracket, found the character '\xe2\x89\xa4'"},
        {"x < 1 and \xff", 11, "expected a number, a name, an operator or a bracket, found the byte 0xff"},
        {std::string("x <\0 1", 6), 4, "expected a number, a name, an operator or a bracket, found the byte 0x00"},
        {"\xc3\xa9 < x ?", 1, "expected a number, a name, an operator or a bracket, found the character '\xc3\xa9'"},
        // Columns count characters, not bytes.
        {"x + \xc3\xa9", 5, "expected a number, a name, an operator or a bracket, found the character '\xc3\xa9'"},
        {"y < 'abc'", 5, "expected a number, a name, an operator or a bracket, found the character '''"},
    };
    for (const Bad& c : cases) {
        const ParseResult r = ParseSet(c.formula);
        EXPECT_FALSE(r.ok) << c.formula;
        EXPECT_EQ(r.column, c.column) << c.formula;
        EXPECT_EQ(r.error, c.message) << c.formula;
    }
}

TEST(ParseSet, NestingDeeperThanTheLimitIsAnErrorNotACrash) {
    // Far beyond the limit, so a parser that recursed once per level without checking the depth
    // would be expected to exhaust the stack here.
    const int depth = 1000000;
    // The openers are never closed. That doesn't matter, because the depth error must come at the
    // first opener past the limit, before the parser could notice a missing parenthesis.
    for (const std::string& open : {std::string("("), std::string("-"), std::string("not "), std::string("sqrt(")}) {
        std::string formula;
        for (int i = 0; i < depth; ++i) formula += open;
        formula += "x < 1";
        const ParseResult r = ParseSet(formula);
        EXPECT_FALSE(r.ok) << open;
        // kMaxNesting whole openers fit before the faulty one. With the limit of 64, "sqrt(" has 5
        // characters, so the column is 1 + 64 * 5 = 321.
        EXPECT_EQ(r.column, 1 + kMaxNesting * static_cast<int>(open.size())) << open;
        // Searching backwards from position 0 can match only at the very start, so this compares
        // the beginning of the message and leaves its ending free.
        EXPECT_EQ(r.error.rfind("expected a simpler formula", 0), 0u) << r.error;
    }
    std::string powers = "x";
    for (int i = 0; i < 100000; ++i) powers += "^2";
    EXPECT_FALSE(ParseSet(powers + " < 1").ok);  // ^ binds to the right: nested too
}

// Every construct that encloses another opens one level, and each may nest exactly
// kMaxNesting levels deep: the fault is at the opener of the level too many.
TEST(ParseSet, EveryConstructNestsToTheSameLimit) {
    // A formula is `inner` wrapped `levels` times in open and close, then `tail`. The tail turns a
    // number expression into a relation; it is empty where the inner part is already a set.
    const struct {
        std::string open;  // one level: open, then what it encloses, then close
        const char* close;
        const char* inner;
        const char* tail;
        std::size_t at;  // where in `open` the opener is
    } constructs[] = {
        {"(", ")", "x", " < 1", 0},      {"-", "", "x", " < 1", 0},          {"not ", "", "x < 1", "", 0},
        {"sqrt(", ")", "x", " < 1", 0},  {"min(1, ", ")", "x", " < 1", 0},  {"x^", "", "2", " < 1", 1},
        {"(", ")", "x < 1", "", 0},      {"x + (", ")", "x", " < 1", 4},    {"x < 1 and (", ")", "x < 1", "", 10},
    };
    for (const auto& c : constructs) {
        // Both sides of the boundary are needed: the first count must parse and the second must
        // fail, so a limit that is off by one in either direction shows up.
        for (const int levels : {kMaxNesting, kMaxNesting + 1}) {
            std::string formula = c.inner;
            for (int i = 0; i < levels; ++i) formula = c.open + formula + c.close;
            formula += c.tail;
            const ParseResult r = ParseSet(formula);
            EXPECT_EQ(r.ok, levels == kMaxNesting) << c.open << " x" << levels << ": " << r.error;
            if (r.ok) continue;
            EXPECT_EQ(r.error, "expected a simpler formula: it nests deeper than 64 levels");
            // The first kMaxNesting copies of `open` are accepted, and `at` skips to the opener
            // within the next copy. For "x + (" that is 64 * 5 + 4 + 1 = 325.
            EXPECT_EQ(r.column, static_cast<int>(kMaxNesting * c.open.size() + c.at) + 1) << c.open;
        }
    }
    // The interval bracket takes one level, so only kMaxNesting - 1 parentheses fit inside it. One
    // more pair, as in the next check, goes over the limit.
    EXPECT_TRUE(ParseSet("x in [" + std::string(kMaxNesting - 1, '(') + "0" + std::string(kMaxNesting - 1, ')') +
                         ", 1]").ok);  // [ ] is a level
    EXPECT_FALSE(ParseSet("x in [" + std::string(kMaxNesting, '(') + "0" + std::string(kMaxNesting, ')') + ", 1]").ok);
}

// Left-associative chains stay flat: long formulas parse and evaluate.
TEST(ParseSet, LongFlatFormulasAreFine) {
    std::string sum = "0", conjunction = "x > -1";
    for (int i = 0; i < 200000; ++i) {
        sum += " + x";
        conjunction += " and y < 1";
    }
    ParseResult r = ParseSet(sum + " < 1 or " + conjunction);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.program.Classify(0, 0, 0.5, 0.5), tb_true);   // 0 + 0 + ... < 1
    // With x = 1 the sum is 200000, and with y = 2 every "y < 1" fails, so both sides of the `or`
    // are false.
    EXPECT_EQ(r.program.Classify(1, 1, 2, 2), tb_false);
    // Nesting up to the limit is allowed.
    std::string nested = "x";
    for (int i = 1; i < kMaxNesting; ++i) nested = "(" + nested + ")";
    EXPECT_TRUE(ParseSet(nested + " < 1").ok);
}

// Every prefix of a valid formula parses or fails with a column inside the text (or just
// past its end).
TEST(ParseSet, EveryPrefixParsesOrFailsInsideTheText) {
    // Both formulas are plain ASCII, so byte lengths equal character counts and n + 1 below is the
    // column just past the prefix. A new formula with multibyte characters would loosen that
    // bound.
    for (const std::string formula :
         {"not (1 <= x^2 + y^2 + x*y <= 2) or x in [-1, 2.5e-1] and -sqrt(abs(y)) > min(x, pi)^-3",
          "y <= sin(x)/x and (x < 0 or tan(y) = exp(log(1e3)))"}) {
        ASSERT_TRUE(ParseSet(formula).ok) << formula;
        for (std::size_t n = 0; n < formula.size(); ++n) {
            const std::string prefix = formula.substr(0, n);
            const ParseResult r = ParseSet(prefix);
            // Success is fine too: "y <= sin(x)" is a prefix of the second formula and valid by
            // itself.
            if (!r.ok) {
                EXPECT_GE(r.column, 1) << prefix;
                EXPECT_LE(r.column, static_cast<int>(n) + 1) << prefix;
                EXPECT_FALSE(r.error.empty()) << prefix;
            }
        }
    }
}

TEST(FormatParseError, EchoesTheFormulaWithACaretUnderTheColumn) {
    const std::string formula = "(x + 1 <= 2";
    // The echo is indented by two spaces, so the caret for column 12 follows 2 + 11 = 13 spaces.
    EXPECT_EQ(FormatParseError(formula, ParseSet(formula)),
              "column 12: expected ')', found the end of the formula\n"
              "  (x + 1 <= 2\n"
              "             ^\n");
    // Control characters print as spaces, so the caret stays under its character.
    const std::string tabbed = "x\t<\tz";
    EXPECT_EQ(FormatParseError(tabbed, ParseSet(tabbed)),
              "column 5: unknown name 'z': expected x, y, pi, e or a function\n"
              "  x < z\n"
              "      ^\n");
    // The accented letter takes two bytes but one column, and the echo must keep both bytes
    // intact.
    const std::string accented = "\xc3\xa9 < 1";
    EXPECT_EQ(FormatParseError(accented, ParseSet(accented)),
              "column 1: expected a number, a name, an operator or a bracket, found the character '\xc3\xa9'\n"
              "  \xc3\xa9 < 1\n"
              "  ^\n");
}

TEST(FormatParseError, ShowsAWindowOfALongFormula) {
    std::string formula;
    for (int i = 0; i < 50; ++i) formula += "x + ";
    formula += "z";
    for (int i = 0; i < 50; ++i) formula += " + y";
    formula += " < 1";
    const ParseResult r = ParseSet(formula);
    // Fifty copies of "x + " fill 200 characters, putting z at index 200. The window arithmetic
    // below relies on this, so the test stops here if it doesn't hold.
    ASSERT_EQ(r.column, 201);
    const std::string text = FormatParseError(formula, r);
    // The window is 72 characters long and starts 36 before the fault. Text is cut off at both
    // ends, hence the dots on either side; the caret's indent adds the 3 leading dots to those 36
    // characters, after the usual two spaces.
    const std::string window = formula.substr(200 - 36, 72);
    EXPECT_EQ(text, "column 201: unknown name 'z': expected x, y, pi, e or a function\n  ..." + window + "...\n  " +
                        std::string(3 + 36, ' ') + "^\n");
}

}  // namespace
