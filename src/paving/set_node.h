#pragma once
// Sets as values that compose: each is a test of boxes and a separator behind one small
// interface, so that a compiled relation, the connectives, the q-relaxed intersection of
// the rows of a table and a projection over a bound variable plug into one paver.
//
// A box here is an interval vector of any dimension: component i is variable i of the
// set's symbols (0 and 1 the unknowns, the picture's axes; then bound variables and data
// columns, as the set's own nodes give them).
#include <memory>
#include <span>
#include <vector>

#include "interval/tbool.h"
#include "rinterval/rinterval.h"
#include "set/set.h"

class SetNode {
public:
    virtual ~SetNode() = default;

    // tb_true when every point of the box is in the set, tb_false when none is, else
    // tb_maybe. An empty component makes the box empty: tb_false.
    virtual tbool Test(std::span<const rinterval> box) = 0;
    // Contracts box towards the set and towards its complement: `in` becomes a sub-box of
    // box holding every point of it in the set, `out` one holding every point not in it;
    // either may come out empty (some component empty), both are box where nothing can be
    // shown. in and out have box's size. Never less sharp than Test: where Test decides,
    // one of them is empty.
    virtual void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) = 0;
    // An independent copy with registers of its own, for another thread.
    virtual std::unique_ptr<SetNode> Clone() const = 0;
};

// A compiled formula: its program's test, and its separator (HC4-revise and the
// mean-value form over the two unknowns; for a formula in more variables than the two
// unknowns, the test's answer: the whole box or nothing).
std::unique_ptr<SetNode> FormulaNode(const SetProgram& program);

// The connectives over sets of the same variables.
std::unique_ptr<SetNode> AndNode(std::vector<std::unique_ptr<SetNode>> parts);
std::unique_ptr<SetNode> OrNode(std::vector<std::unique_ptr<SetNode>> parts);
std::unique_ptr<SetNode> NotNode(std::unique_ptr<SetNode> part);

// The q-relaxed intersection: the points in at least parts.size() - q of the parts
// (0 <= q < parts.size(); q = 0 is AndNode's set). A box is inside when at least
// size - q parts are proven true on it, outside when more than q are proven false, else
// undetermined. Its separator takes the q-relaxed intersection of the parts' `in`
// boxes and the (size - q - 1)-relaxed one of their `out` boxes, side by side.
std::unique_ptr<SetNode> RelaxedAndNode(std::vector<std::unique_ptr<SetNode>> parts, int q);

// A projection over a bound variable (exists) or a robust set (forall) is a node of
// this kind: it holds the node of its body, one variable more, and pieces of the bound
// variable's range, and answers for the box of the others.

// Helpers for nodes: whether a box has an empty component; the intersection and hull of
// two boxes of one size (into the first; a hull with an empty box is the other).
bool IsEmptyBox(std::span<const rinterval> box);
void MeetInto(std::span<rinterval> a, std::span<const rinterval> b);
void JoinInto(std::span<rinterval> a, std::span<const rinterval> b);
