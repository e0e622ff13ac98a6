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

#include "set/set.h"
#include "sivia/pave.h"
#include "sivia/projection.h"
#include "sivia/separator.h"
#if SIVIA_PAVING_THREADS
#include "sivia/parallel_pave.h"
inline constexpr bool kPavingThreads = true;
#else
inline constexpr bool kPavingThreads = false;
#endif

// The ring the programs pave by default, written in the set language.
inline constexpr const char* kRingFormula = "1 <= x^2 + y^2 + x*y <= 2";

// Bisection: a box is tested whole and split while undetermined. Separator: each box is
// contracted towards the set and its complement, and only what is left is split.
enum class PaveMethod { Bisection, Separator };

struct SetOptions {
    std::optional<std::string> formula;  // none: the ring, by the ring's own test
    PaveBox box{-3.0, 3.0, -3.0, 3.0};
    double eps = EPSILON;
    bool given = false;  // whether any of these options was given
    PaveMethod method = PaveMethod::Bisection;
    int threads = 0;  // paving threads; 0: the machine's cores (one where the build has no threads)
};

// The help text for the three options, for a program's --help: lines of two-space
// indented option names with their descriptions aligned at column 21, ending in "\n".
extern const char* const kSetOptionsHelp;

// The set language in brief with examples, for the end of a program's --help.
extern const char* const kSetLanguageHelp;

enum class SetOptionResult { NotOurs, Taken, Error };

// Takes argv[i] if it is --set, --box, --eps, --method or --threads, as "--name value" (i then moves past
// the value) or "--name=value". Error: `error` says why, in one line without the
// program's name; a formula is only checked later, by CompileSetPaving. A box needs finite
// XMIN < XMAX and YMIN < YMAX with finite sides; eps must be finite and positive.
// A later option overrides an earlier one.
SetOptionResult TakeSetOption(int argc, char* const* argv, int& i, SetOptions& options, std::string& error);

// The parsers behind the options, each value whole (no spaces, nothing left over). The
// numbers of --box and --eps are decimals as formulas write them (IsDecimalNumeral: no
// hexadecimal, inf or nan), each rounded to the nearest double.
bool ParseBox(std::string_view text, PaveBox& box);
bool ParseEps(std::string_view text, double& eps);
bool ParseThreads(std::string_view text, int& threads);  // 1 to 1024

// What a click paves, from checked options.
class SetPaving {
public:
    // options.box at options.eps, the set by `program`; none: the ring by its own test.
    // The separator needs a program.
    explicit SetPaving(const SetOptions& options, std::optional<SetProgram> program = std::nullopt)
        : box(options.box),
          eps(options.eps),
          program(std::move(program)),
          method(options.method),
          threads(options.threads) {
        if (this->program) this->program->SetResolution(eps);  // a quantifier's pieces (set/quantified.h)
    }

    // Paves box at eps, calling sink(X, t) for every leaf in order on the calling thread
    // (see PaveSet and SeparatorStep): the same leaves in the same order for any number
    // of threads.
    template <class Sink>
    void Run(Sink&& sink) {
        if (method == PaveMethod::Separator && program->HasQuantifiers()) {
            RunSteps(ProjectionStep{ProjectionSeparator(*program), eps, {}, {}}, sink);
        } else if (method == PaveMethod::Separator) {
            RunSteps(SeparatorStep{SetSeparator(*program), eps}, sink);
        } else if (threads == 1 || !kPavingThreads) {
            if (program)
                PaveSet(box, eps, [this](const PaveBox& X) { return program->Classify(X); }, sink);
            else
                PaveSet(box, eps, RingBoxTest{}, sink);
        } else if (program) {
            RunSteps(BisectionStep<ProgramTest>{{*program}, eps}, sink);
        } else {
            RunSteps(BisectionStep<RingBoxTest>{{}, eps}, sink);
        }
    }

    PaveBox box;
    double eps;
    std::optional<SetProgram> program;
    PaveMethod method;
    int threads;

private:
    struct ProgramTest {
        SetProgram program;  // each thread's own copy
        tbool operator()(const PaveBox& X) { return program.Classify(X); }
    };
    template <class Step, class Sink>
    void RunSteps(const Step& step, Sink& sink) {
#if SIVIA_PAVING_THREADS
        // By default a paving only a few hundred eps across, a few milliseconds' work,
        // stays on one thread: less than starting the others would cost.
        const double across = std::max(box.xhi - box.xlo, box.yhi - box.ylo) / eps;
        ParallelPave(box, eps, step, sink, ParallelOptions{threads > 0 ? threads : across < 1024 ? 1 : 0});
#else
        Step own = step;
        StepPaver().Run(box, own, sink);
#endif
    }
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
