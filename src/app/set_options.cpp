/*
 * Turns option text into a SetOptions, and that into a paving ready to run. TakeSetOption splits
 * an argument into name and value, SetOption checks the value and stores it, and CompileSetPaving
 * later compiles the formula, along with the data options if any were given. The parsers for box,
 * eps and threads write their result only once it is valid, so a refused value leaves the earlier
 * setting in place.
 */
#include "set_options.h"

#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "set/decimal.h"

// Examples quoted as the platform's shell reads them: cmd.exe takes single quotes as
// part of the argument (and < > ^ as its own), so Windows shows double quotes; and
// Windows has no manual pages.
#ifdef _WIN32
#define SIVIA_Q "\""
#define SIVIA_LANGUAGE_SEE "the language is below"
#else
// A macro and not a constant, since it has to join the string literals around it at compile time.
#define SIVIA_Q "'"
#define SIVIA_LANGUAGE_SEE "see the manual page"
#endif
#if SIVIA_PAVING_THREADS
#define SIVIA_THREADS_DEFAULT "(default: the machine's cores)"
#else
#define SIVIA_THREADS_DEFAULT "(this build paves on one)"
#endif

const char* const kSetOptionsHelp =
    "  --set FORMULA      the set to pave, in x and y (default: the ring\n"
    "                     " SIVIA_Q "1 <= x^2 + y^2 + x*y <= 2" SIVIA_Q "); " SIVIA_LANGUAGE_SEE "\n"
    "  --box XMIN,XMAX,YMIN,YMAX\n"
    "                     the search box, which fills the client area\n"
    "                     (default -3,3,-3,3)\n"
    "  --eps E            boxes narrower than E are left undetermined\n"
    "                     (default 0.01)\n"
    "  --method bisection|separator\n"
    "                     test each box whole and split it (default), or contract\n"
    "                     it towards the set and its complement first\n"
    "  --threads N        paving threads, 1 to 1024 " SIVIA_THREADS_DEFAULT ";\n"
    "                     the picture and the leaves are the same for any N\n";

const char* const kSetLanguageHelp =
    "\n"
    "A set is a formula in x and y, true at the points of the set:\n"
    "  numbers    2  0.25  1e-3  pi  e  x  y;  + - * / ^, unary -, parentheses\n"
    "  functions  sqr sqrt exp log sin cos tan atan abs, min(a, b), max(a, b)\n"
    "  relations  <= < >= > =, chained as 1 <= f <= 2, and f in [a, b]\n"
    "  sets       not S, S and T, S or T, parentheses;\n"
    "             exists t in [a, b]: S  and  forall t in [a, b]: S\n"
    "A relation is false where one of its sides is undefined (sqrt(-1), log(0)).\n"
    "Examples:\n"
    "  --set " SIVIA_Q "x^2 + y^2 <= 1" SIVIA_Q " --box -1.5,1.5,-1.5,1.5 --eps 0.001\n"
    "  --set " SIVIA_Q "(x^2 + y^2)^2 <= 2*(x^2 - y^2)" SIVIA_Q " --box -2,2,-1,1\n"
    "  --set " SIVIA_Q "0 <= y <= sin(x)" SIVIA_Q " --box 0,6.3,-1.2,1.2\n"
    "  --set " SIVIA_Q "sqrt(x) + y <= 1" SIVIA_Q " --box -1,2,-1,2\n"
    "  --set " SIVIA_Q "exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1" SIVIA_Q " --box -1.5,1.5,-1.5,1.5\n"
    "  --set " SIVIA_Q "forall t in [0.5, 2]: x > 0 and x*y > t" SIVIA_Q " --box 0,4,0,4\n";

// (data_options.h)
const char* const kDataExampleHelp =
    "A decay y = a*exp(-b*t) measured at times t within [lo, hi], two rows wild\n"
    "(decay.csv: the header t,lo,hi, then ten rows such as 0,1.879,2.079):\n"
    "  --vars a,b --data decay.csv --set " SIVIA_Q "lo <= a*exp(-b*t) <= hi" SIVIA_Q "\n"
    "      --box 1.5,2.5,0.2,0.5 --eps 0.001 --outliers 2\n"
    "(empty with --outliers 0).\n";

namespace {

// One finite decimal number, written as formulas write them (IsDecimalNumeral), the
// whole of text, rounded to the nearest double.
bool ParseNumber(std::string_view text, double& v) {
    if (text.size() > 64 || !IsDecimalNumeral(text)) return false;
    // Copied because strtod needs a terminating null, which a string_view need not have.
    const std::string s(text);
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // The end test refuses a numeral read only in part, as 0.5 would be under a locale whose
    // decimal point is a comma. A numeral too large for a double comes back as infinity and is
    // refused too.
    return end == s.c_str() + s.size() && std::isfinite(v);
}

}  // namespace

bool ParseBox(std::string_view text, PaveBox& box) {
    double v[4];
    for (int k = 0; k < 4; ++k) {
        const auto comma = text.find(',');
        // The first three numbers must be followed by a comma and the fourth must not: "0,1,0"
        // fails at k = 2, "0,1,0,1,2" at k = 3.
        if ((comma == std::string_view::npos) != (k == 3)) return false;
        if (!ParseNumber(text.substr(0, comma), v[k])) return false;
        text.remove_prefix(k == 3 ? text.size() : comma + 1);
    }
    if (!(v[0] < v[1] && v[2] < v[3])) return false;
    // Two finite bounds can still be too far apart: -1e308 and 1e308 give a width of 2e308, which
    // overflows to infinity.
    if (!std::isfinite(v[1] - v[0]) || !std::isfinite(v[3] - v[2])) return false;
    box = PaveBox{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseEps(std::string_view text, double& eps) {
    double v;
    // Also refuses a numeral so small that it rounds to zero.
    if (!ParseNumber(text, v) || !(v > 0.0)) return false;
    eps = v;
    return true;
}

bool ParseThreads(std::string_view text, int& threads) {
    // Four characters keep v at 9999 or below, so it cannot overflow. Leading zeros count towards
    // them: 0008 is 8, 00008 is refused.
    if (text.empty() || text.size() > 4) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 1024) return false;
    threads = v;
    return true;
}

namespace {

constexpr std::string_view kOptionNames[] = {"--set", "--box", "--eps", "--method", "--threads",
                                             "--vars", "--data", "--outliers"};

}  // namespace

SetOptionResult TakeSetOption(int argc, char* const* argv, int& i, SetOptions& options, std::string& error) {
    std::string_view arg = argv[i], name = arg, value;
    // Only the first '=' splits, so a formula may hold its own: --set=x=1 gives the name --set and
    // the value x=1.
    const auto eq = arg.find('=');
    if (eq != std::string_view::npos) name = arg.substr(0, eq);
    // Decided before i moves, so an argument that is not ours is left as it was for the caller.
    if (std::find(std::begin(kOptionNames), std::end(kOptionNames), name) == std::end(kOptionNames))
        return SetOptionResult::NotOurs;
    if (eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
        // Taken whatever it looks like, so that a value may start with a minus sign, as in --box
        // -3,3,-3,3.
        value = argv[++i];
    } else {
        error = "option '" + std::string(name) + "' needs a value";
        return SetOptionResult::Error;
    }
    return SetOption(name, value, options, error) ? SetOptionResult::Taken : SetOptionResult::Error;
}

bool SetOption(std::string_view name, std::string_view value, SetOptions& options, std::string& error) {
    if (IsDataOption(name)) {
        if (!TakeDataOption(name, value, options.data, error)) return false;
    } else if (name == "--set") {
        options.formula = value;
    } else if (name == "--box") {
        if (!ParseBox(value, options.box)) {
            error = "bad box '" + Shown(value) +
                    "': expected XMIN,XMAX,YMIN,YMAX, finite decimal numbers with XMIN < XMAX and YMIN < YMAX, "
                    "each side narrower than 1.8e308";
            return false;
        }
    } else if (name == "--method") {
        if (value != "bisection" && value != "separator") {
            error = "bad method '" + Shown(value) + "': expected bisection or separator";
            return false;
        }
        options.method = value == "separator" ? PaveMethod::Separator : PaveMethod::Bisection;
    } else if (name == "--threads") {
        if (!ParseThreads(value, options.threads)) {
            error = "bad thread count '" + Shown(value) + "': expected a whole number from 1 to 1024";
            return false;
        }
    } else if (!ParseEps(value, options.eps)) {
        // The last branch stands for --eps without testing the name, so name must be one of
        // kOptionNames, and an option added there needs its own branch above this one.
        error = "bad eps '" + Shown(value) + "': expected a finite number above 0";
        return false;
    }
    // Reached only with a valid value. One option is enough, even --threads alone, to make main
    // compile a paving instead of leaving the form to its built-in ring.
    options.given = true;
    return true;
}

std::string EpsWarning(const SetOptions& options) {
    // The spacing of the doubles just inside the bound of largest magnitude, on each axis.
    const auto spacing = [](double lo, double hi) {
        const double m = std::max(std::fabs(lo), std::fabs(hi));
        // Measured towards zero, where the box lies. For the default box m is 3 and the spacing
        // about 4.4e-16, far below eps 0.01. For bounds near 1e15 it is 0.125, and the same eps
        // brings the warning.
        return m - std::nextafter(m, 0.0);
    };
    const PaveBox& b = options.box;
    const double sx = spacing(b.xlo, b.xhi), sy = spacing(b.ylo, b.yhi);
    // The coarser axis decides: eps has to exceed the spacing on both for the warning to be left
    // out.
    const double ulp = std::max(sx, sy);
    if (options.eps > ulp) return "";
    // The bound whose spacing is reported, from the axis that gave ulp; x on a tie.
    const double at = sx >= sy ? std::max(std::fabs(b.xlo), std::fabs(b.xhi)) : std::max(std::fabs(b.ylo), std::fabs(b.yhi));
    char text[256];
    std::snprintf(text, sizeof text,
                  "warning: eps %.3g is not above one ulp of the box (%.3g, the doubles' spacing near %.6g): "
                  "the paving stops there only at boxes one ulp wide, and may take very long",
                  options.eps, ulp, at);
    return text;
}

std::optional<SetPaving> CompileSetPaving(const SetOptions& options, std::string& error) {
    int status = 2;
    return CompileSetPaving(options, error, status);
}

std::optional<SetPaving> CompileSetPaving(const SetOptions& options, std::string& error, int& status) {
    // Bad usage unless the data path below says otherwise, so a formula that does not compile
    // returns with 2.
    status = 2;
    // Tested before the missing formula, so that data options without --set reach
    // CompileDataPaving instead of being dropped in favour of the default set.
    if (DataGiven(options.data)) {
        std::optional<DataPaving> data = CompileDataPaving(options.formula, options.data, error, status);
        if (!data) return std::nullopt;
        SetPaving paving(options, std::move(data->set));
        // The table travels with the paving, so its rows remain available after data is gone.
        paving.rows = std::move(data->rows);
        return paving;
    }
    if (!options.formula) return SetPaving(options);
    PaveTarget set;
    if (!CompileTarget(*options.formula, SymbolTable(), set, error)) return std::nullopt;
    return SetPaving(options, std::move(set));
}
