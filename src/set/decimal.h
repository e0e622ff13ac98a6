#pragma once
#include <cstdint>
#include <string_view>

// The tightest pair of doubles around a decimal number: lo is the largest double <= the
// number and hi the smallest double >= it, so lo == hi exactly when the decimal is a
// double. Exact, whatever the rounding mode and the C library's strtod.
struct DecimalBounds {
    bool finite;  // false: the number exceeds the largest finite double
    double lo, hi;
};

// The non-negative number digits * 10^exp10, where digits holds '0'-'9' only (no sign,
// no point; may be empty, meaning 0). Any number of digits: past the first 800
// significant ones the number is bracketed by its truncation and the truncation plus
// one in the last kept place, and no double lies strictly between those two (a double
// has at most 767 significant digits). A number below the smallest subnormal gives
// [0, smallest subnormal].
DecimalBounds EncloseDecimal(std::string_view digits, std::int64_t exp10);

// Whether text is one decimal numeral as formulas write them, with an optional sign:
// digits with an optional point and fraction, or a point and digits, then an optional
// exponent (e or E, an optional sign, digits): `-1.5`, `+.25`, `3.`, `1e-3`. No
// hexadecimal, no inf or nan, no spaces.
bool IsDecimalNumeral(std::string_view text);
