// The operator table against what reads it and what lists it: the parser, sharing, the
// symbols, and the lists of functions in the manual pages, docs/sets.md and the fuzz
// dictionary.
#include "set/operators.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> TableFunctions() {
    std::set<std::string> names;
    for (const Operator& e : ops::kTable)
        if (e.function) names.insert(std::string(e.name));
    return names;
}

std::string Read(const std::string& path) {
    std::ifstream in(std::string(SIVIA_SOURCE_DIR) + "/" + path);
    EXPECT_TRUE(in) << path;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in `text` that match `pattern`'s first group.
std::set<std::string> Names(const std::string& text, const std::string& pattern) {
    std::set<std::string> names;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(OperatorTable, EveryFunctionParsesWithItsArityAndNoOther) {
    for (const Operator& e : ops::kTable) {
        if (!e.function) continue;
        const std::string name(e.name);
        const std::string args = e.arity == 1 ? "(x)" : "(x, y)";
        const std::string wrong = e.arity == 1 ? "(x, y)" : "(x)";
        EXPECT_TRUE(ParseSet(name + args + " <= 1").ok) << name;
        const ParseResult bad = ParseSet(name + wrong + " <= 1");
        EXPECT_FALSE(bad.ok) << name;
        EXPECT_NE(bad.error.find("to '" + name + "'"), std::string::npos) << bad.error;
        EXPECT_EQ(FunctionNamed(name), &e);
        EXPECT_EQ(OperatorOf(e.syntax), &e);
    }
    EXPECT_EQ(FunctionList(), "sqr, sqrt, exp, log, sin, cos, tan, atan, abs, min or max");
}

// The lists users read name exactly the functions of the table.
TEST(OperatorTable, ManualPagesDocsAndFuzzDictionaryListTheFunctions) {
    const std::set<std::string> table = TableFunctions();
    for (const char* page : {"packaging/man/sivia.1.scd", "packaging/man/sivia-render.1.scd"}) {
        const std::string text = Read(page);
        const std::size_t at = text.find("\nFunctions\n");
        ASSERT_NE(at, std::string::npos) << page;
        const std::string list = text.substr(at + 11, text.find("\n\n", at + 1) - at - 11);
        std::set<std::string> bold;  // the names are set in bold: *sqr sqrt ...*, *min*(_a_, _b_)
        for (const std::string& span : Names(list, "\\*([^*]+)\\*"))
            for (const std::string& name : Names(span, "([a-z]+)")) bold.insert(name);
        EXPECT_EQ(bold, table) << page << ":\n" << list;
    }
    const std::string docs = Read("docs/sets.md");
    const std::size_t row = docs.find("| functions |");
    ASSERT_NE(row, std::string::npos);
    const std::string line = docs.substr(row, docs.find('\n', row) - row);
    std::set<std::string> listed;
    for (const std::string& quoted : Names(line, "`([a-z ]+)`"))
        for (const std::string& name : Names(quoted, "([a-z]+)")) listed.insert(name);
    EXPECT_EQ(listed, table) << line;
    EXPECT_EQ(Names(Read("fuzz/set_fuzz.dict"), "\"([a-z]+)\\(\""), table);
}

// Sharing keys: commuting operations are shared whichever way written, the others never,
// and an instruction's n and c are part of its key.
TEST(OperatorTable, SharingFollowsTheTable) {
    const auto count = [](const char* formula) {
        const ParseResult r = ParseSet(formula);
        EXPECT_TRUE(r.ok) << formula << ": " << r.error;
        return r.program.Code().size();
    };
    for (const Operator& e : ops::kTable) {
        if (e.arity != 2 || e.op == Op::PowNearInt) continue;
        const std::string token(e.name);
        std::string ab, ba;
        if (e.function) {
            ab = token + "(x, y)";
            ba = token + "(y, x)";
        } else if (e.op == Op::And || e.op == Op::Or) {
            ab = "(x < 1 " + token + " y < 1)";
            ba = "(y < 1 " + token + " x < 1)";
        } else {
            ab = "(x " + token + " y)";
            ba = "(y " + token + " x)";
        }
        const bool set = WritesTruth(e.op);
        const std::string both = set ? ab + " and " + ba : ab + " + " + ba + " <= 1";
        const std::string one = set ? ab + " and " + ab : ab + " + " + ab + " <= 1";
        EXPECT_EQ(count(both.c_str()) == count(one.c_str()), e.commutes) << both;
    }
    EXPECT_GT(count("x^3 - x^5 <= 0"), count("x^3 - x^3 <= 0"));
    EXPECT_GT(count("x + 0.1 + (x + 0.2) <= 0"), count("x + 0.1 + (x + 0.1) <= 0"));
}

// Names are symbols of the table the parser is given; a program reads its variables by
// index, from a box of any dimension.
TEST(Symbols, RenamedUnknownsAndMoreVariables) {
    const SymbolTable ab("a", "b");
    ParseResult r = ParseSet("a^2 + b <= 1", ab);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.program.Classify(0, 0.5, 0, 0.5), tb_true);
    EXPECT_EQ(r.program.Classify(2, 3, 0, 1), tb_false);
    const ParseResult x = ParseSet("x <= 1", ab);
    EXPECT_FALSE(x.ok);
    EXPECT_EQ(x.error, "unknown name 'x': expected a, b, pi, e or a function");

    SymbolTable three;
    EXPECT_EQ(three.Add("t", SymbolKind::Bound), 2);
    EXPECT_EQ(three.Find("t"), 2);
    EXPECT_EQ(three.Find("y"), 1);
    ParseResult p = ParseSet("x + t*y <= 1 and sqrt(t) < 2", three);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.program.Variables(), 3);
    const rinterval inside[3] = {{0, 0.25}, {0, 0.5}, {0, 1}};
    const rinterval across[3] = {{0, 0.25}, {0, 0.5}, {1, 3}};
    const rinterval outside[3] = {{0.5, 1}, {1, 2}, {1, 2}};
    const rinterval empty[3] = {{0, 0.25}, {0, 0.5}, Empty()};
    EXPECT_EQ(p.program.Classify(inside), tb_true);
    EXPECT_EQ(p.program.Classify(across), tb_maybe);
    EXPECT_EQ(p.program.Classify(outside), tb_false);
    EXPECT_EQ(p.program.Classify(empty), tb_false);
    three.Pop();
    EXPECT_EQ(three.Find("t"), -1);
    EXPECT_EQ(ParseSet("x + y <= 1").program.Variables(), 2);
}

// A quick program over more than the two unknowns: the quick passes' answers are kept and
// the full registers filled on demand from the whole box.
TEST(Symbols, QuickProgramsRefreshFromTheWholeBox) {
    SymbolTable three;
    three.Add("t", SymbolKind::Column);
    ParseResult p = ParseSet("x*t + y <= 1", three);
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.program.HasQuickPasses());
    const rinterval box[3] = {{0, 1}, {0, 0.5}, {0.25, 0.25}};
    EXPECT_EQ(p.program.Classify(box), tb_true);
    const auto v = p.program.Values();
    bool sawT = false;
    for (const Instruction& i : p.program.Code())
        if (i.op == Op::Var && i.n == 2) {
            sawT = true;
            EXPECT_EQ(v[static_cast<std::size_t>(i.dst)].lo, 0.25);
        }
    EXPECT_TRUE(sawT);
}

}  // namespace
