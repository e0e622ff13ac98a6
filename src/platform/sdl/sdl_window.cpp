#include "sdl_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// How long a window manager has to announce the frame it puts around a new window
// before the window is taken to have none; while it has not, Run looks again every
// kBordersPollMs (no event says that it has).
constexpr std::uint64_t kBordersWaitMs = 200;
constexpr int kBordersPollMs = 2;
// How long after leaving the maximised state a window manager has to give the window its
// restored size before the size it has is taken as the one it gives; and how long that
// must then stay unchanged before it is corrected.
constexpr std::uint64_t kRestoreWaitMs = 100;
constexpr std::uint64_t kSettledMs = 50;
constexpr const char* kAppId = "sivia";  // the desktop entry's name: sivia.desktop

[[noreturn]] void Fail(const std::string& what) { throw Exception(what + ": " + SDL_GetError()); }

double Milliseconds() {
    static const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    return static_cast<double>(SDL_GetPerformanceCounter()) / perMs;
}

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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The class (X11) and app id (Wayland) by which the desktop finds the program's entry
    // and icon, whatever the executable is called; a value in the environment wins.
    setenv("SDL_VIDEO_X11_WMCLASS", kAppId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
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

SDL_SysWMinfo WindowSystemInfo(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) info.subsystem = SDL_SYSWM_UNKNOWN;
    return info;
}

// The values of a window's property of 32-bit items (atoms, windows...) of the given
// type; none when it is not set.
std::vector<unsigned long> XWindowProperty(Display* display, Window window, const char* name, Atom type) {
    std::vector<unsigned long> values;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        actual == type && format == 32 && data) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

// Set once the process is exiting, or once the display's connection failed: Xlib ends
// the process with exit() when the X server goes away, and SDL would then wait forever on
// the dead connection to destroy the window; the window is left to the server.
bool exiting = false;

// Thrown from a present when what is queued makes the click's paving moot: it ends the
// paving, and the events, left in the queue, are then handled as any others.
struct PaintingOverruled {};

// Whether the queue holds a request to end (the window's close, or SDL_QUIT) or, with
// sizeLosesFrame, a new size for the window (on X11 it invalidates the window surface
// being painted, and the background is then shown in place of the paving anyway). Only
// looks: the events stay where they are, in their order.
bool PaintingOverruledByQueue(Uint32 windowId, bool sizeLosesFrame) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    SDL_Event events[64];
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int k = 0; k < n; ++k) {
        const SDL_WindowEvent& e = events[k].window;
        if (e.windowID != windowId) continue;
        if (e.event == SDL_WINDOWEVENT_CLOSE || (sizeLosesFrame && e.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            return true;
    }
    return false;
}

}  // namespace

SdlWindow::SdlWindow() : presenter_(*this, Milliseconds) {
    static const bool registered = std::atexit([] { exiting = true; }) == 0;
    if (!registered) throw Exception("cannot register the window's exit handler");
    StartVideo();
    wayland_ = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
}

SdlWindow::~SdlWindow() {
    if (exiting) return;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Open(TForm& form) {
    form_ = &form;
    const bool maximised = form.WindowState == wsMaximized;
    if (wayland_)
        OpenOnWayland(maximised);
    else
        OpenOnX11(maximised);
    if (form.WindowState == wsMinimized) SDL_MinimizeWindow(window_);
}

// A window manager records the geometry a window has when it is maximised and gives it
// back when it leaves that state, so the window is shown at its restored geometry first.
// Without a window manager nobody maximises: a maximised window is made as large as the
// display's usable bounds instead.
void SdlWindow::OpenOnX11(bool maximised) {
    window_ = SDL_CreateWindow(form_->Caption.c_str(), form_->Left, form_->Top, form_->Width, form_->Height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) Fail("cannot create the window");
    SetIcon(window_, form_->Icon);
    const bool managed = HasWindowManager();
    if (maximised && !managed) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) != 0) Fail("cannot read the display's usable bounds");
        SDL_SetWindowPosition(window_, r.x, r.y);
        SDL_SetWindowSize(window_, r.w, r.h);
    }
    SDL_ShowWindow(window_);
    if (!managed) return;
    // The frame's geometry is the form's once the window manager says what frame it
    // puts around the window (Run waits for that, handling events); then it is maximised.
    maximiseWhenFitted_ = maximised;
    restoreFit_ = RestoreFit::AwaitingBorders;
    restoreDeadline_ = SDL_GetTicks64() + kBordersWaitMs;
}

// A Wayland client cannot place its window, and a maximised window must be painted at
// exactly the size the compositor configured: the window is shown and painted at its
// restored size, then maximised; its size comes from the compositor's SIZE_CHANGED.
void SdlWindow::OpenOnWayland(bool maximised) {
    window_ = SDL_CreateWindow(form_->Caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               form_->Width, form_->Height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) Fail("cannot create the window");
    SetIcon(window_, form_->Icon);
    // Only an accelerated renderer gives its output in device pixels at an output scale
    // above 1 (the software one has no window surface to draw on here).
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) Fail("cannot create the window's renderer");
    SDL_ShowWindow(window_);
    presenter_.ShowBackground();
    if (maximised) SDL_MaximizeWindow(window_);
}

// Whether an EWMH window manager runs on the window's X display.
bool SdlWindow::HasWindowManager() const {
    const SDL_SysWMinfo info = WindowSystemInfo(window_);
    if (info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const auto root = XWindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return root.size() == 1;
}

// What the window manager says of the window's state, read from the X server: SDL's
// own flags lose the maximised state across a minimise under some window managers.
SdlWindow::WmState SdlWindow::ReadWmState() const {
    WmState state;
    const SDL_SysWMinfo info = WindowSystemInfo(window_);
    if (info.subsystem != SDL_SYSWM_X11) return state;
    Display* display = info.info.x11.display;
    const Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    for (const unsigned long atom : XWindowProperty(display, info.info.x11.window, "_NET_WM_STATE", XA_ATOM)) {
        if (atom == vert || atom == horz) state.maximised = true;
        if (atom == hidden) state.hidden = true;
    }
    return state;
}

// The frame's borders as the window manager last set them (_NET_FRAME_EXTENTS), read
// from the X server: SDL's own copy is only as new as the events it has handled.
SdlWindow::Borders SdlWindow::FrameExtents() const {
    Borders b;
    const SDL_SysWMinfo info = WindowSystemInfo(window_);
    if (info.subsystem != SDL_SYSWM_X11) return b;
    const auto v = XWindowProperty(info.info.x11.display, info.info.x11.window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (v.size() != 4) return b;
    b.left = static_cast<int>(v[0]);
    b.right = static_cast<int>(v[1]);
    b.top = static_cast<int>(v[2]);
    b.bottom = static_cast<int>(v[3]);
    return b;
}

// The client area's place and size on the root window, as the X server has them now.
SdlWindow::Geometry SdlWindow::ClientGeometry() const {
    Geometry g;
    const SDL_SysWMinfo info = WindowSystemInfo(window_);
    if (info.subsystem != SDL_SYSWM_X11) return g;
    Display* display = info.info.x11.display;
    Window root = None, child = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(display, info.info.x11.window, root, 0, 0, &g.x, &g.y, &child))
        return Geometry{};
    g.width = static_cast<int>(width);
    g.height = static_cast<int>(height);
    return g;
}

// The first time the window leaves the maximised state (not for a minimise, nor a
// restore from one, which keeps it maximised), it must have the form's restored geometry.
// A window manager gives back the geometry the window had when it was maximised, which
// FitToFrame made the form's; one that gives back another is corrected, once, and only
// if nothing has changed the window since: a move or resize that comes after the
// restore is never undone. Nothing here waits: each call looks at the X server's state
// as it is now and returns.
//
// The restore is the window manager's first new size after it says the window is no
// longer maximised (openbox says so before it resizes the window, icewm and metacity
// after), or the size it has kRestoreWaitMs on if the window manager keeps the
// maximised size. If that is not the form's geometry by the frame's borders read then,
// it is corrected once it has stayed as it is for kSettledMs: metacity restores in two
// steps, and a user may resize at once; either leaves it as it is.
// e: the window event being handled; none when Run looks between events.
void SdlWindow::FollowRestore(const SDL_WindowEvent* e) {
    const bool sizeChanged = e && e->event == SDL_WINDOWEVENT_SIZE_CHANGED;
    const bool moved = e && e->event == SDL_WINDOWEVENT_MOVED;
    const bool due = restoreFit_ != RestoreFit::Off && SDL_GetTicks64() >= restoreDeadline_;
    switch (restoreFit_) {
    case RestoreFit::Off:
        return;
    case RestoreFit::AwaitingBorders:
        FitToFrame();
        return;
    case RestoreFit::AwaitingRestore: {
        const WmState state = ReadWmState();
        if (state.maximised) {
            maximisedSeen_ = true;
            maximised_ = ClientGeometry();
        }
        if (state.maximised || state.hidden || !maximisedSeen_) return;
        const Geometry now = ClientGeometry();
        if (!now.SameSize(maximised_)) {
            Settle(now);
            return;
        }
        restoreSeen_ = now;
        restoreFit_ = RestoreFit::AwaitingSize;
        restoreDeadline_ = SDL_GetTicks64() + kRestoreWaitMs;
        return;
    }
    case RestoreFit::AwaitingSize:
        if (sizeChanged) {
            Settle(ClientGeometry());
        } else if (due) {
            restoreFit_ = RestoreFit::Off;
            if (ClientGeometry() == restoreSeen_) CorrectRestoredGeometry(restoreSeen_);
        }
        return;
    case RestoreFit::Settling: {
        if (!sizeChanged && !moved && !due) return;
        const Geometry now = ClientGeometry();
        if (now != restoreSeen_) {
            restoreFit_ = RestoreFit::Off;  // changed again since the restore: it is left as it is
            return;
        }
        if (!due) return;
        restoreFit_ = RestoreFit::Off;
        CorrectRestoredGeometry(now);
        return;
    }
    }
}

// The window as its window manager restored it: nothing to do if it has the form's
// geometry, else it is to be corrected once it has stayed so for kSettledMs.
void SdlWindow::Settle(const Geometry& restored) {
    restoreFit_ = RestoreFit::Off;
    if (HasFormGeometry(restored, FrameExtents())) return;
    restoreSeen_ = restored;
    restoreFit_ = RestoreFit::Settling;
    restoreDeadline_ = SDL_GetTicks64() + kSettledMs;
}

bool SdlWindow::HasFormGeometry(const Geometry& g, const Borders& b) const {
    return g.x - b.left == form_->Left && g.y - b.top == form_->Top && g.width + b.left + b.right == form_->Width &&
           g.height + b.top + b.bottom == form_->Height;
}

// Once the window manager has said what frame it puts around the shown window (or
// kBordersWaitMs have passed), gives the frame the form's geometry, then maximises the
// window if the form is: the window manager takes the first request before the second,
// and gives back the geometry the window then has when it leaves the maximised state.
void SdlWindow::FitToFrame() {
    if (FrameExtents() == Borders{} && SDL_GetTicks64() < restoreDeadline_) return;
    CorrectRestoredGeometry(ClientGeometry());
    restoreFit_ = RestoreFit::Off;
    if (!maximiseWhenFitted_) return;
    restoreFit_ = RestoreFit::AwaitingRestore;
    SDL_MaximizeWindow(window_);
}

// How long Run may wait for an event before FollowRestore must look again; -1: no limit.
int SdlWindow::RestoreWaitMs() const {
    if (restoreFit_ == RestoreFit::Off || restoreFit_ == RestoreFit::AwaitingRestore) return -1;
    const std::uint64_t now = SDL_GetTicks64();
    const int left = now >= restoreDeadline_ ? 0 : static_cast<int>(restoreDeadline_ - now);
    return restoreFit_ == RestoreFit::AwaitingBorders ? std::min(left, kBordersPollMs) : left;
}

// Gives the frame the form's Left, Top, Width, Height (the frame's, not the client's)
// by the borders the window manager has set now, unless it has them: one request to the
// X server, not waited on (SDL_SetWindowPosition and SDL_SetWindowSize wait up to 100 ms
// each for the result). With the default north-west gravity a window manager puts the
// frame's corner where the request puts the window.
void SdlWindow::CorrectRestoredGeometry(const Geometry& restored) {
    const Borders b = FrameExtents();
    if (HasFormGeometry(restored, b)) return;
    const SDL_SysWMinfo info = WindowSystemInfo(window_);
    if (info.subsystem != SDL_SYSWM_X11) return;
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, form_->Left, form_->Top,
                      static_cast<unsigned>(std::max(1, form_->Width - b.left - b.right)),
                      static_cast<unsigned>(std::max(1, form_->Height - b.top - b.bottom)));
    XFlush(info.info.x11.display);
}

// A lost display arrives as SDL_QUIT, like a request to end: on Wayland the connection's
// error state tells them apart (on X11, Xlib ends the process itself).
void SdlWindow::ThrowIfDisplayFailed() const {
    const SDL_SysWMinfo info = WindowSystemInfo(window_);
    if (info.subsystem != SDL_SYSWM_WAYLAND) return;
    wl_display* display = info.info.wl.display;
    const int error = wl_display_get_error(display);
    if (error == 0) return;
    exiting = true;  // nothing more can be said to the compositor
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        throw Exception("the Wayland compositor closed the connection: protocol error " + std::to_string(code) +
                        " on " + (interface ? interface->name : "an unknown object"));
    }
    throw Exception(std::string("lost the connection to the Wayland compositor: ") + std::strerror(error));
}

void SdlWindow::Run() {
    SDL_Event e;
    for (;;) {
        if (RestoreWaitMs() >= 0) FollowRestore(nullptr);
        const bool painting = pending_.background || pending_.click || pending_.again;
        const int waitMs = RestoreWaitMs();
        if (!(painting ? SDL_PollEvent(&e) : waitMs >= 0 ? SDL_WaitEventTimeout(&e, waitMs) : SDL_WaitEvent(&e))) {
            if (!painting && waitMs >= 0) continue;  // time for FollowRestore to look again
            if (painting) {
                try {
                    PaintPending();
                } catch (const PaintingOverruled&) {
                }
                continue;
            }
            ThrowIfDisplayFailed();
            Fail("cannot read the window's events");
        }
        if (!Handle(e)) return;
    }
}

bool SdlWindow::Handle(const SDL_Event& e) {
    const Uint32 id = SDL_GetWindowID(window_);
    switch (e.type) {
    case SDL_QUIT:
        ThrowIfDisplayFailed();
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        HandleWindowEvent(e.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT)
            clicks_.Press(e.button.x, e.button.y, WindowSize());
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT &&
            clicks_.Release(e.button.x, e.button.y, WindowSize()))
            pending_.click = true;  // over whatever an earlier queued click would paint
        break;
    default:
        break;
    }
    return true;
}

void SdlWindow::HandleWindowEvent(const SDL_WindowEvent& e) {
    // The background covers whatever was to be painted before it.
    const Pending background{true, false};
    switch (e.event) {
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        FollowRestore(nullptr);
        pending_ = background;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        FollowRestore(&e);
        // A Wayland compositor keeps the last buffer shown until the next: a new size loses
        // it, a configure at the same size does not.
        const TClientSize size = WindowClientSize();
        if (!wayland_ || !texture_ || size.Width != textureWidth_ || size.Height != textureHeight_)
            pending_ = background;
        break;
    }
    case SDL_WINDOWEVENT_MOVED:
        FollowRestore(&e);
        break;
    case SDL_WINDOWEVENT_SHOWN:
        pending_ = background;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // X11 keeps no contents of an exposed window. On Wayland an expose comes also when
        // the decorations redraw (the pointer onto the title bar) and after a configure,
        // which takes effect with the next commit: the last frame is shown again.
        if (!wayland_)
            pending_ = background;
        else
            pending_.again = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        clicks_.Cancel();
        break;
    default:
        break;
    }
}

void SdlWindow::PaintPending() {
    const Pending p = std::exchange(pending_, Pending{});
    if (p.background) presenter_.ShowBackground();
    if (p.click) {
        struct Clicking {
            bool& flag;
            ~Clicking() { flag = false; }
        } clicking{clicking_ = true};
        presenter_.Click(*form_);
    }
    if (p.again && !p.background && !p.click) ShowAgain();
}

// Wayland: the last frame once more, if it is still the output's size.
void SdlWindow::ShowAgain() {
    int w = 0, h = 0;
    if (!renderer_ || !texture_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w != textureWidth_ ||
        h != textureHeight_) {
        presenter_.ShowBackground();
        return;
    }
    if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) Fail("cannot draw the window's texture");
    SDL_RenderPresent(renderer_);
}

// The window's size in the coordinates of its mouse events.
TClientSize SdlWindow::WindowSize() const {
    TClientSize size{0, 0};
    SDL_GetWindowSize(window_, &size.Width, &size.Height);
    return size;
}

TClientSize SdlWindow::WindowClientSize() const {
    TClientSize size{0, 0};
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &size.Width, &size.Height);
        return size;
    }
    return WindowSize();
}

PixelBuffer SdlWindow::BeginFrame() {
    if (renderer_) {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) Fail("cannot read the window's size");
        w = std::max(1, w);
        h = std::max(1, h);
        if (!texture_ || w != textureWidth_ || h != textureHeight_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!texture_) Fail("cannot create the window's texture");
            textureWidth_ = w;
            textureHeight_ = h;
        }
        frame_.resize(static_cast<std::size_t>(w) * h);
        buffer_ = PixelBuffer{frame_.data(), w, h, w};
        return buffer_;
    }
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) Fail("cannot get the window surface");
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) Fail("cannot lock the window surface");
    surface_ = s;
    converting_ = s->format->BytesPerPixel != 4;
    if (!converting_) {
        buffer_ = PixelBuffer{static_cast<std::uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4};
        return buffer_;
    }
    frame_.resize(static_cast<std::size_t>(s->w) * s->h);
    buffer_ = PixelBuffer{frame_.data(), s->w, s->h, s->w};
    if (SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888, frame_.data(),
                          s->w * 4) != 0) {
        EndFrame();
        Fail("cannot read the window surface");
    }
    return buffer_;
}

void SdlWindow::PresentFrame() {
    ShowFrame();
    if (clicking_ && PaintingOverruledByQueue(SDL_GetWindowID(window_), !renderer_)) throw PaintingOverruled{};
}

void SdlWindow::ShowFrame() {
    if (renderer_) {
        // The texture is the output's size: copied 1:1, nothing is scaled.
        if (SDL_UpdateTexture(texture_, nullptr, frame_.data(), buffer_.pitch * 4) != 0)
            Fail("cannot update the window's texture");
        if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) Fail("cannot draw the window's texture");
        SDL_RenderPresent(renderer_);
        return;
    }
    SDL_Surface* s = surface_;
    if (converting_ && SDL_ConvertPixels(s->w, s->h, SDL_PIXELFORMAT_RGB888, frame_.data(), s->w * 4,
                                         s->format->format, s->pixels, s->pitch) != 0)
        Fail("cannot write the window surface");
    const bool locked = SDL_MUSTLOCK(s);
    if (locked) SDL_UnlockSurface(s);
    if (SDL_UpdateWindowSurface(window_) != 0) Fail("cannot show the window surface");
    if (locked && SDL_LockSurface(s) != 0) Fail("cannot lock the window surface");
}

void SdlWindow::EndFrame() noexcept {
    if (surface_ && SDL_MUSTLOCK(surface_) && surface_->locked) SDL_UnlockSurface(surface_);
    surface_ = nullptr;
    buffer_ = PixelBuffer{};
}

std::uint32_t SdlWindow::FramePixel(TColor color) const {
    if (!surface_ || converting_ || surface_->format->format == SDL_PIXELFORMAT_RGB888) return PixelOf(color);
    return SDL_MapRGB(surface_->format, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::unique_ptr<TWindow> NewPlatformWindow() { return std::make_unique<SdlWindow>(); }

void ShowPlatformException(const Exception& e) {
    std::fprintf(stderr, "sivia: %s\n", e.what());
    std::fflush(stderr);
    // A message box too, when there is a display to show it on.
    if (exiting) return;
    PreferWindowingDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    if (IsWindowingDriver(SDL_GetCurrentVideoDriver()))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "sivia", e.what(), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
