#pragma once
// The quantifiers of the set language, `exists t in [A, B]: S` and `forall t in [A, B]: S`,
// and how a box X of the variables in scope is classified by them.
//
// A box X is inside `exists t in T: S` when some piece T' of T makes X × T' proven inside
// S; outside when X × T' is proven outside S for every piece T' of a cover of T; else
// undetermined. `forall t in T: S` is `not exists t in T: not S`, and is classified so,
// piece for piece. The pieces come from bisecting T, depth first, lower half first: a
// piece whose verdict is undetermined is split while it is wider than the resolution
// r = max(w, eps), w the widest side of X and eps the paving's; an undetermined piece no
// wider than r stays undetermined. X holds the unknowns and the pieces of the enclosing
// quantifiers' variables, so an inner quantifier's pieces are no finer than the outer
// piece they are tried under. Where a piece is split, the
// point between its halves is tried first as a piece of its own. An `exists` stops at the
// first piece proven inside, a `forall` at the first proven outside. Over a box of width w the
// pieces are as fine as the box, so the box is decided as soon as it would be with the
// bound variables known to width w: the paving converges as eps shrinks, as it does
// without quantifiers.
//
// The bounds A and B are constants known as enclosures [A-, A+] and [B-, B+] (2*pi is not
// a double): the pieces cover [A-, B+], which holds the range, and only a piece within
// [A+, B-], inside the range, proves an `exists` inside (a `forall` outside).
#include <vector>

#include "set.h"

struct Quantifier {
    bool forall = false;
    int var = 0;                  // the bound variable: component var of the box
    rinterval cover{0, 0};        // [A-, B+]
    rinterval within{0, 0};       // [A+, B-]; empty where the enclosures overlap
    SetProgram body;              // S, over boxes of var + 1 components
    double resolution = 0.01;     // the paving's eps
    // Scratch: the box X × T' and the pieces waiting.
    std::vector<rinterval> box;
    std::vector<rinterval> pieces;
};

// Whether the piece p of the bound variable may be split at resolution r: wider than r,
// and wide enough in doubles. lower becomes its lower half, upper its upper one.
bool SplitPiece(const rinterval& p, double r, rinterval& lower, rinterval& upper);

// The resolution r for the quantifier of variable var over the box X (var components at
// least) at the paving's eps: the widest of X's sides and eps.
double PieceResolution(std::span<const rinterval> X, int var, double eps);
