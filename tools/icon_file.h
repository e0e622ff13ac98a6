#pragma once
// The application icon as a Windows .ico file, for the resource compiler. No Windows
// header: it is built on the build machine as well as for the target.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/icon.h"

// An icon file holding the given pictures in that order, each 4 bits per pixel with its
// 16 palette colours as given, fully opaque (an all-zero AND mask). Sizes up to 255.
std::vector<std::uint8_t> IconFile(std::initializer_list<const TIconImage*> images);
