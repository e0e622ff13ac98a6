// Tables of measurements: what a file means, and every way one is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "data/table.h"
#include "set/decimal.h"

namespace {

// Checks how comma-separated text turns into columns of intervals, and which status and message
// come back when it does not. Tests of well-formed tables go through one helper, which records a
// failure and returns an empty table so that the caller can go on; refusals call the parser
// directly and read the error it fills in. Single numbers are held against EncloseDecimal, so a
// cell has to match both bounds exactly. The last test goes through real files, where status 1
// means unreadable and 2 means read but refused.
DataTable Parsed(std::string_view text) {
    TableError error;
    std::optional<DataTable> table = ParseDataTable(text, "t.csv", error);
    EXPECT_TRUE(table) << error.message;
    return table ? *table : DataTable{};
}

// Compares the bounds with no tolerance, so a cell one rounding step too wide fails.
bool Same(const rinterval& a, const rinterval& b) { return a.lo == b.lo && a.hi == b.hi; }

TEST(DataTable, ReadsHeaderAndRowsInFileOrder) {
    // Comment lines, the empty line and the line of two spaces add no row, which leaves three. The
    // text also has one CRLF ending, a quoted number and a last row with no line break.
    const DataTable t = Parsed("# decay, measured\nt,lo,hi\n\n0, 1.5, 2.5\r\n  \n1,-0.25,3e-1\n# end\n2,\"4\",5");
    ASSERT_EQ(t.Columns(), (std::vector<std::string>{"t", "lo", "hi"}));
    ASSERT_EQ(t.Rows(), 3u);
    EXPECT_TRUE(Same(t.At(0, 1), Point(1.5)));
    EXPECT_TRUE(Same(t.At(1, 1), Point(-0.25)));
    EXPECT_TRUE(Same(t.At(2, 1), Point(4)));
    EXPECT_TRUE(Same(t.Row(2)[2], Point(5)));
}

TEST(DataTable, QuotedFieldsFollowRfc4180) {
    const DataTable t = Parsed("\"a\",\"b_2\"\n\"1\" , \"2\"\n");
    ASSERT_EQ(t.Columns().size(), 2u);
    EXPECT_EQ(t.Columns()[1], "b_2");
    EXPECT_TRUE(Same(t.At(0, 1), Point(2)));
    // Quotes keep what they hold: a comma, a doubled quote, spaces.
    TableError error;
    // The literal spells one field, x,"y", so its comma does not split the header and the refused
    // name shows it whole.
    EXPECT_FALSE(ParseDataTable("\"x,\"\"y\"\"\"\n1\n", "t.csv", error));
    EXPECT_NE(error.message.find("'x,\"y\"' is not a name"), std::string::npos) << error.message;
    // Spaces inside quotes belong to the cell and spoil the number, while the unquoted " 1.5" of
    // the first test is read.
    EXPECT_FALSE(ParseDataTable("a\n\" 2 \"\n", "t.csv", error));
    EXPECT_NE(error.message.find("' 2 ' is not a finite number"), std::string::npos) << error.message;
}

// A decimal cell is the pair of doubles around it, as a decimal literal of a formula.
TEST(DataTable, CellsAreEnclosedExactly) {
    // The expected value is digits times 10^exp10: 2.5e-3 becomes 25 with -4, as one digit after
    // the point lowers -3 by one. Zero is written with no digits.
    struct Case {
        const char* text;
        const char* digits;
        int exp10;
        bool negative;
    } cases[] = {
        {"0.1", "1", -1, false},       {"-0.3", "3", -1, true},  {"2.5e-3", "25", -4, false},
        {".5", "5", -1, false},        {"1E22", "1", 22, false}, {"123456789012345678901", "123456789012345678901", 0, false},
        {"7e-400", "7", -400, false},  {"9.007199254740993", "9007199254740993", -15, false},
        {"+1e-22", "1", -22, false},   {"0.000", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<rinterval> v = ParseDataNumber(c.text);
        ASSERT_TRUE(v);
        const DecimalBounds b = EncloseDecimal(c.digits, c.exp10);
        // EncloseDecimal gets no sign, so a negative case negates the bounds and swaps them to
        // keep lo <= hi.
        EXPECT_TRUE(Same(*v, c.negative ? rinterval{-b.hi, -b.lo} : rinterval{b.lo, b.hi}));
    }
    const rinterval tenth = *ParseDataNumber("0.1");
    EXPECT_LT(tenth.lo, tenth.hi);
}

// The quick path (short decimals) against the exact comparison of decimal.h.
TEST(DataTable, QuickPathAgreesWithTheExactEnclosure) {
    std::mt19937_64 random(7);
    for (int k = 0; k < 20000; ++k) {
        // The remainder is taken before the shift, so n stays below 10^15, which a double holds
        // exactly, and the shift of 0 to 39 bits varies its length.
        const std::uint64_t n = random() % 1000000000000000ull >> (random() % 40);
        // Gives -22 to 22; 10^22 is the largest power of ten that a double holds exactly. The cast
        // comes first because an unsigned 3 - 22 would wrap.
        const int exp10 = static_cast<int>(random() % 45) - 22;
        const std::string digits = std::to_string(n);
        const std::string text = digits + "e" + std::to_string(exp10);
        const rinterval v = *ParseDataNumber(text);
        const DecimalBounds b = EncloseDecimal(digits, exp10);
        ASSERT_TRUE(Same(v, rinterval{b.lo, b.hi})) << text;
    }
}

TEST(DataTable, RefusesWhatItCannotReadAsMeant) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "t.csv:1: no header row"},
        {"# only a comment\n\n", "t.csv:3: no header row"},
        {"t,lo\n", "t.csv:2: no rows after the header"},
        {"t,t\n1,2\n", "t.csv:1: the column name 't' is given twice"},
        {"t,2x\n1,2\n", "t.csv:1: column 2: '2x' is not a name"},
        {"t,\n1,2\n", "t.csv:1: column 2: '' is not a name"},
        {"a,b\n1,2\n\n3\n", "t.csv:4: 1 fields where the header has 2"},
        {"a,b\n1,2,3\n", "t.csv:2: 3 fields where the header has 2"},
        {"a,b\n1,abc\n", "t.csv:2: column 'b': 'abc' is not a finite number"},
        {"a,b\n1,0x10\n", "t.csv:2: column 'b': '0x10' is not a finite number"},
        {"a,b\n1,1e999\n", "t.csv:2: column 'b': '1e999' is not a finite number"},
        {"a,b\n1,nan\n", "t.csv:2: column 'b': 'nan' is not a finite number"},
        {"a,b\n1,1.5.2\n", "t.csv:2: column 'b': '1.5.2' is not a finite number"},
        {"a,b\n1,\n", "t.csv:2: column 'b': '' is not a finite number"},
        {"a\n\"1\n", "t.csv:2: a quoted field is not closed"},
        {"a\n\"1\"2\n", "t.csv:2: text after a closing quote"},
        {"a,b\n\"1\n2\",3\n4\n", "t.csv:2: column 'a': '1 2' is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TableError error;
        EXPECT_FALSE(ParseDataTable(c.text, "t.csv", error));
        // Searching backwards from position 0 makes this a test of the beginning only, so the
        // message may go on after the expected text.
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
        EXPECT_EQ(error.status, 2);
    }
}

TEST(DataTable, LinesAreCountedInTheFileEvenInsideQuotes) {
    TableError error;
    EXPECT_FALSE(ParseDataTable("a,b\n\"1\",\"2\n\"\n3,x\n", "t.csv", error));
    EXPECT_EQ(error.message.rfind("t.csv:2: column 'b'", 0), 0u) << error.message;
    EXPECT_FALSE(ParseDataTable("a,b\n1,\"2\"\n3,x\n", "t.csv", error));
    EXPECT_EQ(error.message.rfind("t.csv:3: column 'b': 'x'", 0), 0u) << error.message;
}

TEST(DataTable, AFileThatCannotBeReadIsStatusOne) {
    TableError error;
    EXPECT_FALSE(ReadDataTable("/nonexistent/decay.csv", error));
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.message, "/nonexistent/decay.csv: No such file or directory");
    EXPECT_FALSE(ReadDataTable("/", error));  // a folder: opens, but cannot be read
    EXPECT_EQ(error.status, 1);

    // mkstemp writes the chosen name over the X's, so this must be a writable array.
    char path[] = "/tmp/sivia-table-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::FILE* f = fdopen(fd, "w");
    std::fputs("t,y\n1,2\n", f);
    std::fclose(f);
    std::optional<DataTable> t = ReadDataTable(path, error);
    // Removed before the assertion, which would otherwise leave the file behind when it fails.
    std::remove(path);
    ASSERT_TRUE(t) << error.message;
    EXPECT_EQ(t->Rows(), 1u);
}

}  // namespace
