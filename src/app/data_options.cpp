/*
 * Turns --vars, --data and --outliers into a target to pave, and writes a box's row counts as CSV
 * fields. TakeDataOption checks one value at a time and stores it in DataOptions;
 * CompileDataPaving then checks the options against each other and the formula, and compiles the
 * formula with the table's rows or, without a table, in the two unknowns alone. Failures go back
 * to the caller as text in error; nothing here prints or exits.
 */
#include "data_options.h"

#include "command_line.h"

const char* const kDataOptionsHelp =
    "  --vars NAME,NAME   the names of the horizontal and the vertical unknown\n"
    "                     (default x,y)\n"
    "  --data FILE.csv    a table of measurements: a header of column names, then\n"
    "                     one row of numbers each; the set is where the formula\n"
    "                     holds for every row, its columns bound to the row's values\n"
    "  --outliers Q       with --data: where it holds for all rows but at most Q\n"
    "                     (default 0; Q below the number of rows)\n";

namespace {

// The test for empty comes first because start reads s[0].
bool IsIdentifier(std::string_view s) {
    const auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || s.size() > 64 || !start(s[0])) return false;
    for (char c : s)
        if (!start(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

bool ParseVars(std::string_view text, DataOptions& options, std::string& error) {
    const auto comma = text.find(',');
    // Splits at the first comma only: "x,y,z" leaves b as "y,z", which IsIdentifier refuses for
    // its comma.
    const std::string_view a = text.substr(0, comma), b = comma == text.npos ? "" : text.substr(comma + 1);
    const auto bad = [&](const std::string& why) {
        error = "bad --vars '" + Shown(text) + "': " + why;
        return false;
    };
    if (comma == text.npos || !IsIdentifier(a) || !IsIdentifier(b))
        return bad("expected two names NAME,NAME, each a letter or _ then letters, digits or _");
    if (a == b) return bad("the two unknowns need different names");
    for (std::string_view n : {a, b})
        if (const std::string why = ReservedName(n); !why.empty()) return bad("'" + std::string(n) + "' is " + why);
    // Stored only once every check has passed, so a refused value leaves options as it was.
    options.horizontal = a;
    options.vertical = b;
    options.varsGiven = true;
    return true;
}

bool ParseOutliers(std::string_view text, int& q) {
    // Ten digits at most keep v below 10^10, so the loop cannot overflow; the limit below then
    // makes the cast to int exact.
    if (text.empty() || text.size() > 10) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 1000000000) return false;
    q = static_cast<int>(v);
    return true;
}

}  // namespace

bool IsDataOption(std::string_view name) { return name == "--vars" || name == "--data" || name == "--outliers"; }

bool TakeDataOption(std::string_view name, std::string_view value, DataOptions& options, std::string& error) {
    if (name == "--vars") return ParseVars(value, options, error);
    if (name == "--data") {
        if (value.empty()) {
            error = "option '--data' needs a file name";
            return false;
        }
        options.file = std::string(value);
        return true;
    }
    // Any other name is read as --outliers, so callers must ask IsDataOption first.
    int q = 0;
    if (!ParseOutliers(value, q)) {
        error = "bad outliers '" + Shown(value) + "': expected a whole number from 0 to 1000000000";
        return false;
    }
    options.outliers = q;
    return true;
}

std::string DataOptionsFault(const std::optional<std::string>& formula, const DataOptions& options) {
    // Asks whether the option was given, not its value: --outliers 0 without a table is refused
    // too.
    if (options.outliers && !options.file) return "--outliers needs a table (--data FILE.csv)\n";
    if (!formula)
        return std::string(options.file ? "--data" : "--vars") + " needs a formula (--set) in the unknowns" +
               (options.file ? " and the table's columns" : "") + "\n";
    return "";
}

std::optional<DataPaving> CompileDataPaving(const std::optional<std::string>& formula, const DataOptions& options,
                                            std::string& error, int& status) {
    // Stands for every failure but that of reading the table, which brings its own status.
    status = 2;
    if (error = DataOptionsFault(formula, options); !error.empty()) return std::nullopt;
    if (!options.file) {
        PaveTarget set;
        if (!CompileTarget(*formula, SymbolTable(options.horizontal, options.vertical), set, error))
            return std::nullopt;
        return DataPaving{std::move(set), nullptr};
    }
    TableError tableError;
    std::optional<DataTable> table = ReadDataTable(*options.file, tableError);
    if (!table) {
        error = tableError.message + "\n";
        status = tableError.status;
        return std::nullopt;
    }
    std::optional<DataRows> rows = CompileRows(*formula, options.horizontal, options.vertical, std::move(*table),
                                               *options.file, options.outliers.value_or(0), error);
    if (!rows) return std::nullopt;
    // One constant set of rows serves both the target and the caller; rows is moved from and must
    // not be used afterwards.
    auto shared = std::make_shared<const DataRows>(std::move(*rows));
    return DataPaving{RowsTarget(shared), shared};
}

std::string RowCountsText(RowCounter& rows, const PaveBox& X, tbool t) {
    if (t == tb_false) return kOutsideRowCounts;
    RowCounts c = rows.Count(X);
    // Count numbers rows from 0, the text from 1; c is a local copy, free to change.
    for (int& row : c.failing) ++row;  // the rows' numbers
    return RowCountsText(c.provenTrue, c.possible, c.failing);
}

// Starts with a comma to follow earlier fields, and puts spaces between rows to keep them in one
// field: 3, 5 and rows 1 and 4 give ",3,5,1 4".
std::string RowCountsText(int provenTrue, int possible, std::span<const int> falseRows) {
    std::string text = "," + std::to_string(provenTrue) + "," + std::to_string(possible) + ",";
    for (std::size_t k = 0; k < falseRows.size(); ++k) text += (k ? " " : "") + std::to_string(falseRows[k]);
    return text;
}
