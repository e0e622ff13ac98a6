#pragma once
// The application icon as a Windows .ico file, for the resource compiler. No Windows
// header: it is built on the build machine as well as for the target.
#include <cstdint>
#include <vector>

#include "platform/icon.h"

// One image of the icon's large picture, 4 bits per pixel, the 16 palette colours as given, fully opaque
// (an all-zero AND mask). Indices beyond the picture's 16 colours cannot occur: a row
// digit is one hex digit.
std::vector<std::uint8_t> IconFile(const TIconImage& image);
