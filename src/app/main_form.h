#pragma once
// The main form: one window, no controls; each click clears it and paves the ring.
#include "platform/forms.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TFormBackend& backend);
    // Clears the client area and paves [-3, 3] x [-3, 3] onto it; Sender is not used.
    void FormClick(TObject* Sender);
};

// The stored properties of TForm1: restored geometry, caption, font, maximised,
// OnClick bound to FormClick.
extern const TFormResource TForm1Resource;

extern TForm1* Form1;
