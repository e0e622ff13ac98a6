#pragma once
// A form in an SDL2 window: the window backend of the Linux program. Paints through the
// shared rasteriser straight into the window surface, so a click gives the same pixels
// as a headless render of the same client size.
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

    // Opens the window with the form's caption, state and icon, resizable;
    // its restored geometry is the form's Left, Top, Width, Height (outer size).
    void Open(TForm& form) override;
    // Until the window is closed: a left press and release inside the client area call
    // form.Click(); expose, restore and resize show the form's background.
    void Run() override;

    // The window's client size; during a click, the size of the surface being painted.
    TClientSize ClientSize() const override;
    // Draws into the window surface; outside a click it is presented at once.
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override;

private:
    struct Borders {
        int top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const Borders&) const = default;
    };
    static Borders BordersOf(SDL_Window* window);

    void HandleWindowEvent(const SDL_WindowEvent& e);
    void FitRestoredGeometry();
    void FitAfterRestore();
    void Click();
    void BeginPaint();
    void Present();
    void EndPaint();
    void ShowBackground();
    std::uint32_t Map(TColor color) const;

    SDL_Window* window_ = nullptr;
    TForm* form_ = nullptr;
    bool leftDown_ = false;
    int createdWidth_ = 0, createdHeight_ = 0;
    bool fitPending_ = true;  // the restored geometry is still SDL_CreateWindow's
    bool maximisedSeen_ = false;
    Borders maximisedBorders_;

    // Set between BeginPaint and EndPaint.
    SDL_Surface* surface_ = nullptr;
    PixelBuffer buffer_{};
    bool converting_ = false;            // the surface is not 32-bit: paint into shadow_
    std::vector<std::uint32_t> shadow_;  // XRGB8888, converted into the surface on present
    std::uint64_t lastPresent_ = 0;
    unsigned sinceCheck_ = 0;
    unsigned presents_ = 0;  // during this paint
};
