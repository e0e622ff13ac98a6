#pragma once
// Sets written as formulas in the unknowns (x and y unless renamed; symbols.h), compiled
// into a flat program that classifies boxes with outward-rounded interval arithmetic. The
// program reads its variables by index from the box it is given: a box of any dimension,
// component i for symbol i.
//
//   numbers   2  0.25  1e-3  pi  e          (a decimal is enclosed, never rounded)
//   numbers   + - * / ^  unary -  ( )       (^ with an integer exponent is the exact power;
//                                             any other exponent needs a base >= 0; a
//                                             constant exponent that rounding leaves
//                                             within an enclosure holding an integer,
//                                             0.1*10, leaves a negative base undetermined)
//   functions sqr sqrt exp log sin cos tan atan abs min(a, b) max(a, b)
//   sets      a <= b  a < b  a >= b  a > b  a = b  1 <= f <= 2 (chained)  f in [a, b]
//   sets      not S  S and T  S or T  ( S )  (not binds tighter than and, and than or)
//
// A point is in the set when the formula is true there. A relation is false wherever
// one of its sides is undefined (sqrt(-1), log(0), 1/0, tan(pi/2)), so `not` of it is
// true there.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interval/tbool.h"
#include "rinterval/rinterval.h"
#include "symbols.h"

enum class Op : unsigned char {
    // Number instructions: write value register dst from value registers a and b.
    Const,   // c
    Var,     // variable n of the box: component n (0 the horizontal unknown, 1 the vertical)
    Neg, Add, Sub, Mul, Div,
    Sqr,
    PowInt,  // a^n, n an integer other than 0, 1, 2
    Pow,     // a^b for a real exponent: defined for a > 0, and a = 0 when b > 0
    PowNearInt,  // a^b, b a constant known only within an enclosure (not a point) that
                 // holds an integer: at a < 0 the exact exponent may be that integer, so
                 // the power there is a^k for such a k or undefined, and never proven defined
    Sqrt, Exp, Log, Sin, Cos, Tan, Atan, Abs, Min, Max,
    // Relations: write truth register dst from value registers a and b.
    Le, Lt, Eq,
    // Connectives: write truth register dst from truth registers a (and b).
    And, Or, Not,
};

// Whether an instruction writes a truth register (a relation or a connective).
inline bool WritesTruth(Op op) { return op >= Op::Le; }
// Whether an instruction reads truth registers.
inline bool ReadsTruth(Op op) { return op >= Op::And; }

struct Instruction {
    Op op;
    int dst;     // the register written
    int a = -1;  // operands; -1 when unused
    int b = -1;
    int n = 0;   // PowInt's exponent; Var's variable
    rinterval c{0, 0};  // Const's value
};

class SetProgram {
public:
    // Whether the box x × y lies in the set: tb_true when every point of it does (each
    // point defined and the formula true there), tb_false when none does, else tb_maybe.
    // Evaluates into this program's registers: use one program per thread (copies are
    // independent). Empty components give tb_false, and leave the registers as they were.
    tbool Classify(const rinterval& x, const rinterval& y) { return Classify(x, y, {}); }
    tbool Classify(double xlo, double xhi, double ylo, double yhi) { return Classify({xlo, xhi}, {ylo, yhi}); }
    // The same for a box of any dimension, at least Variables(): component i is variable
    // i. (The forms above give the variables after the unknowns no bounds.)
    tbool Classify(std::span<const rinterval> box) { return Classify(box[0], box[1], box); }
    // Any box with members xlo, xhi, ylo, yhi (the paver's).
    template <class Box>
        requires requires(const Box& b) { b.xlo + b.xhi + b.ylo + b.yhi; }
    tbool Classify(const Box& b) {
        return Classify(b.xlo, b.xhi, b.ylo, b.yhi);
    }

    // Classifies the boxes a and b, each as Classify does (the same answers), with one
    // quick evaluation for both: the inner and the outer pass of the two boxes side by
    // side, each operation once over the four. Afterwards the registers are b's, as after
    // Classify(a) and then Classify(b) (the outer pass's, OuterValues(), are left alone).
    void Classify(const rinterval (&a)[2], const rinterval (&b)[2], tbool& ta, tbool& tb);
    template <class Box>
        requires requires(const Box& b) { b.xlo + b.xhi + b.ylo + b.yhi; }
    void Classify(const Box& a, const Box& b, tbool& ta, tbool& tb) {
        const rinterval boxA[2] = {{a.xlo, a.xhi}, {a.ylo, a.yhi}}, boxB[2] = {{b.xlo, b.xhi}, {b.ylo, b.yhi}};
        Classify(boxA, boxB, ta, tb);
    }

    // After a Classify of two boxes decided by its side-by-side pass (every program with
    // quick passes, on boxes that are not empty): lane k's enclosure in value register r,
    // where the pass wrote it, and lane k's truth of Result(); lanes 0 and 1 the inner pass
    // of a and b, 2 and 3 their outer pass. For tests of that pass.
    rinterval SideBySideValue(int r, int lane) const;
    tbool SideBySideResult(int lane) const;

    // Classify without the quick passes: the full evaluation at once, its registers ready
    // for Values(), Defined() and Truths(). For callers that read the registers of every
    // box, where a quick pass would only be run before the full one. Non-empty x and y.
    tbool Evaluate(const rinterval& x, const rinterval& y) { return Full(x, y, {}); }
    tbool Evaluate(std::span<const rinterval> box) { return Full(box[0], box[1], box); }

    // Evaluate by the outer quick pass, for a program with quick passes (HasQuickPasses()):
    // cheaper, each bound a step or so outside the full evaluation's, and as rigorous (every
    // register is defined everywhere in such a program). Its registers are its own: those
    // of Values(), Defined() and Truths() are left as they were.
    tbool EvaluateOuter(const rinterval& x, const rinterval& y);
    tbool EvaluateOuter(std::span<const rinterval> box);
    std::span<const rinterval> OuterValues() const { return quickValues_; }
    std::span<const tbool> OuterTruths() const { return quickTruths_; }

    // The point (x, y) classified on point intervals: tb_maybe where outward rounding
    // cannot decide (a point on the boundary, or closer to it than the rounding errors).
    tbool ClassifyPoint(double x, double y) { return Classify(x, x, y, y); }
    // Whether the point is proven to lie in the set; a point ClassifyPoint leaves
    // undetermined counts as outside.
    bool Contains(double x, double y) { return ClassifyPoint(x, y) == tb_true; }

    // The instructions in evaluation order: each reads only registers written before it.
    // The constants come first, then the loads of the variables; Classify loads the
    // constants once, when the program is made, puts the variables in place, and runs the
    // rest.
    std::span<const Instruction> Code() const { return code_; }
    // The variables a box must have: one past the highest the formula reads (at least the
    // two unknowns).
    int Variables() const { return variables_; }
    int ValueRegisters() const { return static_cast<int>(values_.size()); }
    int TruthRegisters() const { return static_cast<int>(truths_.size()); }
    // After a Classify: each value register's enclosure over the points of the box where
    // it is defined (empty where it is defined nowhere), whether it is defined on all of
    // the box, and each truth register's value. (When a quick pass decided the box, the
    // first of these calls runs the full evaluation.)
    std::span<const rinterval> Values() const { Refresh(); return values_; }
    std::span<const unsigned char> Defined() const { Refresh(); return defined_; }
    std::span<const tbool> Truths() const { Refresh(); return truths_; }
    // The truth register that holds the answer.
    int Result() const { return result_; }
    // Whether Classify tries the quick passes first (formulas of + - * sqr abs min max and
    // relations); the answers are the same either way.
    bool HasQuickPasses() const { return quick_; }

    // A load: the register of a variable the formula reads, and the variable's index.
    struct Load {
        int reg, var;
    };

private:
    friend class SetCompiler;
    std::vector<Instruction> code_;
    // The registers of the full evaluation, filled on demand after a quick pass.
    mutable std::vector<rinterval> values_;
    mutable std::vector<unsigned char> defined_;  // 1: defined on all of the box
    mutable std::vector<tbool> truths_;
    int result_ = 0;
    int firstRun_ = 0;       // the first instruction that is neither a constant nor a load
    int variables_ = SymbolTable::kUnknowns;
    // The registers of the unknowns (variables 0 and 1), -1 where the formula does not
    // read one, and the loads of the other variables: the register file's layout.
    int x_ = -1, y_ = -1;
    std::vector<Load> loads_;
    // Puts the variables into the registers v: the unknowns x and y, the others from box
    // (all reals for those it does not hold).
    [[gnu::always_inline]] void Put(rinterval* v, const rinterval& x, const rinterval& y,
                                    std::span<const rinterval> box) const {
        if (x_ >= 0) v[x_] = x;
        if (y_ >= 0) v[y_] = y;
        for (const Load& l : loads_)
            v[l.reg] = static_cast<std::size_t>(l.var) < box.size() ? box[static_cast<std::size_t>(l.var)] : Entire();
    }
    bool partial_ = false;   // whether some instruction is undefined somewhere

    // The quick passes, for formulas of + - * sqr abs min max and relations only: cheap
    // enclosures, inner ones rounded to nearest (inside the full evaluation's) and outer
    // ones a step wider (around them). Where the inner pass cannot decide, neither can the
    // full evaluation; whatever the outer pass decides, the full evaluation decides alike.
    bool quick_ = false;
    std::vector<rinterval> quickValues_;
    std::vector<tbool> quickTruths_;
    mutable bool stale_ = false;  // the full registers are not of the last box
    // The last box's variables, where Refresh needs them: the unknowns', and all of them
    // where the formula reads more.
    mutable rinterval lastUnknowns_[2] = {{0, 0}, {0, 0}};
    mutable std::vector<rinterval> last_;
    // The registers of the side-by-side quick evaluation (quick.cpp), eight entries each:
    // a value register's lower bounds of the inner pass (box a, box b), its upper bounds,
    // then the same of the outer pass; a truth register's masks (all ones or zero) of
    // where the inner pass is true for a and b, where it is false, then the outer pass's.
    std::vector<double> laneValues_;
    std::vector<long long> laneTruths_;
    bool lanesFinite_ = false;  // whether the lanes' constants are all finite
    std::vector<std::ptrdiff_t> laneCode_;  // the run, for the lanes (quick.cpp)
    // Sizes the lanes' registers and puts the constants in place (when compiled).
    void PrepareLanes();
    // The two boxes' inner and outer truths, by the side-by-side pass.
    void QuickLanes(const rinterval (&a)[2], const rinterval (&b)[2], tbool (&inner)[2], tbool (&outer)[2]);
    // Notes the box just classified by a quick pass, for Refresh.
    void Remember(const rinterval& x, const rinterval& y, std::span<const rinterval> box);

    template <bool Partial>
    tbool Run() const;
    // The evaluations of the box x × y × (box's components after the first two).
    tbool Classify(const rinterval& x, const rinterval& y, std::span<const rinterval> box);
    tbool Full(const rinterval& x, const rinterval& y, std::span<const rinterval> box) const;
    template <bool Outer>
    tbool Quick(const rinterval& x, const rinterval& y, std::span<const rinterval> box);
    void Refresh() const;
};
// The two quick passes are specializations (quick.cpp), declared before any use.
template <> tbool SetProgram::Quick<false>(const rinterval& x, const rinterval& y, std::span<const rinterval> box);
template <> tbool SetProgram::Quick<true>(const rinterval& x, const rinterval& y, std::span<const rinterval> box);

inline tbool SetProgram::EvaluateOuter(const rinterval& x, const rinterval& y) { return Quick<true>(x, y, {}); }
inline tbool SetProgram::EvaluateOuter(std::span<const rinterval> box) { return Quick<true>(box[0], box[1], box); }

struct ParseResult {
    bool ok = false;
    SetProgram program;  // when ok
    std::string error;   // when not ok: what was expected and what was found
    int column = 0;      // when not ok: 1-based, in characters, where the fault is
};

// Parses and compiles a formula in the unknowns x and y, or in the symbols of `symbols`.
ParseResult ParseSet(std::string_view text);
ParseResult ParseSet(std::string_view text, const SymbolTable& symbols);

// A failed result as the programs print it: the message with its column, the formula
// (control characters shown as spaces) and a caret under the column, each line ending
// in a newline:
//   column 12: expected ')', found the end of the formula
//     (x + 1 <= 2
//                ^
std::string FormatParseError(std::string_view text, const ParseResult& result);
