/*
 * Turns formula text into a compiled program, and renders a failed result as a message with a
 * caret. ParseSet runs the syntax pass and then the compiler, which share one error record;
 * FormatParseError takes the same text again together with the column found there.
 */
#include "set.h"

#include "compile.h"
#include "syntax.h"

ParseResult ParseSet(std::string_view text) {
    static const SymbolTable plane;
    return ParseSet(text, plane);
}

ParseResult ParseSet(std::string_view text, const SymbolTable& symbols) {
    ParseResult r;
    SyntaxTree tree;
    SyntaxError error;
    // The compiler reads the tree the parser filled, so the && must keep this order; whichever
    // stage returns false, its fault is taken from error below.
    if (ParseSyntax(text, symbols, tree, error) && SetCompiler::Compile(tree, r.program, error)) {
        r.ok = true;
        return r;
    }
    r.error = std::move(error.message);
    r.column = error.column;
    return r;
}

std::string FormatParseError(std::string_view text, const ParseResult& result) {
    // The byte where each character starts.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t chars = starts.size();
    starts.push_back(text.size());

    // A long formula is shown as a window of characters around the column.
    constexpr std::size_t kWidth = 72, kHalf = 36;
    std::size_t at = result.column > 0 ? static_cast<std::size_t>(result.column - 1) : 0;
    if (at > chars) at = chars;  // at most just past the end
    std::size_t first = 0, last = chars;
    if (chars > kWidth) {
        // For column 100 of 200 characters, at is 99, the window is characters 63 to 134 and the
        // caret is indented 3 + 36 = 39, past the leading dots.
        first = at > kHalf ? at - kHalf : 0;
        last = first + kWidth < chars ? first + kWidth : chars;
    }
    std::string echo = first > 0 ? "..." : "";
    const std::size_t caret = echo.size() + (at >= first ? at - first : 0);
    for (std::size_t p = starts[first]; p < starts[last]; ++p) {
        const auto c = static_cast<unsigned char>(text[p]);
        echo += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    if (last < chars) echo += "...";
    return "column " + std::to_string(result.column) + ": " + result.error + "\n  " + echo + "\n  " +
           std::string(caret, ' ') + "^\n";
}
