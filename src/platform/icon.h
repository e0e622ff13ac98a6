#pragma once
// An application icon as a program carries it: compiled-in pictures of 16 colours,
// read by whichever backend shows the icon (a window's, a launcher's, a page's).
#include <cstdint>

// One square picture, Size x Size pixels, each a palette index.
struct TIconImage {
    int Size;
    const std::uint32_t* Palette;  // 16 entries, 0x00RRGGBB
    const char* const* Rows;       // Size rows top to bottom, one hex digit (palette index) a pixel

    // The palette index of pixel (x, y), y counted from the top.
    int Index(int x, int y) const {
        const char c = Rows[y][x];
        return c <= '9' ? c - '0' : c - 'A' + 10;
    }
    std::uint32_t Rgb(int x, int y) const { return Palette[Index(x, y)]; }
};

// The pictures of one icon: a small one drawn for its size (title bars, task bars,
// small launcher sizes) and the large one.
struct TIcon {
    TIconImage Small;  // 16 x 16
    TIconImage Large;  // 32 x 32
};
