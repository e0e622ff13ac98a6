#pragma once
// A table of measurements read from CSV: a header row of column names, then one row of
// numbers per measurement. Each cell is enclosed as a decimal literal of the set language
// is (0.1 is the pair of doubles around one tenth, never a double), so that a row means
// what it says.
//
// The format: fields separated by commas, RFC 4180 quoting ("a ""b""" is a field; a quoted
// field may hold commas and line breaks), lines ending in LF or CRLF. Blank lines and lines
// whose first character is '#' are skipped. Spaces and tabs around a field are not part of
// it. A column name is an identifier: a letter or '_', then letters, digits or '_'. A number
// is an optional sign, digits with an optional point, and an optional exponent (1, -0.25,
// 2.5e-3, .5); nothing else, so that a misread column is an error, not a value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rinterval/rinterval.h"

class DataTable {
public:
    const std::vector<std::string>& Columns() const { return columns_; }
    std::size_t Rows() const { return columns_.empty() ? 0 : cells_.size() / columns_.size(); }
    // The enclosure of the cell of row `row` (0-based, in file order) and column `column`.
    const rinterval& At(std::size_t row, std::size_t column) const { return cells_[row * columns_.size() + column]; }
    // Row `row`'s cells, in column order.
    const rinterval* Row(std::size_t row) const { return cells_.data() + row * columns_.size(); }
    // The line of the file (1-based) that holds the header, for messages about a column.
    long HeaderLine() const { return headerLine_; }

private:
    friend class TableReader;
    std::vector<std::string> columns_;
    std::vector<rinterval> cells_;  // row after row
    long headerLine_ = 1;
};

// Why a table was refused: a message that names the file, the line (1-based, counted in
// the file's own lines), the column and the offending text, and the exit status a program
// gives for it: 2 for a table that is not right (bad usage), 1 for a file that cannot be read.
struct TableError {
    std::string message;
    int status = 2;
};

// The table in `text`, read from the file called `name` (used in messages only). A header
// with a bad or duplicate name, a row with the wrong number of fields, a cell that is not
// a finite number, an unterminated quote, or no row at all is an error.
std::optional<DataTable> ParseDataTable(std::string_view text, std::string_view name, TableError& error);

// The table in the file at `path`: ParseDataTable of its whole text. A file that cannot be
// opened or read is an error with status 1. Memory: the file's size while it is parsed,
// then 16 bytes a cell.
std::optional<DataTable> ReadDataTable(const std::string& path, TableError& error);

// The enclosure of a number written as a table cell (see above), or none.
std::optional<rinterval> ParseDataNumber(std::string_view text);
