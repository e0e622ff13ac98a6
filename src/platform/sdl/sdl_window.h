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
#include "platform/raster.h"

class SdlWindow : public TWindow {
public:
    // Starts SDL's video on a real display; throws Exception naming DISPLAY and
    // WAYLAND_DISPLAY when there is none (SDL's invisible drivers are refused).
    SdlWindow();
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window with the form's caption, state and icon, resizable; it is shown
    // at its restored geometry (the form's Left, Top, Width, Height, outer size) and
    // maximised after that, so that leaving the maximised state comes back to it.
    void Open(TForm& form) override;
    // Until the window is closed: a left press and release inside the client area call
    // form.Click(); expose, restore and resize show the form's background. Throws when
    // the display's connection fails.
    void Run() override;

    // The client size in the pixels painted; during a click, the size being painted.
    TClientSize ClientSize() const override;
    // Draws into the frame being painted; outside a click it is presented at once.
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override;

private:
    struct Borders {
        int top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const Borders&) const = default;
    };
    struct WmState {
        bool maximised = false, hidden = false;
    };
    Borders WaitForBorders() const;
    bool HasWindowManager() const;
    WmState ReadWmState() const;

    void OpenOnX11(bool maximised);
    void OpenOnWayland(bool maximised);
    void HandleWindowEvent(const SDL_WindowEvent& e);
    void FitRestoredGeometry();
    void FitAfterRestore();
    void ThrowIfDisplayFailed() const;
    void Click();
    void BeginPaint();
    void Present();
    void EndPaint();
    // Paints one frame with paint() and presents it.
    template <class Paint>
    void PaintOnce(Paint paint);
    void ShowBackground();
    std::uint32_t Map(TColor color) const;

    SDL_Window* window_ = nullptr;
    TForm* form_ = nullptr;
    bool wayland_ = false;
    bool leftDown_ = false;
    bool fitPending_ = false;  // leaving the maximised state must still give the restored geometry
    bool maximisedSeen_ = false;

    // Wayland: the renderer, and the texture the frame is copied into (its size).
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;

    // Set between BeginPaint and EndPaint.
    bool painting_ = false;
    SDL_Surface* surface_ = nullptr;     // X11: the window surface being painted
    PixelBuffer buffer_{};
    bool converting_ = false;            // X11: the surface is not 32-bit: paint into frame_
    std::vector<std::uint32_t> frame_;   // XRGB8888: Wayland's frame, or X11's shadow of the surface
    std::uint64_t lastPresent_ = 0;
    unsigned sinceCheck_ = 0;
    unsigned presents_ = 0;  // during this paint
};
