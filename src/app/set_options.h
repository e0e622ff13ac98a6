#pragma once
// The options every program takes for what a click paves:
//   --set FORMULA  --box XMIN,XMAX,YMIN,YMAX  --eps E
// parsed here and nowhere else. With none of them given a program paves as it always
// has: the ring over [-3, 3]² at EPSILON.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data_options.h"
#include "paving/paving.h"
#include "set/set.h"

struct SetOptions {
    std::optional<std::string> formula;  // none: the ring, by the ring's own test
    PaveBox box{-3.0, 3.0, -3.0, 3.0};
    double eps = EPSILON;
    bool given = false;  // whether any of these options was given
    PaveMethod method = PaveMethod::Bisection;
    int threads = 0;  // paving threads; 0: the machine's cores (one where the build has no threads)
    DataOptions data;  // --vars, --data, --outliers (data_options.h)
};

// The help text for the three options, for a program's --help: lines of two-space
// indented option names with their descriptions aligned at column 21, ending in "\n".
extern const char* const kSetOptionsHelp;

// The set language in brief with examples, for the end of a program's --help.
extern const char* const kSetLanguageHelp;

enum class SetOptionResult { NotOurs, Taken, Error };

// Takes argv[i] if it is --set, --box, --eps, --method, --threads, --vars, --data or
// --outliers, as "--name value" (i then moves past
// the value) or "--name=value". Error: `error` says why, in one line without the
// program's name; a formula is only checked later, by CompileSetPaving. A box needs finite
// XMIN < XMAX and YMIN < YMAX with finite sides; eps must be finite and positive.
// A later option overrides an earlier one.
SetOptionResult TakeSetOption(int argc, char* const* argv, int& i, SetOptions& options, std::string& error);

// The option `name` (one of the names above, with its dashes) set to value, as
// TakeSetOption does after finding it; false with `error` as TakeSetOption gives it.
bool SetOption(std::string_view name, std::string_view value, SetOptions& options, std::string& error);

// The parsers behind the options, each value whole (no spaces, nothing left over). The
// numbers of --box and --eps are decimals as formulas write them (IsDecimalNumeral: no
// hexadecimal, inf or nan), each rounded to the nearest double.
bool ParseBox(std::string_view text, PaveBox& box);
bool ParseEps(std::string_view text, double& eps);
bool ParseThreads(std::string_view text, int& threads);  // 1 to 1024

// What a click paves, from checked options: the set and the options of Pave
// (paving/paving.h), the entry point it paves through.
class SetPaving {
public:
    // options.box at options.eps, the set by `program`; none: the ring by its own test
    // (and by kRingFormula for the separator).
    explicit SetPaving(const SetOptions& options, std::optional<SetProgram> program = std::nullopt)
        : SetPaving(options, program ? PaveTarget::Formula(std::move(*program)) : PaveTarget::Ring()) {}
    SetPaving(const SetOptions& options, PaveTarget set)
        : box(options.box), eps(options.eps), method(options.method), threads(options.threads), set(std::move(set)) {}

    PaveOptions Options() const { return {box, eps, method, threads}; }

    // Pave(set, Options(), ...) with sink(X, t) called for every leaf, in order.
    template <class Sink>
    void Run(Sink&& sink) {
        struct Calls final : LeafSink {
            Sink& sink;
            explicit Calls(Sink& s) : sink(s) {}
            void Leaves(std::span<const PavedLeaf> leaves) override {
                for (const PavedLeaf& l : leaves) sink(l.box, l.t);
            }
        } calls(sink);
        Pave(set, Options(), calls);
    }

    PaveBox box;
    double eps;
    PaveMethod method;
    int threads;
    PaveTarget set;
    std::shared_ptr<const DataRows> rows;  // with --data: the table's rows, for their counts
};

// A one-line warning, without the program's name, when eps is not above the spacing of
// the doubles somewhere in the box (where a side one ulp wide is not below eps): the
// paving then splits boxes there until they are one ulp wide, which may take very long.
// Empty when eps is fine.
std::string EpsWarning(const SetOptions& options);

// The paving the options ask for, options.formula compiled. None when the formula does
// not parse, with `error` the parser's message: its column, the formula and a caret
// under the place, on lines that each end in a newline.
std::optional<SetPaving> CompileSetPaving(const SetOptions& options, std::string& error);
// The same, with the exit status a program gives for the error: 2 for bad usage, 1 for a
// table that cannot be read (--data; see CompileDataPaving).
std::optional<SetPaving> CompileSetPaving(const SetOptions& options, std::string& error, int& status);
