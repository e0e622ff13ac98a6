#pragma once
// An in-memory client area written as an RGB PNG file, with libpng.
#include <cstdio>

#include "platform/offscreen/offscreen.h"

// Writes the client area's pixels to f as an 8-bit RGB PNG; false if writing failed
// (errno says why where a write did).
bool WritePng(std::FILE* f, const OffscreenBackend& surface);
