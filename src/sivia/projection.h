#pragma once
// The separator of a formula with quantifiers, over boxes of any dimension: each relation
// contracts the box towards itself and its complement by forward-backward propagation
// (HC4-revise), the connectives combine the contracted boxes, and each quantifier is a
// projection separator: the box X extended by the pieces T' of the bound variable's range
// (the pieces of set/quantified.h, split by its rule at a quarter of its resolution:
// kFiner) is separated by the quantified set's own separator, and
//   exists t: S   keeps of X the hull of the pieces' parts towards S, projected onto X, and
//                 towards its complement only the points x whose whole segment {x} × T'
//                 is towards the complement of S, for each piece within the range;
//   forall t: S   the same with S and its complement exchanged.
// The pieces split wherever a bisection's would, and every piece a bisection decides is
// decided here, so the separator is never less sharp than the bisection of the same box.
// Finer pieces than the bisection's give a contraction close to the projection's own
// (the hull of a few pieces' parts, not of one wide piece's) at four times the pieces.
inline constexpr double kFiner = 0.25;
#include <span>
#include <utility>
#include <vector>

#include "set/quantified.h"
#include "set/set.h"
#include "sivia/separator.h"

class ProjectionSeparator {
public:
    explicit ProjectionSeparator(const SetProgram& program);

    // For the box X (at least the program's Variables() components; those the program
    // reads): `in` holds every point of X in the set and `out` every point of X not in it,
    // each a sub-box of X, or empty (some component empty). Returns the box's truth: tb_true
    // exactly when out is empty, tb_false when in is.
    tbool Separate(std::span<const rinterval> X, std::vector<rinterval>& in, std::vector<rinterval>& out);

private:
    SetProgram program_;  // its code and quantifiers; never evaluated itself
    std::vector<ProjectionSeparator> bodies_;  // per quantifier
    std::vector<std::vector<int>> cones_;      // per instruction of a relation: its number
                                               // instructions, last first
    std::vector<rinterval> values_, back_;
    std::vector<unsigned char> defined_;
    std::vector<tbool> truths_;
    // Per truth register, its boxes towards the set and the complement: dims_ components each.
    std::vector<rinterval> in_, out_;
    std::size_t dims_ = 0;
    // Scratch of the quantifiers: the extended box, the pieces, the body's boxes.
    std::vector<rinterval> piece_, in1_, out1_;
    std::vector<rinterval> pieces_;

    // The box of relation k (instruction index) towards the set or its complement.
    void Contract(std::span<const rinterval> X, int k, bool complement, rinterval* result);
    // Quantifier n over X: its truth, and its boxes into in and out.
    tbool Project(std::span<const rinterval> X, int n, rinterval* in, rinterval* out);
};

// The projection separator's paving as a step for StepPaver and ParallelPave, as
// SeparatorStep: the proven parts of each box emitted, what is left split, a box whose
// widest side is below eps (as the split made it) an undetermined leaf.
struct ProjectionStep {
    ProjectionSeparator separator;
    double eps;
    std::vector<rinterval> in, out;
    template <class Emit>
    bool operator()(PaveBox& X, Emit& emit) {
        const bool small = Widest(X) < eps;
        const rinterval box[2] = {{X.xlo, X.xhi}, {X.ylo, X.yhi}};
        separator.Separate(box, in, out);
        const SepBox i{in[0], in[1]}, o{out[0], out[1]};
        if (!EmitSeparated(X, i, o, emit)) return false;
        if (small) {
            emit(std::as_const(X), tb_maybe);
            return false;
        }
        return true;
    }
};
