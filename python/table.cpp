#include "table.h"

#include <pybind11/numpy.h>

#include <charconv>
#include <cstddef>
#include <string_view>

namespace py = pybind11;

namespace sivia_python {

namespace {

// The shortest digits that read back as v: a cell the library encloses as the decimal it
// writes, an enclosure that holds v itself too. NaN and infinities come out as words, which
// the library refuses as it refuses them in a file.
void AppendDouble(std::string& csv, double v) {
    char digits[32];
    csv.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

template <class Integer>
void AppendInteger(std::string& csv, Integer v) {
    char digits[24];
    csv.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

// A field as CSV quotes it, so that no text can split or join fields, rows or comments.
void AppendQuoted(std::string& csv, std::string_view text) {
    csv += '"';
    for (char c : text) csv.append(c == '"' ? 2 : 1, c);
    csv += '"';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string Where(std::size_t row, std::size_t column) {
    return "data[" + std::to_string(row) + "][" + std::to_string(column) + "]";
}

// One cell of a row in memory: an int written exactly, a float (or a NumPy float of at most
// 64 bits) as its shortest digits, a str as the decimal it writes. Anything else would be
// rounded to a double on its way (a Fraction, a long double), and the enclosure of that
// double need not hold the number given: refused.
void AppendCell(std::string& csv, const py::handle& cell, std::size_t row, std::size_t column) {
    // Kept for the process's life: a static py::object would be released after the
    // interpreter has gone.
    static const py::object& numpy = *new py::object(py::module_::import("numpy"));
    if (py::isinstance<py::str>(cell)) {
        AppendQuoted(csv, Trimmed(cell.cast<std::string>()));
    } else if (py::isinstance<py::float_>(cell)) {
        AppendDouble(csv, cell.cast<double>());
    } else if (PyLong_Check(cell.ptr()) || py::isinstance(cell, numpy.attr("integer"))) {
        // (As a number: a bool is 0 or 1, as in an array of bools.)
        const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(cell.ptr()));
        if (!number) throw py::error_already_set();
        csv += py::str(number).cast<std::string>();
    } else if (py::isinstance(cell, numpy.attr("floating")) && cell.attr("itemsize").cast<int>() <= 8) {
        AppendDouble(csv, py::float_(py::reinterpret_borrow<py::object>(cell)).cast<double>());
    } else {
        throw py::value_error("sivia: " + Where(row, column) + ": a cell is an int, a float or a decimal in a str, " +
                              "not " + py::repr(cell).cast<std::string>());
    }
}

std::string CountsDiffer(const std::string& what, std::size_t cells, std::size_t names) {
    return "sivia: " + what + " has " + std::to_string(cells) + " cells where columns has " + std::to_string(names) +
           " names";
}

// Rows as a sequence of sequences of cells (lists, tuples, NumPy rows of any dtype).
std::size_t AppendRows(std::string& csv, const py::iterable& rows, std::size_t names) {
    std::size_t k = 0;
    for (const py::handle row : rows) {
        if (py::isinstance<py::str>(row) || py::isinstance<py::bytes>(row) || !PySequence_Check(row.ptr()))
            throw py::value_error("sivia: data[" + std::to_string(k) + "]: a row is a sequence of cells, not " +
                                  py::repr(row).cast<std::string>());
        const py::sequence cells = py::reinterpret_borrow<py::sequence>(row);
        if (cells.size() != names)
            throw py::value_error(CountsDiffer("data[" + std::to_string(k) + "]", cells.size(), names));
        for (std::size_t j = 0; j < names; ++j) {
            if (j) csv += ',';
            AppendCell(csv, cells[j], k, j);
        }
        csv += '\n';
        ++k;
    }
    return k;
}

template <class T>
void AppendArray(std::string& csv, const py::array& a, void (*append)(std::string&, T)) {
    const auto cells = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!cells) throw py::error_already_set();
    const auto view = cells.template unchecked<2>();
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
        for (py::ssize_t j = 0; j < view.shape(1); ++j) {
            if (j) csv += ',';
            append(csv, view(i, j));
        }
        csv += '\n';
    }
}

// A 2-D array: numbers straight from its memory; strings and objects cell by cell.
std::size_t AppendArray(std::string& csv, const py::array& a, std::size_t names) {
    if (a.ndim() != 2)
        throw py::value_error("sivia: data is a 2-D array of rows, not a " + std::to_string(a.ndim()) + "-D one");
    if (static_cast<std::size_t>(a.shape(1)) != names)
        throw py::value_error(CountsDiffer("each row of data", static_cast<std::size_t>(a.shape(1)), names));
    const char kind = a.dtype().kind();
    if (kind == 'f' && a.itemsize() <= 8) {
        AppendArray<double>(csv, a, AppendDouble);
    } else if (kind == 'i' || kind == 'b') {
        AppendArray<long long>(csv, a, AppendInteger<long long>);
    } else if (kind == 'u') {
        AppendArray<unsigned long long>(csv, a, AppendInteger<unsigned long long>);
    } else if (kind == 'U' || kind == 'O') {
        return AppendRows(csv, a.attr("tolist")(), names);
    } else {
        throw py::value_error("sivia: data is an array of " + py::str(a.dtype()).cast<std::string>() +
                              ", which a double cannot hold: give float64, integers or decimals in str");
    }
    return static_cast<std::size_t>(a.shape(0));
}

Table InMemory(const py::object& data, const py::object& columns) {
    if (columns.is_none()) throw py::value_error("sivia: rows in memory need their names, columns=('t', 'lo', ...)");
    if (py::isinstance<py::str>(columns) || !py::isinstance<py::iterable>(columns))
        throw py::value_error("sivia: columns is a sequence of names, as ('t', 'lo', 'hi')");
    Table table;
    std::size_t names = 0;
    for (const py::handle name : columns) {
        if (!py::isinstance<py::str>(name))
            throw py::value_error("sivia: columns: a name is a str, not " + py::repr(name).cast<std::string>());
        if (names++) table.csv += ',';
        AppendQuoted(table.csv, name.cast<std::string>());
    }
    if (names == 0) throw py::value_error("sivia: columns names no column");
    table.csv += '\n';
    if (!py::isinstance<py::iterable>(data))
        throw py::value_error("sivia: data is a CSV file's path, a file object or rows, not " +
                              py::repr(data).cast<std::string>());
    const std::size_t rows = py::isinstance<py::array>(data) ? AppendArray(table.csv, data, names)
                                                             : AppendRows(table.csv, data, names);
    if (rows == 0) throw py::value_error("sivia: data has no rows (a table has one row per measurement)");
    return table;
}

std::string Text(const py::object& contents) {
    if (py::isinstance<py::bytes>(contents)) return contents.cast<std::string>();
    if (py::isinstance<py::str>(contents)) return contents.cast<std::string>();
    throw py::value_error("sivia: data.read() gave neither str nor bytes");
}

}  // namespace

Table TableOf(const py::object& data, const py::object& columns) {
    const bool path =
        py::isinstance<py::str>(data) || py::isinstance<py::bytes>(data) || py::hasattr(data, "__fspath__");
    if (!path && !py::hasattr(data, "read")) return InMemory(data, columns);
    if (!columns.is_none())
        throw py::value_error("sivia: columns names rows in memory; a CSV file names its columns in its header");
    Table table;
    if (path) {
        const py::object os = py::module_::import("os");
        table.name = os.attr("fsdecode")(data).cast<std::string>();
        const py::object file = py::module_::import("builtins").attr("open")(data, "rb");
        try {
            table.csv = Text(file.attr("read")());
        } catch (...) {
            file.attr("close")();
            throw;
        }
        file.attr("close")();
    } else {
        table.csv = Text(data.attr("read")());
        const py::object name = py::getattr(data, "name", py::none());
        table.name = py::isinstance<py::str>(name) ? name.cast<std::string>() : "table";
    }
    return table;
}

std::string TableMessage(const std::string& message, const Table& table) {
    constexpr std::string_view kAt = "sivia: table:", kRows = " in table: expected";
    std::string text = message;
    if (const auto at = text.find(kRows); at != std::string::npos)
        text.replace(at, kRows.size(), " in " + (table.name.empty() ? std::string("data") : table.name) + ": expected");
    if (text.compare(0, kAt.size(), kAt) != 0) return text;
    std::string rest = text.substr(kAt.size());
    if (!table.name.empty()) return "sivia: " + table.name + ":" + rest;
    // Rows in memory: line 1 is the header (columns), line k + 2 the row data[k].
    long line = 0;
    const auto [end, fault] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
    if (fault != std::errc() || end == rest.data() + rest.size() || *end != ':') return text;
    rest.erase(0, static_cast<std::size_t>(end - rest.data()));
    return "sivia: " + (line <= 1 ? std::string("columns") : "data[" + std::to_string(line - 2) + "]") + rest;
}

}  // namespace sivia_python
