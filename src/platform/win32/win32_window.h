#pragma once
// The window backend of the Windows build: NewPlatformWindow() (forms.h) gives a form
// in a Win32 window, drawn by the shared rasteriser; ShowPlatformException() writes
// the message to stderr and shows it in a message box.
//
// The window class paints clBtnFace and carries the MAINICON resource; there is no
// paint handler, so whatever Windows repaints shows the background until the next
// click. A left press and release both inside the client area call form.Click(); of
// the left-button messages queued while a click paints, only the last click is painted
// (each would paint over the one before). The shared rasteriser draws the rectangles
// into a 32-bit DIB section of the client's size (made anew when that size changes),
// shown through the presenter (platform/presenter.h): one BitBlt at most every 16 ms
// while a click paints and once when it returns; the DIB is only a drawing surface,
// never shown on WM_PAINT.
//
// The form's geometry is scaled from its PixelsPerInch to the window's DPI (the
// manifest declares per-monitor DPI awareness), shown restored and then maximised;
// WM_DPICHANGED takes the system's suggested rectangle. Every failing Win32 call
// throws Exception with the system's error text.
#include "platform/forms.h"
