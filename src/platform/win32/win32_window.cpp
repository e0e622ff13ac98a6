#include "win32_window.h"

#include <windows.h>
#include <windowsx.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "gdi_painter.h"

namespace {

constexpr wchar_t kClassName[] = L"SiviaForm";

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
    void BeginDrawing();
    void EndDrawing();
    void Click();

    HWND hwnd_ = nullptr;
    TForm* form_ = nullptr;
    bool pressed_ = false;        // a left press inside the client, not yet released
    std::exception_ptr failure_;  // what ended the message loop early
    HDC dc_ = nullptr;            // the window's DC while drawing
    GdiPainter painter_;
};

Win32Window::~Win32Window() {
    EndDrawing();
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
    const int show = form.WindowState == wsMaximized   ? SW_SHOWMAXIMIZED
                     : form.WindowState == wsMinimized ? SW_SHOWMINIMIZED
                                                       : SW_SHOWNORMAL;
    ShowWindow(hwnd_, show);  // returns the previous visibility, not an error
    if (!UpdateWindow(hwnd_)) FailWin32("UpdateWindow");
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
        self->failure_ = std::current_exception();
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
            const bool pressed = std::exchange(pressed_, false);
            if (GetCapture() == hwnd_ && !ReleaseCapture()) FailWin32("ReleaseCapture");
            const RECT client = ClientRect();
            if (pressed && PtInRect(&client, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) Click();
            return 0;
        }
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            EndDrawing();
            const HWND hwnd = std::exchange(hwnd_, nullptr);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
        default:
            return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

void Win32Window::BeginDrawing() {
    dc_ = GetDC(hwnd_);
    if (!dc_) FailWin32("GetDC");
    try {
        painter_.Begin(dc_);
    } catch (...) {
        ReleaseDC(hwnd_, std::exchange(dc_, nullptr));
        throw;
    }
}

void Win32Window::EndDrawing() {
    if (!dc_) return;
    painter_.End();
    ReleaseDC(hwnd_, std::exchange(dc_, nullptr));
}

void Win32Window::Click() {
    BeginDrawing();
    try {
        form_->Click();
    } catch (...) {
        EndDrawing();
        throw;
    }
    EndDrawing();
}

void Win32Window::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    if (!hwnd_) return;
    if (dc_) {
        painter_.Rectangle(X1, Y1, X2, Y2, brush, pen);
        return;
    }
    BeginDrawing();  // drawn outside a click: a DC for this one rectangle
    try {
        painter_.Rectangle(X1, Y1, X2, Y2, brush, pen);
    } catch (...) {
        EndDrawing();
        throw;
    }
    EndDrawing();
}

}  // namespace

std::unique_ptr<TWindow> NewPlatformWindow() { return std::make_unique<Win32Window>(); }

void ShowPlatformException(const Exception& e) {
    const std::string text = e.Message();
    std::fprintf(stderr, "sivia: %s\n", text.c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, Widen(text).c_str(), L"sivia", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
