/*
 * Paves a set onto the window at each click, along one of two paths. With a paving set, the box is
 * cleared and Pave hands its leaves to Painter, which draws each one and passes it to onLeaf,
 * between the start and end callbacks. Without one, Sivia paves the fixed ring and no callback is
 * called.
 */
#include "main_form.h"

#include "repere/repere.h"
#include "sivia/sivia.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TFormBackend& backend) : TForm(backend, TForm1Resource) {}

namespace {

// Each leaf painted the moment it comes, then handed on.
class Painter final : public LeafSink {
public:
    Painter(const repere& R, const std::function<void(const PaveBox&, tbool)>& then) : R_(R), then_(then) {}
    void Leaves(std::span<const PavedLeaf> leaves) override {
        for (const PavedLeaf& l : leaves) {
            PaintLeaf(R_, l.box, l.t);
            if (then_) then_(l.box, l.t);
        }
    }

private:
    const repere& R_;
    const std::function<void(const PaveBox&, tbool)>& then_;
};

}  // namespace

void TForm1::FormClick(TObject* /*Sender*/) {
    if (paving) {
        if (onPavingStart) onPavingStart();
        // Taken only after onPavingStart, which may have replaced the box.
        const PaveBox& B = paving->box;
        repere R(this, B.xlo, B.xhi, B.ylo, B.yhi);
        DrawBox(R, B, clWhite, clWhite, bsSolid);
        Painter painter(R, onLeaf);
        Pave(paving->set, paving->Options(), painter);
        if (onPavingEnd) onPavingEnd();
        return;
    }
    X0[1] = interval(-3.0, 3.0);
    X0[2] = interval(-3.0, 3.0);
    repere R(this, Inf(X0[1]), Sup(X0[1]), Inf(X0[2]), Sup(X0[2]));
    DrawBox(R, X0, clWhite, clWhite, bsSolid);
    Sivia(R, X0);
}
