#pragma once
// Pixels written as an RGB PNG file, with libpng.
#include <cstdint>
#include <cstdio>

#include "platform/offscreen/offscreen.h"

// Writes h rows of w pixels 0x00RRGGBB, top to bottom, to f as an 8-bit RGB PNG; false if
// writing failed (errno says why where a write did).
bool WritePng(std::FILE* f, const std::uint32_t* pixels, int w, int h);

// The same for an in-memory client area.
inline bool WritePng(std::FILE* f, const OffscreenBackend& surface) {
    return WritePng(f, surface.Pixels().data(), surface.ClientWidth(), surface.ClientHeight());
}
