#pragma once
// The names of the two unknowns a picture shows along its axes, across and up: x and y
// unless --vars renames them.
#include <array>
#include <string>

#include "set_options.h"

inline std::array<std::string, 2> UnknownNames(const SetOptions& options) {
    return {options.data.horizontal, options.data.vertical};
}
