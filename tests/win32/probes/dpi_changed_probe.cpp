// dpi-changed-probe: opens the main form's window as sivia.exe does, but restored, tells
// it that it moved to a monitor of 192 DPI (WM_DPICHANGED with a suggested rectangle)
// and prints the window's rectangle before and after, one line each:
// "before|after LEFT TOP WIDTH HEIGHT". Status 0, or 1 with the failure on stderr.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/main_form.h"
#include "window_probe.h"

namespace {
void Print(const char* what, const TWindowRect& r) {
    std::printf("%s %ld %ld %ld %ld\n", what, r.Left, r.Top, r.Width, r.Height);
}
}  // namespace

int main() {
    try {
        std::unique_ptr<TWindow> window = NewPlatformWindow();
        TForm1 form(*window);
        form.WindowState = wsNormal;
        window->Open(form);
        Print("before", FormWindowRect());
        SendDpiChanged(192, {100, 80, 700, 500});
        Print("after", FormWindowRect());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dpi-changed-probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
