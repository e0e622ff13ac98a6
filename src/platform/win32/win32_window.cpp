#include "win32_window.h"

#include <windows.h>
#include <windowsx.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "dib_section.h"
#include "platform/presenter.h"
#include "platform/raster.h"
#include "win32_error.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr wchar_t kClassName[] = L"SiviaForm";
constexpr UINT kNoMessage = WM_APP + 0x3FFF;  // posted by no one

// Thrown from a present when a close request waits while a click paints: it ends the
// paving (Click takes it), and the request, left in the queue, is then handled as usual.
struct CloseWhilePainting {};

// Whether a request to end waits in the queue: a quit, a close, the system menu's close
// (what the window manager's close and the title bar's button post), or Alt+F4 not yet
// translated. Only looks: nothing is taken off the queue.
bool CloseQueued(HWND hwnd) {
    MSG msg;
    constexpr UINT look = PM_NOREMOVE | PM_NOYIELD;
    if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, look) || PeekMessageW(&msg, hwnd, WM_CLOSE, WM_CLOSE, look))
        return true;
    if (PeekMessageW(&msg, hwnd, WM_SYSCOMMAND, WM_SYSCOMMAND, look) && (msg.wParam & 0xFFF0) == SC_CLOSE) return true;
    return PeekMessageW(&msg, hwnd, WM_SYSKEYDOWN, WM_SYSKEYDOWN, look) && msg.wParam == VK_F4;
}

// The performance counter in milliseconds; under Wine it is the host's
// CLOCK_MONOTONIC_RAW.
double Milliseconds() {
    static const double perMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);  // cannot fail on XP and later
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perMs;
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

class Win32Window final : public TWindow, private FrameTarget {
public:
    Win32Window() : presenter_(*this, Milliseconds) {}
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    ~Win32Window() override;

    TClientSize ClientSize() const override { return presenter_.ClientSize(); }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        if (hwnd_) presenter_.Rectangle(X1, Y1, X2, Y2, brush, pen);
    }
    void Open(TForm& form) override;
    void Run() override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    RECT ClientRect() const;
    TClientSize WindowClientSize() const override;
    void ShowAtFormGeometry(TForm& form);
    PixelBuffer BeginFrame() override;
    void PresentFrame() override;
    void EndFrame() noexcept override;
    void Click();
    bool clicking_ = false;  // a click's paving is under way

    HWND hwnd_ = nullptr;
    TForm* form_ = nullptr;
    ClickRule clicks_;
    bool coalescing_ = false;     // taking queued clicks off the queue after a paving
    bool clickQueued_ = false;    // one of them was a click
    std::exception_ptr failure_;  // what ended the message loop early

    // Painting: the rasteriser draws into dib_, the client's size, re-made when that
    // changes; PresentFrame copies it to the window's DC. It is not shown on WM_PAINT.
    std::unique_ptr<DibSection> dib_;
    PixelBuffer buffer_{};  // dib_'s pixels while painting; empty for an empty client
    HDC dc_ = nullptr;      // the window's DC while painting
    Presenter presenter_;
};

Win32Window::~Win32Window() {
    EndFrame();
    if (hwnd_) DestroyWindow(hwnd_);
}

RECT Win32Window::ClientRect() const {
    RECT r{};
    if (hwnd_ && !GetClientRect(hwnd_, &r)) FailWin32("GetClientRect");
    return r;
}

TClientSize Win32Window::WindowClientSize() const {
    const RECT r = ClientRect();
    return {static_cast<int>(r.right), static_cast<int>(r.bottom)};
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
#ifdef SIVIA_PRESENT_TIMING
            // When the press reached the window, on the clock of the click's report: how
            // long the system took to deliver it (bench/wine-latency.py).
            std::fprintf(stderr, "sivia: press at %.3f ms\n", Milliseconds());
            std::fflush(stderr);
#endif
            clicks_.Press(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), WindowClientSize());
            SetCapture(hwnd_);  // to see the release even outside the window
            return 0;
        case WM_LBUTTONUP: {
            // The capture is released after the click: under Wine, releasing it queues
            // a mouse move that would otherwise be handled before the picture is shown.
            if (clicks_.Release(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), WindowClientSize())) {
                if (coalescing_)
                    clickQueued_ = true;
                else
                    Click();
            }
            if (GetCapture() == hwnd_ && !ReleaseCapture()) FailWin32("ReleaseCapture");
            return 0;
        }
        case WM_CAPTURECHANGED:
            clicks_.Cancel();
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
            EndFrame();
            dib_.reset();
            const HWND hwnd = std::exchange(hwnd_, nullptr);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
        default:
            return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

PixelBuffer Win32Window::BeginFrame() {
    const RECT client = ClientRect();
    const int width = client.right, height = client.bottom;
    if (width < 1 || height < 1) return buffer_ = PixelBuffer{};  // nothing to draw on
    if (!dib_ || dib_->Width() != width || dib_->Height() != height) {
        // What a click leaves unpainted shows the background, as the window does.
        dib_.reset();
        dib_ = std::make_unique<DibSection>(width, height);
        RasterFill(dib_->Buffer(), PixelOf(clBtnFace));
    }
    dc_ = GetDC(hwnd_);
    if (!dc_) FailWin32("GetDC");
    return buffer_ = dib_->Buffer();
}

// The whole picture to the window in one copy; the DIB may be written again once GDI
// is done reading it.
void Win32Window::PresentFrame() {
    if (dc_ && !BitBlt(dc_, 0, 0, buffer_.width, buffer_.height, dib_->Dc(), 0, 0, SRCCOPY)) FailWin32("BitBlt");
    if (!GdiFlush()) FailWin32("GdiFlush");
    // Wine puts a window's pixels on the X server when its thread looks for a message
    // and finds none, and otherwise only every 50 ms: look, for a thread message of
    // a range nobody posts, so that the picture is shown now, not after whatever
    // messages the click left in the queue. Nothing is taken off the queue; only
    // messages sent to the window are delivered meanwhile, as in any wait.
    MSG msg;
    PeekMessageW(&msg, reinterpret_cast<HWND>(-1), kNoMessage, kNoMessage, PM_NOREMOVE | PM_NOYIELD);
    if (clicking_ && CloseQueued(hwnd_)) throw CloseWhilePainting{};
}

void Win32Window::EndFrame() noexcept {
    if (dc_) ReleaseDC(hwnd_, std::exchange(dc_, nullptr));
    buffer_ = PixelBuffer{};
}

// One paving, then the left-button messages queued meanwhile are taken off the queue,
// ahead of the rest: each would be painted over by the next, so of those that make
// clicks only one is painted, at the client's size then, and a close queued behind them
// is not kept waiting.
void Win32Window::Click() {
    for (;;) {
        try {
            struct Clicking {
                bool& flag;
                ~Clicking() { flag = false; }
            } clicking{clicking_ = true};
            presenter_.Click(*form_);
        } catch (const CloseWhilePainting&) {
            return;
        }
        clickQueued_ = false;
        // The window procedure keeps any failure for Run: nothing is thrown through here.
        coalescing_ = true;
        MSG msg;
        while (hwnd_ && PeekMessageW(&msg, hwnd_, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_REMOVE)) DispatchMessageW(&msg);
        coalescing_ = false;
        if (!clickQueued_ || !hwnd_) return;
    }
}

}  // namespace

std::unique_ptr<TWindow> NewPlatformWindow() { return std::make_unique<Win32Window>(); }

void ShowPlatformException(const Exception& e) {
    const std::string text = e.Message();
    std::fprintf(stderr, "sivia: %s\n", text.c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, Widen(text).c_str(), L"sivia", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
