#include "icon.h"
#include "main_form.h"

const TFormResource TForm1Resource = {
    /* Left, Top */ 208, 125,
    /* Width, Height */ 435, 387,
    /* Caption */ "Form1",
    /* Font */ {DEFAULT_CHARSET, clWindowText, -11, "MS Sans Serif"},
    /* WindowState */ wsMaximized,
    /* OnClick */ static_cast<TFormEventHandler>(&TForm1::FormClick),
    /* PixelsPerInch, TextHeight */ 96, 13,
    /* Icon */ &kAppIcon,
};
