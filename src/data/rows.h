#pragma once
// A formula over the rows of a table: the set of the points that satisfy it for at least
// rows - q of the rows (at most q outliers). The formula is compiled once, its symbols the
// two unknowns, then the table's columns (column k is variable 2 + k), and each row is a
// set node that puts its cells after the unknowns in the box it evaluates; the rows'
// nodes go under RelaxedAndNode(rows, q).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/table.h"
#include "paving/paving.h"

struct DataRows {
    PaveTarget formula;  // in the unknowns, then the columns: a program, or nodes (quantifiers)
    DataTable table;
    int outliers = 0;  // q, 0 <= q < rows
    std::uint64_t id = 0;  // CompileRows gives each table its own, never 0 and never again
    int Rows() const { return static_cast<int>(table.Rows()); }
};

// Why a name cannot be an unknown or a column: "a function", "a constant" (pi, e), "a
// word of the language" (and, or, not, in, exists, forall), or empty when it can.
std::string ReservedName(std::string_view name);

// The formula over the rows of `table` (read from the file `file`, named in messages), in
// the unknowns `horizontal` and `vertical`. None, with `error` saying why in lines that
// each end in a newline: a column named as an unknown, a function, a constant or a word
// of the language (the file, the header's line and the column), q not below the rows, or
// the formula's parse error.
std::optional<DataRows> CompileRows(std::string_view formula, const std::string& horizontal,
                                    const std::string& vertical, DataTable table, std::string_view file,
                                    int outliers, std::string& error);

// Row `row`'s set: the formula with that row's cells in place of the columns. Its
// separator contracts the unknowns, the cells held as they are.
std::unique_ptr<SetNode> RowNode(std::shared_ptr<const DataRows> rows, std::size_t row);

// The set to pave: RelaxedAndNode over every row's node, q the table's outliers.
PaveTarget RowsTarget(std::shared_ptr<const DataRows> rows);

// How many rows are proven true on a box (every point of it satisfies them), how many are
// possibly true (not proven false: some point of it may satisfy them), and the indices
// (0-based, in table order) of those proven false.
struct RowCounts {
    int provenTrue = 0, possible = 0;
    std::vector<int> failing;
};

// The counts of boxes, row by row, with nodes of its own (one counter per thread).
class RowCounter {
public:
    explicit RowCounter(std::shared_ptr<const DataRows> rows);
    RowCounts Count(const PaveBox& X);

private:
    std::vector<std::unique_ptr<SetNode>> rows_;
};
