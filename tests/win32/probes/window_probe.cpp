/*
 * Looks up the form's window by its class name on each call, then reads its outer rectangle or
 * sends it a message.
 */
#include "window_probe.h"

// forms.h first: <windows.h> defines macros (DEFAULT_CHARSET) that clash with its names.
#include "platform/forms.h"

#include <windows.h>

#include "platform/win32/win32_error.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {
HWND FormWindow() {
    const HWND hwnd = FindWindowW(L"SiviaForm", nullptr);
    if (!hwnd) FailWin32("FindWindow(SiviaForm)");
    return hwnd;
}
}  // namespace

TWindowRect FormWindowRect() {
    RECT r{};
    if (!GetWindowRect(FormWindow(), &r)) FailWin32("GetWindowRect");
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void SendDpiChanged(int dpi, const TWindowRect& s) {
    RECT suggested{s.Left, s.Top, s.Left + s.Width, s.Top + s.Height};
    // SendMessageW returns only after the window has handled the message, so the pointer to the
    // local rectangle stays valid throughout.
    SendMessageW(FormWindow(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}
