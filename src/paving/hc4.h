#pragma once
// A contractor over a compiled set in every variable it reads: boxes of any dimension
// (component i variable i: the unknowns, then bound variables and data columns), each
// contracted towards the set and towards its complement. For a projection: the box of a
// piece of a bound variable's range, contracted in the unknowns and the bound variable
// alike.
//
// Each relation undecided on the box is contracted twice and the results met:
// - HC4-revise: the relation's closure asked of its sides, then each number
//   instruction's backward operator (the operator table's), last first, down to the
//   variables' loads;
// - the mean-value form about the box's midpoint in all its variables, with the
//   partial derivatives' enclosures over the box from the operator table (where both
//   sides are defined on all of the box): a side's first-order dependence on a narrow
//   piece of a bound variable costs nothing where its derivative vanishes, as it does
//   at the edge of a projection.
// The connectives combine the relations' boxes: and meets the parts' boxes towards the
// set and joins those towards the complement, or the other way round, not swaps them.
#include <span>
#include <vector>

#include "rinterval/rinterval.h"
#include "set/set.h"

class Hc4Contractor {
public:
    explicit Hc4Contractor(SetProgram program);

    // For a box of at least Variables() components, none empty: `in` a sub-box holding
    // every point of it in the set, `out` one holding every point not in it, each of the
    // box's size, with some component empty where none is left. Components the program
    // does not read stay as they are. Where the program's own test decides the box, one
    // of them is the box and the other empty. Uses this contractor's registers: one per
    // thread (copies are independent).
    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out);
    int Variables() const { return program_.Variables(); }

private:
    enum class Towards { Set, Complement };
    // Relation k's contraction of box_ towards the set or its complement, into result.
    void Contract(int k, Towards towards, std::span<rinterval> result);
    void Hc4Revise(int k, Towards towards, std::span<rinterval> result);
    void MeanValue(int k, Towards towards, std::span<rinterval> result);
    // The partial derivatives of every number register over the box, from the forward
    // values, into grad_ (register r's derivative in variable i at r * n_ + i).
    void Gradients();
    // The relations' and connectives' boxes, in order, and the result's into in and out.
    void Combine(std::span<rinterval> in, std::span<rinterval> out);
    std::span<rinterval> Row(std::vector<rinterval>& v, int r) {
        return std::span<rinterval>(v).subspan(static_cast<std::size_t>(r) * n_, n_);
    }

    SetProgram program_;
    std::size_t n_ = 0;                    // the box's dimension
    std::vector<std::vector<int>> cones_;  // per relation: its number instructions, last first
    // The box, its midpoint (hasMiddle_: every component's is a real), the number
    // registers at the midpoint and over the box (forward), a copy for a backward pass,
    // and the partial derivatives; the box's defined flags and truths.
    std::vector<rinterval> box_, middle_box_, middle_, forward_, values_, grad_;
    bool hasMiddle_ = false;
    std::vector<unsigned char> defined_;
    std::vector<tbool> truths_;
    std::vector<rinterval> in_, out_, scratch_;  // per truth register, n_ components each
};
