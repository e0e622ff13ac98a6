#pragma once
// A form in an SDL2 window: the window backend of the Linux program. Paints through the
// shared rasteriser, so a click gives the same pixels as a headless render of the same
// client size. On X11 it paints straight into the window surface; on Wayland, where SDL
// has no software window surface, into its own buffer, shown 1:1 through a streaming
// texture.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/forms.h"
#include "platform/presenter.h"
#include "platform/raster.h"

class SdlWindow : public TWindow, private FrameTarget {
public:
    // Starts SDL's video on a real display; throws Exception naming DISPLAY and
    // WAYLAND_DISPLAY when there is none (SDL's invisible drivers are refused).
    SdlWindow();
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window with the form's caption, state and icon, resizable; it is shown
    // at its restored geometry (the form's Left, Top, Width, Height, outer size) and
    // maximised after that, so that leaving the maximised state comes back to it (on X11
    // with a window manager, from Run, once the window manager has framed the window).
    void Open(TForm& form) override;
    // Until the window is closed: a left press and release inside the client area call
    // form.Click(); where the client's pixels were lost (X11: an expose, a restore, a
    // resize; Wayland: a new size or maximised state), it shows the form's background.
    // Events are taken in order, but what they paint waits until none is queued: of a
    // burst only the last click is painted, at the size the window then has, and a close
    // is never kept waiting behind the clicks. Nothing waits for the window manager: what
    // the window's restored geometry needs is looked at between events (FollowRestore).
    // Throws when the display's connection fails.
    void Run() override;

    // The client size in the pixels painted; during a click, the size being painted.
    TClientSize ClientSize() const override { return presenter_.ClientSize(); }
    // Draws into the frame being painted; outside a click it is presented at once.
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        presenter_.Rectangle(X1, Y1, X2, Y2, brush, pen);
    }

private:
    struct Borders {
        int top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const Borders&) const = default;
    };
    struct WmState {
        bool maximised = false, hidden = false;
    };
    // The client area on the root window, read from the X server.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
        bool SameSize(const Geometry& g) const { return width == g.width && height == g.height; }
    };
    // Where the form's restored geometry stands (X11 with a window manager): once shown,
    // waiting for the window manager's frame, until restoreDeadline_, to fit the window to
    // it; then, maximised, waiting for the window to leave that state, then (if the window
    // manager had not yet given the window its restored size) for that size, until
    // restoreDeadline_; then, if that is not the form's, for it to stay unchanged until
    // restoreDeadline_, to correct it once.
    enum class RestoreFit { Off, AwaitingBorders, AwaitingRestore, AwaitingSize, Settling };
    // What the events handled so far leave to paint once the queue is empty: the
    // background, then a click; or (Wayland) the last frame again.
    struct Pending {
        bool background = false, click = false, again = false;
    };
    Borders FrameExtents() const;
    bool HasWindowManager() const;
    WmState ReadWmState() const;
    Geometry ClientGeometry() const;

    void OpenOnX11(bool maximised);
    void OpenOnWayland(bool maximised);
    // Handles one event; false when it ends the message loop.
    bool Handle(const SDL_Event& e);
    void HandleWindowEvent(const SDL_WindowEvent& e);
    void PaintPending();
    void ShowAgain();
    void FollowRestore(const SDL_WindowEvent* e);
    void Settle(const Geometry& restored);
    bool HasFormGeometry(const Geometry& g, const Borders& b) const;
    void FitToFrame();
    void CorrectRestoredGeometry(const Geometry& restored);
    int RestoreWaitMs() const;
    void ThrowIfDisplayFailed() const;
    TClientSize WindowSize() const;

    // FrameTarget: on X11 the window surface (valid until the next resize), on Wayland
    // our own buffer at the renderer's output size, the texture following it.
    TClientSize WindowClientSize() const override;
    PixelBuffer BeginFrame() override;
    // Shows the frame; during a click's paving, ends it (by an exception that Run takes)
    // when a close request is queued, or on X11 a new size.
    void PresentFrame() override;
    void ShowFrame();
    void EndFrame() noexcept override;
    std::uint32_t FramePixel(TColor color) const override;

    SDL_Window* window_ = nullptr;
    bool clicking_ = false;  // a click's paving is under way
    TForm* form_ = nullptr;
    bool wayland_ = false;
    ClickRule clicks_;
    Pending pending_;
    RestoreFit restoreFit_ = RestoreFit::Off;
    bool maximisedSeen_ = false;
    Geometry maximised_{};       // the client while maximised, as last seen
    Geometry restoreSeen_{};     // the client as it was restored
    std::uint64_t restoreDeadline_ = 0;
    bool maximiseWhenFitted_ = false;

    // Wayland: the renderer, and the texture the frame is copied into (its size).
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;

    // Set between BeginFrame and EndFrame.
    SDL_Surface* surface_ = nullptr;     // X11: the window surface being painted
    PixelBuffer buffer_{};
    bool converting_ = false;            // X11: the surface is not 32-bit: paint into frame_
    std::vector<std::uint32_t> frame_;   // XRGB8888: Wayland's frame, or X11's shadow of the surface

    Presenter presenter_;
};
