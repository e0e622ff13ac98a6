#pragma once
// The table of measurements a sivia.pave() call names, as the CSV text Set::from_table
// reads, and the library's messages about it said in the caller's terms.
#include <pybind11/pybind11.h>

#include <string>

namespace sivia_python {

struct Table {
    std::string csv;
    // How messages name it: a file's name; for rows in memory, empty (the header is
    // `columns`, the rows `data[k]`).
    std::string name;
};

// The table `data` gives: a path (str or os.PathLike) to a CSV file, a file object opened on
// one (its .read()), or rows in memory, a 2-D NumPy array or a sequence of rows, with
// `columns` their names. Raises ValueError for what is not a table, OSError for a file that
// cannot be read.
Table TableOf(const pybind11::object& data, const pybind11::object& columns);

// A message of Set::from_table ("sivia: table:LINE: ..." and "... rows in table: expected ...") with
// the table named as `table` names it: the file's name, or `columns` and `data[k]`.
std::string TableMessage(const std::string& message, const Table& table);

}  // namespace sivia_python
