#pragma once
// The names of the two unknowns a picture shows along its axes, x across and y up:
// the set language's today, in one place, so that sets that name their own unknowns
// give theirs here.
#include <array>
#include <string>

#include "set_options.h"

inline std::array<std::string, 2> UnknownNames(const SetOptions& /*options*/) { return {"x", "y"}; }
