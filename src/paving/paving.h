#pragma once
// The one entry point of every paving: a set, the options, a sink for the leaves. The
// window, sivia-render, sivia.exe and the page all pave through Pave(); the pavers behind
// it are templates over the set's test or separator, instantiated once, here.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "box/pave_box.h"
#include "interval/tbool.h"
#include "paving/set_node.h"
#include "set/set.h"
#include "set/syntax.h"
#include "sivia/pave.h"

// Bisection: a box is tested whole and split while undetermined. Separator: each box is
// contracted towards the set and its complement, and only what is left is split.
enum class PaveMethod { Bisection, Separator };

struct PaveOptions {
    PaveBox box{-3.0, 3.0, -3.0, 3.0};  // finite, lo < hi, each side's width finite
    double eps = EPSILON;               // finite, above 0
    PaveMethod method = PaveMethod::Bisection;
    int threads = 0;  // paving threads; 0: the machine's cores (one where the build has no threads)
};

// A leaf: a box of the two unknowns, tb_true inside, tb_false outside, tb_maybe
// undetermined.
struct PavedLeaf {
    PaveBox box;
    tbool t;
};

// Where the leaves go, in order, on the thread that called Pave: a few at a time (at
// most kLeafBatch), as they are classified, the last of them before Pave returns.
// Throwing from Leaves ends the paving (the exception reaches Pave's caller).
class LeafSink {
public:
    virtual void Leaves(std::span<const PavedLeaf> leaves) = 0;

protected:
    ~LeafSink() = default;
};
inline constexpr int kLeafBatch = 256;

// A set to pave: the ring by its own test, a compiled formula, or any composition of
// nodes (set_node.h). Cheap to copy: what it holds is shared and never changed.
class PaveTarget {
public:
    // The seed's ring 1 <= x² + y² + x·y <= 2, by its own test with round-to-nearest
    // intervals (the separator paves it as the compiled formula kRingFormula).
    static PaveTarget Ring();
    // A compiled formula, by its program.
    static PaveTarget Formula(SetProgram program);
    // A composition: each thread pavesn with its own Clone of node.
    static PaveTarget Composed(std::unique_ptr<SetNode> node);

    bool IsRing() const { return kind_ == Kind::Ring; }
    // The formula's program; nullptr for the ring and compositions.
    const SetProgram* Program() const { return program_.get(); }
    const SetNode* Node() const { return node_.get(); }

private:
    enum class Kind { Ring, Formula, Composed };
    Kind kind_ = Kind::Ring;
    std::shared_ptr<const SetProgram> program_;
    std::shared_ptr<const SetNode> node_;
};

// The ring the programs pave by default, written in the set language.
inline constexpr const char* kRingFormula = "1 <= x^2 + y^2 + x*y <= 2";

// Paves options.box at options.eps, handing sink every leaf in order:
// depth first, lower half first, each box split on its widest side (ties: x) at PaveMid.
// The same leaves in the same order for any number of threads. Bisection: a box whose
// widest side is below eps is an undetermined leaf untested; the set's test makes a leaf
// of a box it decides and splits the others. Separator: see SeparatorStep
// (paving/separator.h); a composition's separator is its nodes'.
void Pave(const PaveTarget& set, const PaveOptions& options, LeafSink& sink);

// Parses and compiles formula in the symbols' variables (the unknowns x and y unless
// renamed). False when it does not parse, with error the parser's message as the
// programs print it: its column, the formula and a caret under the place, on lines that
// each end in a newline.
// `fault`, when given, receives the message alone and its column.
bool CompileTarget(std::string_view formula, const SymbolTable& symbols, PaveTarget& set, std::string& error,
                   SyntaxError* fault = nullptr);
