#include "sdl_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


namespace {

constexpr std::uint64_t kPresentIntervalMs = 16;
constexpr unsigned kRectanglesPerClockCheck = 32;
constexpr std::uint64_t kBordersWaitMs = 200;

[[noreturn]] void Fail(const std::string& what) { throw Exception(what + ": " + SDL_GetError()); }

bool IsWindowingDriver(const char* driver) {
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

std::string DescribeVariable(const char* name) {
    const char* value = SDL_getenv(name);
    return value && *value ? std::string(name) + " is \"" + value + "\"" : std::string(name) + " is not set";
}

std::string NoDisplayMessage(const std::string& detail) {
    return "no display to open the window on (" + DescribeVariable("DISPLAY") + ", " +
           DescribeVariable("WAYLAND_DISPLAY") + "): " + detail;
}

// Only the windowing drivers; Wayland only when it is named, so that no display gives
// one clear message. SDL_VIDEODRIVER still overrides.
void PreferWindowingDrivers() {
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "x11,wayland" : "x11");
}

// Starts SDL's video on an X11 or Wayland display, or throws.
void StartVideo() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    PreferWindowingDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw Exception(NoDisplayMessage(SDL_GetError()));
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!IsWindowingDriver(driver)) {
        const std::string name = driver ? driver : "none";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw Exception(NoDisplayMessage("SDL's \"" + name + "\" video driver shows no window"));
    }
}

// The window's icon is the large picture of the form's icon; a form without one keeps
// the desktop's default.
void SetIcon(SDL_Window* window, const TIcon* formIcon) {
    if (!formIcon) return;
    const TIconImage& image = formIcon->Large;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, image.Size, image.Size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) Fail("cannot create the window icon");
    for (int y = 0; y < image.Size; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < image.Size; ++x) row[x] = 0xFF000000u | image.Rgb(x, y);
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Set once the process is exiting. Xlib ends the process with exit() when the X server
// goes away, and SDL would then wait forever on the dead connection to destroy the
// window: at exit the window is left to the server.
bool exiting = false;

}  // namespace

SdlWindow::SdlWindow() {
    static const bool registered = std::atexit([] { exiting = true; }) == 0;
    if (!registered) throw Exception("cannot register the window's exit handler");
    StartVideo();
}

SdlWindow::~SdlWindow() {
    if (exiting) return;
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Open(TForm& form) {
    form_ = &form;
    // Maximised windows are created at the usable bounds: without a window manager
    // nobody maximises them. The restored geometry is fitted on the first restore.
    const bool maximised = form.WindowState == wsMaximized;
    SDL_Rect r{form.Left, form.Top, form.Width, form.Height};
    if (maximised && SDL_GetDisplayUsableBounds(0, &r) != 0) Fail("cannot read the display's usable bounds");
    window_ = SDL_CreateWindow(form.Caption.c_str(), r.x, r.y, r.w, r.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) Fail("cannot create the window");
    createdWidth_ = r.w;
    createdHeight_ = r.h;
    SetIcon(window_, form.Icon);
    if (maximised) SDL_MaximizeWindow(window_);
    SDL_ShowWindow(window_);
    if (!maximised) FitRestoredGeometry();
    if (form.WindowState == wsMinimized) SDL_MinimizeWindow(window_);
}

// The form's Left, Top, Width, Height are the frame's: take the window manager's
// borders off the client size and place the frame's corner.
void SdlWindow::FitRestoredGeometry() {
    fitPending_ = false;
    const Borders b = BordersOf(window_);
    SDL_SetWindowSize(window_, std::max(1, form_->Width - b.left - b.right),
                      std::max(1, form_->Height - b.top - b.bottom));
    SDL_SetWindowPosition(window_, form_->Left + b.left, form_->Top + b.top);
}

// The window manager's frame around the client area; none when it says nothing.
SdlWindow::Borders SdlWindow::BordersOf(SDL_Window* window) {
    Borders b;
    if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) b = Borders{};
    return b;
}

// Leaving the maximised state the window manager gives the window back the size it was
// created with, and announces the restored frame's borders a little after that: wait up
// to kBordersWaitMs for them, then fit. A size of anyone else's choosing is kept.
void SdlWindow::FitAfterRestore() {
    const std::uint64_t until = SDL_GetTicks64() + kBordersWaitMs;
    for (;;) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w != createdWidth_ || h != createdHeight_) {
            fitPending_ = false;
            return;
        }
        if (BordersOf(window_) != maximisedBorders_ || SDL_GetTicks64() >= until) break;
        SDL_Delay(1);
        SDL_PumpEvents();
    }
    FitRestoredGeometry();
}

void SdlWindow::Run() {
    const Uint32 id = SDL_GetWindowID(window_);
    SDL_Event e;
    for (;;) {
        if (!SDL_WaitEvent(&e)) Fail("cannot read the window's events");
        switch (e.type) {
        case SDL_QUIT:
            return;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
            HandleWindowEvent(e.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) leftDown_ = true;
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT && leftDown_) {
                leftDown_ = false;
                int w = 0, h = 0;
                SDL_GetWindowSize(window_, &w, &h);
                if (e.button.x >= 0 && e.button.y >= 0 && e.button.x < w && e.button.y < h) Click();
            }
            break;
        default:
            break;
        }
    }
}

void SdlWindow::HandleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL's maximised and minimised flags do not survive a minimise under every
        // window manager; the sizes do. A maximised window created at the usable bounds
        // is smaller than them, and back at them once restored.
        if (fitPending_) {
            const bool createdSize = e.data1 == createdWidth_ && e.data2 == createdHeight_;
            if (!createdSize && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) {
                maximisedSeen_ = true;
                maximisedBorders_ = BordersOf(window_);
            } else if (createdSize && maximisedSeen_) {
                FitAfterRestore();
            }
        }
        ShowBackground();
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        ShowBackground();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        leftDown_ = false;
        break;
    default:
        break;
    }
}

void SdlWindow::Click() {
#ifdef SIVIA_PRESENT_TIMING
    const Uint64 start = SDL_GetPerformanceCounter();
#endif
    BeginPaint();
    try {
        form_->Click();
        Present();
    } catch (...) {
        EndPaint();
        throw;
    }
    EndPaint();
#ifdef SIVIA_PRESENT_TIMING
    const double ms = 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - start) /
                      static_cast<double>(SDL_GetPerformanceFrequency());
    std::fprintf(stderr, "sivia: click to last present %.3f ms, %u presents\n", ms, presents_);
#endif
}

TClientSize SdlWindow::ClientSize() const {
    if (surface_) return {surface_->w, surface_->h};
    TClientSize size{0, 0};
    SDL_GetWindowSize(window_, &size.Width, &size.Height);
    return size;
}

void SdlWindow::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    if (!surface_) {
        BeginPaint();
        RasterRectangle(buffer_, X1, Y1, X2, Y2, Map(brush.Color), Map(pen.Color));
        try {
            Present();
        } catch (...) {
            EndPaint();
            throw;
        }
        EndPaint();
        return;
    }
    RasterRectangle(buffer_, X1, Y1, X2, Y2, Map(brush.Color), Map(pen.Color));
    if (++sinceCheck_ < kRectanglesPerClockCheck) return;
    sinceCheck_ = 0;
    if (SDL_GetTicks64() - lastPresent_ >= kPresentIntervalMs) Present();
}

void SdlWindow::BeginPaint() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) Fail("cannot get the window surface");
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) Fail("cannot lock the window surface");
    surface_ = s;
    converting_ = s->format->BytesPerPixel != 4;
    if (!converting_) {
        buffer_ = PixelBuffer{static_cast<std::uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4};
    } else {
        shadow_.resize(static_cast<std::size_t>(s->w) * s->h);
        buffer_ = PixelBuffer{shadow_.data(), s->w, s->h, s->w};
        if (SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888,
                              shadow_.data(), s->w * 4) != 0) {
            EndPaint();
            Fail("cannot read the window surface");
        }
    }
    lastPresent_ = SDL_GetTicks64();
    sinceCheck_ = 0;
    presents_ = 0;
}

void SdlWindow::Present() {
    SDL_Surface* s = surface_;
    if (converting_ && SDL_ConvertPixels(s->w, s->h, SDL_PIXELFORMAT_RGB888, shadow_.data(), s->w * 4,
                                              s->format->format, s->pixels, s->pitch) != 0)
        Fail("cannot write the window surface");
    const bool locked = SDL_MUSTLOCK(s);
    if (locked) SDL_UnlockSurface(s);
    if (SDL_UpdateWindowSurface(window_) != 0) Fail("cannot show the window surface");
    if (locked && SDL_LockSurface(s) != 0) Fail("cannot lock the window surface");
    lastPresent_ = SDL_GetTicks64();
    ++presents_;
}

void SdlWindow::EndPaint() {
    if (surface_ && SDL_MUSTLOCK(surface_) && surface_->locked) SDL_UnlockSurface(surface_);
    surface_ = nullptr;
    buffer_ = PixelBuffer{};
}

void SdlWindow::ShowBackground() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) Fail("cannot get the window surface");
    const Uint32 face = SDL_MapRGB(s->format, (clBtnFace >> 0) & 0xFF, (clBtnFace >> 8) & 0xFF, (clBtnFace >> 16) & 0xFF);
    if (SDL_FillRect(s, nullptr, face) != 0) Fail("cannot fill the window surface");
    if (SDL_UpdateWindowSurface(window_) != 0) Fail("cannot show the window surface");
}

std::uint32_t SdlWindow::Map(TColor color) const {
    if (converting_ || surface_->format->format == SDL_PIXELFORMAT_RGB888) return PixelOf(color);
    return SDL_MapRGB(surface_->format, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::unique_ptr<TWindow> NewPlatformWindow() { return std::make_unique<SdlWindow>(); }

void ShowPlatformException(const Exception& e) {
    std::fprintf(stderr, "sivia: %s\n", e.what());
    std::fflush(stderr);
    // A message box too, when there is a display to show it on.
    PreferWindowingDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    if (IsWindowingDriver(SDL_GetCurrentVideoDriver()))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "sivia", e.what(), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
