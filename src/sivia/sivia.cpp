/*
 * Maps a leaf's three-valued class to one DrawBox call through a template shared by both box
 * types, so Sivia's paving and single leaves given to PaintLeaf get identical colours.
 */
#include "sivia.h"

box X0(2, true);

namespace {
// Inside red outlined purple, outside blue outlined olive, undetermined all yellow.
template <class Box>
[[gnu::always_inline]] inline void Paint(const repere& R, const Box& X, tbool t) {
    if (t == tb_true)
        DrawBox(R, X, clRed, clPurple, bsSolid);
    else if (t == tb_false)
        DrawBox(R, X, clBlue, clOlive, bsSolid);
    else
        DrawBox(R, X, clYellow, clYellow, bsSolid);
}

struct PaintLeafOf {
    // A reference, so the functor must not outlive the caller's repere; Sivia keeps it local to
    // one call.
    const repere& R;
    [[gnu::always_inline]] void operator()(const box& X, tbool t) const { Paint(R, X, t); }
};
}  // namespace

void Sivia(const repere& R, const box& X) {
    PaintLeafOf paint{R};
    Pave(X, paint);
}

void PaintLeaf(const repere& R, const PaveBox& X, tbool t) { Paint(R, X, t); }
