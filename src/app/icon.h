#pragma once
// The application icon: 32 x 32 pixels, 16 colours, compiled in.
#include <cstdint>

struct AppIcon {
    static constexpr int kSize = 32;
    std::uint32_t palette[16];   // 0x00RRGGBB
    const char* rows[kSize];     // top to bottom, one hex digit (palette index) a pixel
};

extern const AppIcon kAppIcon;

// The palette index of pixel (x, y), y counted from the top.
inline int IconIndex(const AppIcon& icon, int x, int y) {
    const char c = icon.rows[y][x];
    return c <= '9' ? c - '0' : c - 'A' + 10;
}
