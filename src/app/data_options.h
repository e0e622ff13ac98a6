#pragma once
// The options for sets from measured data, taken with the others of set_options.h:
//   --vars NAME,NAME   the unknowns' names, horizontal then vertical (default x,y)
//   --data FILE.csv    a table whose columns the formula uses, one row at a time
//   --outliers Q       at most Q rows may fail at a point of the set (default 0)
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/rows.h"

struct DataOptions {
    std::string horizontal = "x", vertical = "y";
    std::optional<std::string> file;  // --data
    std::optional<int> outliers;      // --outliers
    bool varsGiven = false;
};

// Whether `name` (an option's name, without its value) is one of the three.
bool IsDataOption(std::string_view name);

// Takes the value of a data option. False, with `error` in one line: --vars not two
// different identifiers that are neither functions nor pi or e; --outliers not a whole
// number from 0 to 1000000000; --data an empty file name.
bool TakeDataOption(std::string_view name, std::string_view value, DataOptions& options, std::string& error);

// Whether `options` ask for anything of this file: a table, outliers or other names.
inline bool DataGiven(const DataOptions& options) {
    return options.file || options.outliers || options.varsGiven;
}

// The formula over the table of --data (or, without a table, in the unknowns of
// --vars), read and checked. None with `error` (lines that each end in a newline) and
// `status`: 1 for a file that cannot be read, 2 for bad usage (a bad table, a column
// named as an unknown, a function, a constant or a word of the language, Q not below the
// rows, --outliers without --data, a formula that does not parse).
// What the options cannot mean together, whatever the table says (--outliers without
// --data, a table or names without a formula), in lines that each end in a newline;
// empty when they can. A fault of bad usage.
std::string DataOptionsFault(const std::optional<std::string>& formula, const DataOptions& options);

struct DataPaving {
    PaveTarget set;                        // the formula, or the q-relaxed rows (rows.h)
    std::shared_ptr<const DataRows> rows;  // with a table
};
std::optional<DataPaving> CompileDataPaving(const std::optional<std::string>& formula, const DataOptions& options,
                                            std::string& error, int& status);

// The help lines of the three options, as kSetOptionsHelp's.
extern const char* const kDataOptionsHelp;
// The worked example, for the end of a --help.
extern const char* const kDataExampleHelp;

// The columns the leaves CSV carries after its five with --data, each after a comma: of
// an inside or undetermined leaf X, how many rows are proven true on X, how many are not
// proven false, and the numbers (1-based, in table order) of those proven false,
// separated by spaces; empty fields for an outside leaf (kOutsideRowCounts).
inline constexpr const char* kRowCountsHeader = "rows_true,rows_possible,rows_false";
inline constexpr const char* kOutsideRowCounts = ",,,";
std::string RowCountsText(RowCounter& rows, const PaveBox& X, tbool t);
// The same of an inside or undetermined leaf from counts made already, the rows proven
// false by their 1-based numbers.
std::string RowCountsText(int provenTrue, int possible, std::span<const int> falseRows);
