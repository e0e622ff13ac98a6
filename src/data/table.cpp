/*
 * Turns comma-separated text into a table holding, for each cell, an interval around the decimal
 * number written there. One cursor and one line counter move through the text record by record.
 * The header has to come first, since its names and their count are what the later rows are
 * checked against and what messages quote. The first fault ends the reading: the caller's error
 * gets the place and the reason, with status 2 for bad content and 1 for a file that cannot be
 * read, and no table is returned.
 */
#include "table.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "set/decimal.h"

// Good for one Read, as the cursor, the line count and failed_ are not reset. It keeps views of
// the text and the name and a reference to the error, so all three must outlive it.
class TableReader {
public:
    TableReader(std::string_view text, std::string_view name, TableError& error)
        : text_(text), name_(name), error_(error) {}

    std::optional<DataTable> Read();

private:
    // The fields of the next record that is not blank or a comment, and the line it starts
    // on; false at the end of the text or on a fault (error_ set then).
    bool NextRecord(std::vector<std::string>& fields, long& line);
    // The result is false in every case, so a caller can report and give up in one return
    // statement.
    bool Fail(long line, const std::string& what) {
        error_.message = std::string(name_) + ":" + std::to_string(line) + ": " + what;
        error_.status = 2;
        failed_ = true;
        return false;
    }
    bool ReadHeader(DataTable& table);
    bool ReadRows(DataTable& table);
    // Whether the line starting at at_ is blank (spaces and tabs only) or a comment.
    bool Skipped() const;

    std::string_view text_;
    std::string_view name_;
    TableError& error_;
    std::size_t at_ = 0;
    // The line at_ stands on, from 1; newlines inside quoted fields count too.
    long line_ = 1;
    // Tells a fault from the end of the text, since NextRecord returns false for both.
    bool failed_ = false;
};

namespace {

bool IsName(std::string_view s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A cell's text as a message shows it: quoted, cut after 40 characters.
std::string Shown(std::string_view s) {
    std::string out = "'";
    // Control characters become spaces, so a quoted cell with a newline in it still gives a
    // one-line message.
    for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    return out + (s.size() > 40 ? "...'" : "'");
}

// Powers of ten that are doubles exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// digits * 10^exp10 enclosed by the two doubles around it. Digits that make an integer
// below 2^53 with a power of ten that is a double: one outward-rounded product or quotient,
// whose bounds are the directed roundings of the exact value, as EncloseDecimal's are.
std::optional<rinterval> Enclose(std::string_view digits, std::int64_t exp10) {
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    // Fifteen digits stay below 10^15, so n converts to a double exactly. "2.50" arrives as digits
    // 250 with exp10 -2 and becomes 250 / 100.
    if (digits.size() <= 15 && exp10 >= -22 && exp10 <= 22) {
        std::uint64_t n = 0;
        for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        const rinterval d = Point(static_cast<double>(n));
        return exp10 >= 0 ? d * Point(kExactTens[exp10]) : d / Point(kExactTens[-exp10]);
    }
    const DecimalBounds b = EncloseDecimal(digits, exp10);
    if (!b.finite) return std::nullopt;
    return rinterval{b.lo, b.hi};
}

}  // namespace

// Collects the digits without the point and counts the exponent down for each decimal: "-1.25e3"
// gives digits 125 and exp10 -2 + 3 = 1, so 125 * 10, then negated. The whole string must be used
// up, which refuses "inf", "0x10" and an empty cell.
std::optional<rinterval> ParseDataNumber(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::string digits;
    std::int64_t exp10 = 0;
    std::size_t i = 0, mantissa = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++mantissa) digits += s[i];
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++mantissa) {
            digits += s[i];
            --exp10;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (mantissa == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
        std::int64_t e = 0;
        const std::size_t first = i;
        // Digits beyond the cap are still consumed, so the end check below holds; e never exceeds
        // 999999.
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
            if (e < 100000) e = e * 10 + (s[i] - '0');  // far past any double either way
        if (i == first) return std::nullopt;
        exp10 += minus ? -e : e;
    }
    if (i != s.size()) return std::nullopt;
    std::optional<rinterval> v = Enclose(digits, exp10);
    if (v && negative) *v = -*v;
    return v;
}

// Reads character by character: quoted means inside the quotes, wasQuoted lasts until the field
// ends and keeps its blanks from being trimmed. The record ` "a ""b""" , 2 ` gives the fields `a
// "b"` and `2`.
bool TableReader::NextRecord(std::vector<std::string>& fields, long& line) {
    while (at_ < text_.size()) {
        line = line_;
        // Asked only where a record starts, so a # on a later line of a quoted field is data.
        if (Skipped()) {
            const std::size_t end = text_.find('\n', at_);
            at_ = end == std::string_view::npos ? text_.size() : end + 1;
            ++line_;
            continue;
        }
        fields.clear();
        std::string field;
        bool quoted = false, wasQuoted = false;
        for (;;) {
            // The last record needs no final newline; after a trailing comma it still gets an
            // empty last field.
            if (at_ == text_.size()) {
                if (quoted) return Fail(line, "a quoted field is not closed");
                fields.push_back(wasQuoted ? field : std::string(Trim(field)));
                return true;
            }
            const char c = text_[at_++];
            if (quoted) {
                if (c == '"' && at_ < text_.size() && text_[at_] == '"') {
                    field += '"';
                    ++at_;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    // Only line_ advances; line stays at the record's start, which is the line
                    // messages name.
                    if (c == '\n') ++line_;
                    field += c;
                }
            } else if (c == '"' && Trim(field).empty() && !wasQuoted) {
                // Only blanks may precede an opening quote, and they are dropped here; a quote
                // after other text is an ordinary character.
                quoted = wasQuoted = true;
                field.clear();
            } else if (c == ',' || c == '\n') {
                fields.push_back(wasQuoted ? field : std::string(Trim(field)));
                field.clear();
                wasQuoted = false;
                if (c == '\n') {
                    ++line_;
                    return true;
                }
            } else if (c == '\r' && (at_ == text_.size() || text_[at_] == '\n')) {
                // the CR of a CRLF
            } else if (wasQuoted) {
                if (c != ' ' && c != '\t') return Fail(line, "text after a closing quote");
            } else {
                field += c;
            }
        }
    }
    return false;
}

// A CR counts as blank too, so an empty CRLF line is skipped. at_ must be inside the text, as
// NextRecord's loop ensures.
bool TableReader::Skipped() const {
    if (text_[at_] == '#') return true;
    for (std::size_t i = at_; i < text_.size() && text_[i] != '\n'; ++i)
        if (text_[i] != ' ' && text_[i] != '\t' && text_[i] != '\r') return false;
    return true;
}

bool TableReader::ReadHeader(DataTable& table) {
    std::vector<std::string> fields;
    long line = 0;
    // Fail runs only when no fault was recorded, so an unclosed quote keeps its own message.
    if (!NextRecord(fields, line))
        return !failed_ && Fail(line_, "no header row (a table needs column names, then one row per measurement)");
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (!IsName(fields[k]))
            return Fail(line, "column " + std::to_string(k + 1) + ": " + Shown(fields[k]) +
                                  " is not a name (a letter or _, then letters, digits or _)");
        for (std::size_t j = 0; j < k; ++j)
            if (fields[j] == fields[k]) return Fail(line, "the column name '" + fields[k] + "' is given twice");
    }
    table.columns_ = fields;
    table.headerLine_ = line;
    return true;
}

bool TableReader::ReadRows(DataTable& table) {
    std::vector<std::string> fields;
    long line = 0;
    while (NextRecord(fields, line)) {
        // A trailing comma counts as one more field: "1,2," has three and is refused under a
        // two-column header.
        if (fields.size() != table.columns_.size())
            return Fail(line, std::to_string(fields.size()) + " fields where the header has " +
                                  std::to_string(table.columns_.size()));
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::optional<rinterval> v = ParseDataNumber(fields[k]);
            if (!v) return Fail(line, "column '" + table.columns_[k] + "': " + Shown(fields[k]) + " is not a finite number");
            // Cells are stored row after row; with the field count checked above, cell k of row r
            // lands at r * columns + k.
            table.cells_.push_back(*v);
        }
    }
    return !failed_ && (!table.cells_.empty() || Fail(line_, "no rows after the header"));
}

std::optional<DataTable> TableReader::Read() {
    DataTable table;
    if (!ReadHeader(table) || !ReadRows(table)) return std::nullopt;
    return table;
}

std::optional<DataTable> ParseDataTable(std::string_view text, std::string_view name, TableError& error) {
    return TableReader(text, name, error).Read();
}

std::optional<DataTable> ReadDataTable(const std::string& path, TableError& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    bool ok = f != nullptr;
    if (f) {
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        // fread returns 0 at the end and on an error alike; ferror tells them apart.
        ok = !std::ferror(f);
        std::fclose(f);
    }
    if (!ok) {
        // With errno at 0, EIO stands in, so the message still names an error.
        error.message = path + ": " + std::strerror(errno ? errno : EIO);
        error.status = 1;
        return std::nullopt;
    }
    return ParseDataTable(text, path, error);
}
