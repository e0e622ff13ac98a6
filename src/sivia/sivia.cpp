#include "sivia.h"

box X0(2, true);

namespace {
struct PaintLeaf {
    const repere& R;
    void operator()(const box& X, tbool t) const {
        if (t == tb_true)
            DrawBox(R, X, clRed, clPurple, bsSolid);
        else if (t == tb_false)
            DrawBox(R, X, clBlue, clOlive, bsSolid);
        else
            DrawBox(R, X, clYellow, clYellow, bsSolid);
    }
};
}  // namespace

void Sivia(const repere& R, const box& X) {
    PaintLeaf paint{R};
    Pave(X, paint);
}
