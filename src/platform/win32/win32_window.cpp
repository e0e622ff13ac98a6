#include "win32_window.h"

#include <windows.h>
#include <windowsx.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "dib_section.h"
#include "platform/raster.h"
#include "win32_error.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr wchar_t kClassName[] = L"SiviaForm";
constexpr LONGLONG kPresentIntervalMs = 16;
constexpr unsigned kRectanglesPerClockCheck = 32;
constexpr UINT kNoMessage = WM_APP + 0x3FFF;  // posted by no one

LONGLONG Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);  // cannot fail on XP and later
    return now.QuadPart;
}

LONGLONG TicksPerMs() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart / 1000;
}

// The window's DPI: its monitor's where the system scales per monitor (Windows 10 1607
// and later), else the system's.
UINT DpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
    }
    const HDC screen = GetDC(nullptr);
    if (!screen) FailWin32("GetDC(screen)");
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return std::wstring(text.begin(), text.end());  // not UTF-8: byte for byte
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
    return wide;
}

// The form class: clBtnFace background, the MAINICON icon, and a full repaint (so the
// background everywhere) whenever the client area changes size.
void RegisterFormClass(HINSTANCE instance, WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    if (!wc.hIcon) FailWin32("LoadImage(MAINICON)");
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (!wc.hIconSm) FailWin32("LoadImage(MAINICON, small)");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (!wc.hCursor) FailWin32("LoadCursor");
    wc.hbrBackground = CreateSolidBrush(clBtnFace);
    if (!wc.hbrBackground) FailWin32("CreateSolidBrush");
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) FailWin32("RegisterClassEx");
    registered = true;
}

class Win32Window final : public TWindow {
public:
    Win32Window() = default;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    ~Win32Window() override;

    TClientSize ClientSize() const override {
        if (painting_) return {buffer_.width, buffer_.height};
        const RECT r = ClientRect();
        return {static_cast<int>(r.right), static_cast<int>(r.bottom)};
    }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override;
    void Open(TForm& form) override;
    void Run() override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    RECT ClientRect() const;
    void ShowAtFormGeometry(TForm& form);
    void BeginPaint();
    void Present();
    template <class Paint>
    void PaintOnce(Paint paint);
    void EndPaint();
    void Click();

    HWND hwnd_ = nullptr;
    TForm* form_ = nullptr;
    bool pressed_ = false;        // a left press inside the client, not yet released
    std::exception_ptr failure_;  // what ended the message loop early

    // Painting: the rasteriser draws into dib_, the client's size, re-made when that
    // changes; Present copies it to the window's DC. It is not shown on WM_PAINT.
    std::unique_ptr<DibSection> dib_;
    bool painting_ = false;
    PixelBuffer buffer_{};  // dib_'s pixels while painting; empty for an empty client
    HDC dc_ = nullptr;      // the window's DC while painting
    const LONGLONG ticksPerMs_ = TicksPerMs();
    LONGLONG lastPresent_ = 0;
    unsigned sinceCheck_ = 0;
#ifdef SIVIA_PRESENT_TIMING
    unsigned presents_ = 0;      // in the current click
    LONGLONG presentTicks_ = 0;  // the last present's time
#endif
};

Win32Window::~Win32Window() {
    EndPaint();
    if (hwnd_) DestroyWindow(hwnd_);
}

RECT Win32Window::ClientRect() const {
    RECT r{};
    if (hwnd_ && !GetClientRect(hwnd_, &r)) FailWin32("GetClientRect");
    return r;
}

void Win32Window::Open(TForm& form) {
    if (hwnd_) throw Exception("the window is already open");
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!instance) FailWin32("GetModuleHandle");
    RegisterFormClass(instance, WindowProc);

    form_ = &form;
    if (!CreateWindowExW(0, kClassName, Widen(form.Caption).c_str(), WS_OVERLAPPEDWINDOW, form.Left, form.Top,
                         form.Width, form.Height, nullptr, nullptr, instance, this)) {
        form_ = nullptr;
        FailWin32("CreateWindowEx");
    }
    ShowAtFormGeometry(form);
    if (!UpdateWindow(hwnd_)) FailWin32("UpdateWindow");
}

// The form's geometry is designed at form.PixelsPerInch: scaled to the window's DPI, it
// is shown there first, so that whoever restores the window later (the window manager,
// Windows) puts it back there; then it takes the form's window state.
void Win32Window::ShowAtFormGeometry(TForm& form) {
    const int dpi = static_cast<int>(DpiOf(hwnd_)), designed = form.PixelsPerInch > 0 ? form.PixelsPerInch : 96;
    if (dpi != designed && !SetWindowPos(hwnd_, nullptr, MulDiv(form.Left, dpi, designed),
                                         MulDiv(form.Top, dpi, designed), MulDiv(form.Width, dpi, designed),
                                         MulDiv(form.Height, dpi, designed), SWP_NOZORDER | SWP_NOACTIVATE))
        FailWin32("SetWindowPos");
    // ShowWindow returns the previous visibility, not an error.
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    if (form.WindowState == wsMaximized) ShowWindow(hwnd_, SW_MAXIMIZE);
    if (form.WindowState == wsMinimized) ShowWindow(hwnd_, SW_MINIMIZE);
}

void Win32Window::Run() {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) break;
        if (got == -1) FailWin32("GetMessage");
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetLastError(0);
        if (!SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self)) && GetLastError() != 0)
            return FALSE;
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    // No exception may cross the system's frames: keep it for Run and end the loop.
    try {
        return self->Handle(message, wparam, lparam);
    } catch (...) {
        if (!self->failure_) self->failure_ = std::current_exception();  // the first cause, not a consequence
        PostQuitMessage(1);
        return 0;
    }
}

LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            pressed_ = true;
            SetCapture(hwnd_);  // to see the release even outside the window
            return 0;
        case WM_LBUTTONUP: {
            // The capture is released after the click: under Wine, releasing it queues
            // a mouse move that would otherwise be handled before the picture is shown.
            const bool pressed = std::exchange(pressed_, false);
            const RECT client = ClientRect();
            if (pressed && PtInRect(&client, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) Click();
            if (GetCapture() == hwnd_ && !ReleaseCapture()) FailWin32("ReleaseCapture");
            return 0;
        }
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        case WM_GETMINMAXINFO: {
            // The system's largest window is the screen plus its own borders. A window
            // manager whose title bar is thinner than Wine's at high DPI gives a
            // maximised client taller than the screen less those borders, and the
            // client cut to that limit would leave rows on screen that no one paints.
            auto& limits = *reinterpret_cast<MINMAXINFO*>(lparam);
            limits.ptMaxTrackSize.x *= 2;
            limits.ptMaxTrackSize.y *= 2;
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI: take the size the system suggests. The
            // client then shows the background, as after any resize.
            const RECT& r = *reinterpret_cast<const RECT*>(lparam);
            if (!SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                              SWP_NOZORDER | SWP_NOACTIVATE))
                FailWin32("SetWindowPos");
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            EndPaint();
            dib_.reset();
            const HWND hwnd = std::exchange(hwnd_, nullptr);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
        default:
            return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

void Win32Window::BeginPaint() {
    const RECT client = ClientRect();
    const int width = client.right, height = client.bottom;
    if (width < 1 || height < 1) {
        buffer_ = PixelBuffer{};  // nothing to draw on
    } else {
        if (!dib_ || dib_->Width() != width || dib_->Height() != height) {
            // What a click leaves unpainted shows the background, as the window does.
            dib_.reset();
            dib_ = std::make_unique<DibSection>(width, height);
            RasterFill(dib_->Buffer(), PixelOf(clBtnFace));
        }
        buffer_ = dib_->Buffer();
        dc_ = GetDC(hwnd_);
        if (!dc_) FailWin32("GetDC");
    }
    painting_ = true;
    lastPresent_ = Ticks();
    sinceCheck_ = 0;
}

// The whole picture to the window in one copy; the DIB may be written again once GDI
// is done reading it.
void Win32Window::Present() {
#ifdef SIVIA_PRESENT_TIMING
    const LONGLONG start = Ticks();
#endif
    if (dc_ && !BitBlt(dc_, 0, 0, buffer_.width, buffer_.height, dib_->Dc(), 0, 0, SRCCOPY)) FailWin32("BitBlt");
    if (!GdiFlush()) FailWin32("GdiFlush");
    // Wine puts a window's pixels on the X server when its thread looks for a message
    // and finds none, and otherwise only every 50 ms: look, for a thread message of
    // a range nobody posts, so that the picture is shown now, not after whatever
    // messages the click left in the queue. Nothing is taken off the queue; only
    // messages sent to the window are delivered meanwhile, as in any wait.
    MSG msg;
    PeekMessageW(&msg, reinterpret_cast<HWND>(-1), kNoMessage, kNoMessage, PM_NOREMOVE | PM_NOYIELD);
    lastPresent_ = Ticks();
#ifdef SIVIA_PRESENT_TIMING
    ++presents_;
    presentTicks_ = lastPresent_ - start;
#endif
}

// Paints between BeginPaint and EndPaint and shows the result once more at the end.
template <class Paint>
void Win32Window::PaintOnce(Paint paint) {
    BeginPaint();
    try {
        paint();
        Present();
    } catch (...) {
        EndPaint();
        throw;
    }
    EndPaint();
}

void Win32Window::EndPaint() {
    if (dc_) ReleaseDC(hwnd_, std::exchange(dc_, nullptr));
    painting_ = false;
    buffer_ = PixelBuffer{};
}

void Win32Window::Click() {
#ifdef SIVIA_PRESENT_TIMING
    const LONGLONG start = Ticks();
    presents_ = 0;
#endif
    PaintOnce([this] { form_->Click(); });
#ifdef SIVIA_PRESENT_TIMING
    const double ms = static_cast<double>(ticksPerMs_);
    // The clock's reading too: under Wine it is the host's CLOCK_MONOTONIC_RAW, which
    // the benchmark reads as well.
    std::fprintf(stderr, "sivia: click to last present %.3f ms, %u presents; the last present %.3f ms; at %.3f ms\n",
                 static_cast<double>(Ticks() - start) / ms, presents_, static_cast<double>(presentTicks_) / ms,
                 static_cast<double>(start) / ms);
    std::fflush(stderr);
#endif
}

void Win32Window::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    if (!hwnd_) return;
    if (!painting_) {  // drawn outside a click: shown at once
        PaintOnce([&] { RasterRectangle(buffer_, X1, Y1, X2, Y2, PixelOf(brush.Color), PixelOf(pen.Color)); });
        return;
    }
    RasterRectangle(buffer_, X1, Y1, X2, Y2, PixelOf(brush.Color), PixelOf(pen.Color));
    if (++sinceCheck_ < kRectanglesPerClockCheck) return;
    sinceCheck_ = 0;
    if (Ticks() - lastPresent_ < kPresentIntervalMs * ticksPerMs_) return;
    Present();
}

}  // namespace

std::unique_ptr<TWindow> NewPlatformWindow() { return std::make_unique<Win32Window>(); }

void ShowPlatformException(const Exception& e) {
    const std::string text = e.Message();
    std::fprintf(stderr, "sivia: %s\n", text.c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, Widen(text).c_str(), L"sivia", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
