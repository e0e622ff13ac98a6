#pragma once
// The options every program takes for what a click paves:
//   --set FORMULA  --box XMIN,XMAX,YMIN,YMAX  --eps E
// parsed here and nowhere else. With none of them given a program paves as it always
// has: the ring over [-3, 3]² at EPSILON.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "set/set.h"
#include "sivia/pave.h"

// The ring the programs pave by default, written in the set language.
inline constexpr const char* kRingFormula = "1 <= x^2 + y^2 + x*y <= 2";

struct SetOptions {
    std::optional<std::string> formula;  // none: the ring, by the ring's own test
    PaveBox box{-3.0, 3.0, -3.0, 3.0};
    double eps = EPSILON;
    bool given = false;  // whether any of the three options was given
};

// The help text for the three options, for a program's --help: lines of two-space
// indented option names with their descriptions aligned at column 21, ending in "\n".
extern const char* const kSetOptionsHelp;

// The set language in brief with examples, for the end of a program's --help.
extern const char* const kSetLanguageHelp;

enum class SetOptionResult { NotOurs, Taken, Error };

// Takes argv[i] if it is --set, --box or --eps, as "--name value" (i then moves past
// the value) or "--name=value". Error: `error` says why, in one line without the
// program's name; a formula is only checked later, by CompileSetPaving. A box needs finite
// XMIN < XMAX and YMIN < YMAX with finite sides; eps must be finite and positive.
// A later option overrides an earlier one.
SetOptionResult TakeSetOption(int argc, char* const* argv, int& i, SetOptions& options, std::string& error);

// The parsers behind the options, each value whole (no spaces, nothing left over).
bool ParseBox(std::string_view text, PaveBox& box);
bool ParseEps(std::string_view text, double& eps);

// What a click paves, from checked options.
class SetPaving {
public:
    // options.box at options.eps, the set by `program`; none: the ring by its own test.
    explicit SetPaving(const SetOptions& options, std::optional<SetProgram> program = std::nullopt)
        : box(options.box), eps(options.eps), program(std::move(program)) {}

    // Paves box at eps, calling sink(X, t) for every leaf in order (see PaveSet).
    template <class Sink>
    void Run(Sink&& sink) {
        if (program)
            PaveSet(box, eps, [this](const PaveBox& X) { return program->Classify(X); }, sink);
        else
            PaveSet(box, eps, RingBoxTest{}, sink);
    }

    PaveBox box;
    double eps;
    std::optional<SetProgram> program;
};

// The paving the options ask for, options.formula compiled. None when the formula does
// not parse, with `error` the parser's message: its column, the formula and a caret
// under the place, on lines that each end in a newline.
std::optional<SetPaving> CompileSetPaving(const SetOptions& options, std::string& error);
