#pragma once
// The window backend of the Windows build: NewPlatformWindow() (forms.h) gives a form
// in a Win32 window drawn with GDI; ShowPlatformException() writes the message to
// stderr and shows it in a message box.
//
// The window class paints clBtnFace and carries the MAINICON resource; there is no
// paint handler, so whatever Windows repaints shows the background until the next
// click. A left press and release both inside the client area call form.Click(),
// drawing on the window's DC. Rectangle goes through GDI's Rectangle with a solid
// brush and a one-pixel solid pen of the given colours (TColor is a COLORREF; the top
// byte is ignored, as the rasteriser does). Every failing Win32 call throws Exception
// with the system's error text.
#include "platform/forms.h"
