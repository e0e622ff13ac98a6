#include "main_form.h"

#include "repere/repere.h"
#include "sivia/sivia.h"
// The ring's click paves on another thread only where a hand-over between threads is
// cheap: under Wine every wait and wake-up goes through its server, and the click took
// 2.9 ms against 2.2 on one thread (bench/wine-latency.py).
#if SIVIA_PAVING_THREADS && !defined(_WIN32)
#define SIVIA_RING_BESIDE 1
#include <system_error>

#include "sivia/parallel_pave.h"
#endif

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
    const PaveBox ring{Inf(X0[1]), Sup(X0[1]), Inf(X0[2]), Sup(X0[2])};
    auto paint = [&R](const PaveBox& X, tbool t) { PaintLeaf(R, X, t); };
#if SIVIA_RING_BESIDE
    // With a second core, the ring is paved on a thread kept from click to click while
    // this one paints: the white box as that thread starts, then the leaves as they
    // come, the same leaves in the same order. Where no thread can be started, nothing
    // is painted yet and the click paves here.
    if (MachineThreads() >= 2) {
        bool cleared = false;
        auto clear = [&] {
            DrawBox(R, X0, clWhite, clWhite, bsSolid);
            cleared = true;
        };
        try {
            PaveBeside(ring, EPSILON, BisectionStep<RingBoxTest>{{}, EPSILON}, paint, clear);
            return;
        } catch (const std::system_error&) {
            if (cleared) throw;
        }
    }
#endif
    // Sivia's leaves, from the paver that allocates nothing per box.
    DrawBox(R, X0, clWhite, clWhite, bsSolid);
    PaveSet(ring, EPSILON, RingBoxTest{}, paint);
}
