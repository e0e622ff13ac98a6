#pragma once
// The main form: one window, no controls; each click clears it and paves the ring.
#include <functional>

#include "platform/forms.h"
#include "set_options.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TFormBackend& backend);
    // Clears the client area and paves onto it: with no paving set, the ring over
    // [-3, 3] x [-3, 3]; else that paving, its box filling the client area. Sender is
    // not used.
    void FormClick(TObject* Sender);

    SetPaving* paving = nullptr;  // borrowed
    // Given, when set, every leaf of a paving after it is painted.
    std::function<void(const PaveBox&, tbool)> onLeaf;
    // Called, when set, before and after each paving; before it, so that it may still
    // change the paving's box.
    std::function<void()> onPavingStart, onPavingEnd;
};

// The stored properties of TForm1: restored geometry, caption, font, maximised,
// OnClick bound to FormClick.
extern const TFormResource TForm1Resource;

extern TForm1* Form1;
