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

// The base class is itself a node: the set nothing is known of, every box undetermined.
// (Its functions are not pure, so that no program needs the C++ runtime's handler for a
// pure virtual call, which the WebAssembly module does not have.)
class SetNode {
public:
    virtual ~SetNode() = default;

    // tb_true when every point of the box is in the set, tb_false when none is, else
    // tb_maybe. An empty component makes the box empty: tb_false.
    virtual tbool Test(std::span<const rinterval> box);
    // Contracts box towards the set and towards its complement: `in` becomes a sub-box of
    // box holding every point of it in the set, `out` one holding every point not in it;
    // either may come out empty (some component empty), both are box where nothing can be
    // shown. in and out have box's size. Never less sharp than Test (where Test decides,
    // one of them is empty), but for ExistsNode's (below).
    virtual void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out);
    // An independent copy with registers of its own, for another thread.
    virtual std::unique_ptr<SetNode> Clone() const;
};

// A compiled formula: its program's test, and its separator: HC4-revise and the
// mean-value form, contracting the two unknowns over the values the box gives the other
// variables (a bound variable's piece, a row's values), which it leaves as they are.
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

// The projection {p : some t in range has (p, t) in the body's set}: `exists t in range:
// body`, where t is variable `var` of the body (the box the node is given holds the
// variables before it). A box is inside when the body proves it inside on some piece of
// the range, outside when the body proves it outside on every piece of a cover of the
// range, undetermined otherwise. Test splits a piece in halves while the body leaves it
// undetermined and it is wider than the widest side of the box, up to kMaxPieces pieces a
// box; so the pieces shrink with the boxes, and the paving reaches the set's boundary as
// eps shrinks. `forall t in range: body` is NotNode(ExistsNode(NotNode(body))).
// Separate contracts box x piece by the body's separator (for a formula, in the unknowns
// and t alike: hc4.h) and projects: `in` is the hull of the body's in boxes over a cover
// of the range, `out` the intersection of its out boxes over the pieces and over sampled
// values (a point not in the set is out of the body's set at every t, so any t serves):
// the sure values at each undecided piece's middle and at the range's ends. A piece
// whose out box leaves out some of its t proves the box inside. A piece is narrowed to
// the t of its in box (separated again when that is a fifth narrower or more), and split
// (the half whose in box reaches further first) while wider than kSeparatorPieceWidths
// times the box's widest side and while it may still change in or out (its in box
// reaches out of the hull so far, or its out box is not around the intersection so far):
// the pieces shrink with the boxes, so the paving converges as eps shrinks. (Its pieces
// are coarser than Test's, so on a box of its own it can leave undetermined what Test
// decides; over a paving it leaves far less undetermined than bisection: tests/paving.)
// Where the range's bounds are known only as enclosures, `range` is the hull of them (a
// cover of the exact range) and `surely` the values between them (every one of them in
// the exact range; empty when none is sure): a piece proves a box inside, and its out box
// or a sample counts, only where it meets `surely`.
inline constexpr double kSeparatorPieceWidths = 4;
inline constexpr int kMaxPieces = 4096;
std::unique_ptr<SetNode> ExistsNode(std::unique_ptr<SetNode> body, int var, rinterval range, rinterval surely);

// Helpers for nodes: whether a box has an empty component; the intersection and hull of
// two boxes of one size (into the first; a hull with an empty box is the other).
bool IsEmptyBox(std::span<const rinterval> box);
void MeetInto(std::span<rinterval> a, std::span<const rinterval> b);
void JoinInto(std::span<rinterval> a, std::span<const rinterval> b);
