// sivia-bare-present: the floor that bench/window-latency.py sets the window program's
// click against. A window made as the program makes its X11 window (the same hints, the
// display's usable bounds, the window surface) and a picture read from a file, held in
// the surface's pixel format; a left click copies the picture into the window surface
// and presents it through the same call as the program's present
// (SDL_UpdateWindowSurface), and does nothing else. Not installed.
//
//     sivia-bare-present PICTURE.rgb WIDTH HEIGHT
//
// PICTURE.rgb: WIDTH x HEIGHT pixels, 8-bit red, green, blue, rows top to bottom; the
// window is titled "Bare" and is expected to have that client size.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "sivia-bare-present: %s: %s\n", what, SDL_GetError());
    return 1;
}

// The picture in the pixel format of the window's surface, one row after another.
std::vector<std::uint32_t> Pixels(SDL_Window* window, const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || s->format->BytesPerPixel != 4) return {};
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = SDL_MapRGB(s->format, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return pixels;
}

// Copies the picture into the window surface where the sizes agree and presents it;
// false on failure.
bool Present(SDL_Window* window, const std::vector<std::uint32_t>& pixels, int width, int height) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)) return false;
    const int w = std::min(width, s->w), h = std::min(height, s->h);
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, &pixels[static_cast<std::size_t>(y) * width],
                    4 * static_cast<std::size_t>(w));
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return SDL_UpdateWindowSurface(window) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sivia-bare-present PICTURE.rgb WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "sivia-bare-present: bad size %s x %s\n", argv[2], argv[3]);
        return 2;
    }
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
    std::FILE* f = std::fopen(argv[1], "rb");
    const bool read = f && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    if (f) std::fclose(f);
    if (!read) {
        std::fprintf(stderr, "sivia-bare-present: cannot read %zu bytes from %s\n", rgb.size(), argv[1]);
        return 1;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("cannot start SDL's video");
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return Fail("cannot read the display's usable bounds");
    SDL_Window* window = SDL_CreateWindow("Bare", r.x, r.y, r.w, r.h, SDL_WINDOW_RESIZABLE);
    if (!window) return Fail("cannot create the window");
    const std::vector<std::uint32_t> pixels = Pixels(window, rgb, width, height);
    if (pixels.empty()) return Fail("the window surface is not of 32-bit pixels");
    const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) break;
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            if (!Present(window, pixels, width, height)) return Fail("cannot show the picture");
        } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
            const auto start = SDL_GetPerformanceCounter();
            if (!Present(window, pixels, width, height)) return Fail("cannot present the picture");
            std::fprintf(stderr, "sivia-bare-present: present %.3f ms\n",
                         static_cast<double>(SDL_GetPerformanceCounter() - start) / perMs);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
