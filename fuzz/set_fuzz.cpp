// Arbitrary bytes as a formula. The parser never crashes; a rejected formula gets a
// column inside the text (or just past it) and a rendering; an accepted one classifies a
// few boxes consistently: no point of a box called inside is called outside, and the
// other way round; no half of such a box says the opposite; `not (...)` flips every
// answer; and the answer is the one the full evaluation leaves in its registers (a quick
// pass may have given it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "set/set.h"

namespace {

struct Box {
    double xlo, xhi, ylo, yhi;
};

constexpr Box kBoxes[] = {
    {-3, 3, -3, 3},      {0, 1, 0, 1},       {-1, 0, -0.5, 0.5},   {1e-8, 2e-8, -1e-8, 0},
    {-1e6, 1e6, -1, 1e6}, {0.5, 0.5, 2, 2},  {-2, -1, 1, 3},       {-0.25, 0.125, -1.5, -1.5},
};

[[noreturn]] void Fail(std::string_view text, const char* property, const Box& b, double x = 0, double y = 0) {
    std::fprintf(stderr, "set_fuzz: %s\n  formula: %.*s\n  box [%a, %a] x [%a, %a], point (%a, %a)\n", property,
                 static_cast<int>(text.size()), text.data(), b.xlo, b.xhi, b.ylo, b.yhi, x, y);
    std::abort();
}

bool Contradicts(tbool whole, tbool part) {
    return (whole == tb_true && part == tb_false) || (whole == tb_false && part == tb_true);
}

tbool Flip(tbool t) { return t == tb_true ? tb_false : t == tb_false ? tb_true : tb_maybe; }

double At(double lo, double hi, int k) {  // k/4 of the way from lo to hi, inside [lo, hi]
    const double v = lo + (hi - lo) * (k * 0.25);
    return v < lo ? lo : v > hi ? hi : v;
}

void CheckRejected(std::string_view text, const ParseResult& r) {
    int chars = 0;
    for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const Box none{0, 0, 0, 0};
    if (r.error.empty()) Fail(text, "a rejected formula has no message", none);
    if (r.column < 1 || r.column > chars + 1) Fail(text, "the column lies outside the formula", none);
    if (FormatParseError(text, r).find('^') == std::string::npos) Fail(text, "the rendering has no caret", none);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseResult r = ParseSet(text);
    if (!r.ok) {
        CheckRejected(text, r);
        return 0;
    }
    ParseResult negated = ParseSet("not (" + std::string(text) + ")");  // fails only by nesting too deep
    SetProgram& set = r.program;
    for (const Box& b : kBoxes) {
        const tbool whole = set.Classify(b.xlo, b.xhi, b.ylo, b.yhi);
        if (!(set.Truths()[static_cast<std::size_t>(set.Result())] == whole))
            Fail(text, "the answer is not the full evaluation's", b);
        if (negated.ok && !(negated.program.Classify(b.xlo, b.xhi, b.ylo, b.yhi) == Flip(whole)))
            Fail(text, "not (...) does not flip the box's answer", b);
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                const double x = At(b.xlo, b.xhi, i), y = At(b.ylo, b.yhi, j);
                if (Contradicts(whole, set.ClassifyPoint(x, y))) Fail(text, "a point contradicts its box", b, x, y);
            }
        const bool alongX = b.xhi - b.xlo >= b.yhi - b.ylo;
        const double m = alongX ? (b.xlo + b.xhi) * 0.5 : (b.ylo + b.yhi) * 0.5;
        const Box lower = alongX ? Box{b.xlo, m, b.ylo, b.yhi} : Box{b.xlo, b.xhi, b.ylo, m};
        const Box upper = alongX ? Box{m, b.xhi, b.ylo, b.yhi} : Box{b.xlo, b.xhi, m, b.yhi};
        for (const Box& half : {lower, upper})
            if (Contradicts(whole, set.Classify(half.xlo, half.xhi, half.ylo, half.yhi)))
                Fail(text, "a half contradicts its box", half);
    }
    return 0;
}
