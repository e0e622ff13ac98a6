// The rows of a table as a set: the q-relaxed intersection of the formula over the rows
// against the same sets typed as one formula, and the separator against bisection.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/rows.h"

namespace {

// A decay y = a*exp(-b*t) measured within 0.1 at eight times, the rows at t = 3 and t = 6
// wild, and the same without them; a line y = a + b*t at four times.
constexpr const char* kDecay = "t,lo,hi\n0,1.9,2.1\n1,1.31,1.51\n2,0.89,1.09\n3,1.2,1.4\n4,0.4,0.6\n5,0.22,0.42\n"
                               "6,-0.35,-0.15\n7,0.07,0.27\n";
constexpr const char* kDecayTame = "t,lo,hi\n0,1.9,2.1\n1,1.31,1.51\n2,0.89,1.09\n4,0.4,0.6\n5,0.22,0.42\n7,0.07,0.27\n";
// With a = 2 and b = 0.35 the value at t = 1 is 1.41, within 1.31 to 1.51; at t = 3 it is 0.70,
// far from the wild row's 1.2 to 1.4.
constexpr const char* kDecayFormula = "lo <= a*exp(-b*t) <= hi";
constexpr const char* kLine = "t,y\n0,0.5\n1,1.25\n2,1.5\n3,2.5\n";
constexpr const char* kLineFormula = "y - 0.5 <= a + b*t <= y + 0.5";

// Equality is exact, in bounds and class, so two lists are equal only when both pavings gave the
// same leaves in the same order.
struct OneLeaf {
    PaveBox X;
    tbool t;
    bool operator==(const OneLeaf& o) const {
        return X.xlo == o.X.xlo && X.xhi == o.X.xhi && X.ylo == o.X.ylo && X.yhi == o.X.yhi && t == o.t;
    }
};

struct Collect final : LeafSink {
    std::vector<OneLeaf> leaves;
    void Leaves(std::span<const PavedLeaf> given) override {
        for (const PavedLeaf& l : given) leaves.push_back({l.box, l.t});
    }
};

std::shared_ptr<const DataRows> Rows(const char* table, const char* formula, int q) {
    TableError tableError;
    std::optional<DataTable> t = ParseDataTable(table, "t.csv", tableError);
    EXPECT_TRUE(t) << tableError.message;
    std::string error;
    std::optional<DataRows> rows = CompileRows(formula, "a", "b", std::move(*t), "t.csv", q, error);
    EXPECT_TRUE(rows) << error;
    return std::make_shared<const DataRows>(std::move(*rows));
}

std::vector<OneLeaf> Paved(const PaveTarget& set, const PaveBox& box, double eps, PaveMethod method) {
    Collect sink;
    Pave(set, PaveOptions{box, eps, method, 1}, sink);
    return sink.leaves;
}

// a and b are named in the same order as in Rows, so a box has the same side for each in both
// pavings.
PaveTarget Typed(const std::string& formula) {
    PaveTarget set;
    std::string error;
    EXPECT_TRUE(CompileTarget(formula, SymbolTable("a", "b"), set, error)) << error;
    return set;
}

// Row r of the table written out: the formula with the row's cells in place of the columns.
std::string RowFormula(const DataRows& rows, const std::string& formula, std::size_t r, const std::string& text) {
    // The cells as written: the table's r-th data line.
    std::vector<std::string> lines;
    // Splits at newlines and needs the text to end in one, as the tables here do; otherwise next
    // would be npos and next + 1 would wrap round to 0.
    for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        lines.push_back(text.substr(at, next - at));
    }
    std::vector<std::string> cells;
    const std::string& line = lines[r + 1];
    for (std::size_t at = 0, next;; at = next + 1) {
        next = line.find(',', at);
        cells.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
    }
    std::string out;
    for (std::size_t i = 0; i < formula.size();) {
        bool replaced = false;
        for (std::size_t c = 0; c < rows.table.Columns().size(); ++c) {
            const std::string& name = rows.table.Columns()[c];
            // A name is replaced only as a whole word, or a column t would also be replaced inside
            // a longer name. Row 1 of the decay gives ((1.31) <= a*exp(-b*(1)) <= (1.51)).
            const bool word = formula.compare(i, name.size(), name) == 0 &&
                              (i + name.size() == formula.size() || !std::isalnum(static_cast<unsigned char>(formula[i + name.size()])));
            const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(formula[i - 1]));
            if (word && start) {
                // The brackets keep a cell such as -0.35 one operand whatever stands beside it.
                out += "(" + cells[c] + ")";
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += formula[i++];
    }
    // Bracketed as a whole so that the rows can be joined with "and".
    return "(" + out + ")";
}

// The conjunction of the rows but `skip` (none: -1) as one formula.
std::string Conjunction(const DataRows& rows, const char* formula, const char* text, int skip) {
    std::string s;
    for (int r = 0; r < rows.Rows(); ++r) {
        if (r == skip) continue;
        s += (s.empty() ? "" : " and ") + RowFormula(rows, formula, static_cast<std::size_t>(r), text);
    }
    return s;
}

struct Case {
    const char* name;
    const char* table;
    const char* formula;
    PaveBox box;
    double eps;
};
const Case kCases[] = {
    {"decay", kDecayTame, kDecayFormula, {1.5, 2.5, 0.2, 0.5}, 0.002},
    {"decay_wild", kDecay, kDecayFormula, {0, 4, 0, 1}, 0.004},
    {"line", kLine, kLineFormula, {-2, 3, -1, 2}, 0.01},
};

TEST(DataRows, NoOutlierIsTheConjunctionOfTheRowsTypedAsOneFormula) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto rows = Rows(c.table, c.formula, 0);
        const std::vector<OneLeaf> table = Paved(RowsTarget(rows), c.box, c.eps, PaveMethod::Bisection);
        const std::vector<OneLeaf> typed = Paved(Typed(Conjunction(*rows, c.formula, c.table, -1)), c.box, c.eps,
                                              PaveMethod::Bisection);
        // Row t = 6 asks for a negative value, which no a >= 0 gives, so the wild case has nothing
        // inside; its paving still has outside leaves, hence more than 0. The other cases must
        // pass 200 so that the comparison below is not between two trivial lists.
        EXPECT_GT(table.size(), std::string(c.name) == "decay_wild" ? 0u : 200u);  // wild: empty
        EXPECT_TRUE(table == typed);
    }
}

TEST(DataRows, OneOutlierIsTheOrOfTheConjunctionsLeavingOutOneRow) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto rows = Rows(c.table, c.formula, 1);
        // Where exactly one row fails, the conjunction leaving out that row holds; where none
        // fails, all of them hold. The six rows of the tame decay thus make six conjunctions of
        // five rows, joined by "or".
        std::string any;
        for (int skip = 0; skip < rows->Rows(); ++skip)
            any += (any.empty() ? "(" : " or (") + Conjunction(*rows, c.formula, c.table, skip) + ")";
        const std::vector<OneLeaf> table = Paved(RowsTarget(rows), c.box, c.eps, PaveMethod::Bisection);
        const std::vector<OneLeaf> typed = Paved(Typed(any), c.box, c.eps, PaveMethod::Bisection);
        // The wild case stays empty with one outlier: without row t = 6, row t = 2 still asks for
        // at most 1.09 and row t = 3 for at least 1.2, which a*exp(-b*t) cannot give with a and b
        // >= 0.
        EXPECT_GT(table.size(), std::string(c.name) == "decay_wild" ? 0u : 200u);  // wild: empty
        EXPECT_TRUE(table == typed);
    }
}

double Area(const std::vector<OneLeaf>& leaves, tbool t) {
    double a = 0;
    for (const OneLeaf& l : leaves)
        if (l.t == t) a += (l.X.xhi - l.X.xlo) * (l.X.yhi - l.X.ylo);
    return a;
}

// Each box the separator calls inside (outside) lies in the bisection's inside (outside)
// or undetermined leaves, never in the other class; and it leaves less undetermined.
TEST(DataRows, TheSeparatorIsNeverLessSharpThanBisection) {
    for (const Case& c : kCases) {
        // Two outliers are the first count that gives the decay with both wild rows an inside, for
        // instance at a = 2, b = 0.35.
        for (int q : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " q=" + std::to_string(q));
            const auto rows = Rows(c.table, c.formula, q);
            const std::vector<OneLeaf> bisection = Paved(RowsTarget(rows), c.box, c.eps, PaveMethod::Bisection);
            const std::vector<OneLeaf> separator = Paved(RowsTarget(rows), c.box, c.eps, PaveMethod::Separator);
            EXPECT_LE(Area(separator, tb_maybe), Area(bisection, tb_maybe));
            EXPECT_GE(Area(separator, tb_true), Area(bisection, tb_true));
            for (const OneLeaf& s : separator) {
                if (s.t == tb_maybe) continue;
                for (const OneLeaf& b : bisection) {
                    // Strict comparisons, so boxes that only share an edge do not overlap: an
                    // inside leaf may touch an outside one there.
                    const bool overlap = s.X.xlo < b.X.xhi && b.X.xlo < s.X.xhi && s.X.ylo < b.X.yhi && b.X.ylo < s.X.yhi;
                    const bool opposite = (s.t == tb_true && b.t == tb_false) || (s.t == tb_false && b.t == tb_true);
                    if (overlap && opposite) ADD_FAILURE() << "leaves disagree at " << s.X.xlo << "," << s.X.ylo;
                }
            }
        }
    }
}

// The counts of the leaves CSV: a box inside proves at least rows - q rows, and rows
// proven false on a box stay so on the boxes inside it.
TEST(DataRows, CountsOfRowsOnABox) {
    const auto rows = Rows(kDecay, kDecayFormula, 2);
    RowCounter counter(rows);
    for (const OneLeaf& l : Paved(RowsTarget(rows), {0, 4, 0, 1}, 0.01, PaveMethod::Bisection)) {
        const RowCounts c = counter.Count(l.X);
        // A row is possible until it is proven false, and failing lists the rows proven false, so
        // the two add up to all rows.
        EXPECT_EQ(c.possible, rows->Rows() - static_cast<int>(c.failing.size()));
        if (l.t == tb_true) {
            EXPECT_GE(c.provenTrue, rows->Rows() - 2);
        } else if (l.t == tb_false) {
            // With 8 rows and 2 outliers, outside needs at least 3 rows proven false, which leaves
            // at most 5 possible, below 6.
            EXPECT_LT(c.possible, rows->Rows() - 2);
        }
    }
    const RowCounts whole = counter.Count({1.9, 2.1, 0.3, 0.4});
    const RowCounts part = counter.Count({1.95, 2.0, 0.33, 0.34});
    EXPECT_GE(part.failing.size(), whole.failing.size());
    // Rows are numbered from 0, which here is also their t. Near a = 2, b = 0.35 the value at t =
    // 6 is 0.24, above that row's upper bound of -0.15.
    EXPECT_EQ(counter.Count({1.99, 2.0, 0.349, 0.35}).failing, (std::vector<int>{3, 6}));  // the wild rows
}

TEST(DataRows, BadColumnsAndOutliersAreRefused) {
    struct Bad {
        const char* table;
        int q;
        const char* message;
    } cases[] = {
        {"# c\nt,a\n1,2\n", 0, "t.csv:2: column 2: 'a' is an unknown (--vars a,b)"},
        {"exp,y\n1,2\n", 0, "t.csv:1: column 1: 'exp' is a function"},
        {"t,pi\n1,2\n", 0, "'pi' is a constant"},
        {"t,or\n1,2\n", 0, "'or' is a word of the language"},
        {"t,y\n1,2\n2,3\n", 2, "--outliers 2 with 2 rows in t.csv: expected fewer outliers than rows (0 to 1)"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.table);
        TableError tableError;
        std::optional<DataTable> t = ParseDataTable(b.table, "t.csv", tableError);
        // The table must read without error, so that the refusal below can only come from
        // CompileRows.
        ASSERT_TRUE(t);
        std::string error;
        // The formula uses no column, so it is a column's name or the outlier count that is
        // refused. With 2 outliers among 2 rows both could fail and every point would count as
        // inside.
        EXPECT_FALSE(CompileRows("a <= b", "a", "b", std::move(*t), "t.csv", b.q, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

}  // namespace
