#include "leaf_areas.h"

#include <cfenv>
#include <cstdio>

// glibc's conversions round as the current rounding mode says.
std::string Decimal(double v, int digits, int direction) {
    const int saved = std::fegetround();
    std::fesetround(direction < 0 ? FE_DOWNWARD : direction > 0 ? FE_UPWARD : FE_TONEAREST);
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    std::fesetround(saved);
    return text;
}
