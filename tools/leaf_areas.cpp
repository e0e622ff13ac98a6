#include "leaf_areas.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {
// Each of the n terms is the exact area times (1 + d1)(1 + d2)(1 + d3), |di| <= u = 2^-53
// (two differences and a product), plus at most 2^-1075 where the product underflows;
// summing n positive terms one after the other adds relative errors of at most
// (n - 1) u. So |sum - exact| <= g * exact + n * 2^-1075 with g = (n + 2) u / (1 - (n + 2) u),
// and exact <= sum (1 + 2g) for the n of any paving (g far below 1e-3). Twice both bounds,
// and a step outwards, cover the rounding of the bounds' own arithmetic.
double Slack(long long n) { return 2.0 * (static_cast<double>(n) + 2) * (DBL_EPSILON / 2) * 1.001; }
double Floor(long long n) { return 2.0 * (static_cast<double>(n) + 1) * std::ldexp(1.0, -1074); }
}  // namespace

double LeafAreas::Low(sivia::Class c) const {
    const double sum = sums_[static_cast<int>(c)];
    const long long n = counts_[static_cast<int>(c)];
    // An overflowed sum: the exact one is at least about the largest double.
    const double low = std::isinf(sum) ? DBL_MAX * (1 - Slack(n)) : sum * (1 - Slack(n)) - Floor(n);
    return low > 0 ? std::nextafter(low, 0.0) : 0.0;
}

double LeafAreas::High(sivia::Class c) const {
    const long long n = counts_[static_cast<int>(c)];
    return n == 0 ? 0.0 : std::nextafter(sums_[static_cast<int>(c)] * (1 + Slack(n)) + Floor(n), INFINITY);
}

double LeafAreas::SetHigh() const {
    // No inside or undetermined leaf: the set has no area, exactly.
    const double high = High(sivia::Class::inside) + High(sivia::Class::undetermined);
    return high == 0 ? 0.0 : std::nextafter(high, INFINITY);
}

// glibc's conversions round as the current rounding mode says.
std::string Decimal(double v, int digits, int direction) {
    const int saved = std::fegetround();
    std::fesetround(direction < 0 ? FE_DOWNWARD : direction > 0 ? FE_UPWARD : FE_TONEAREST);
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    std::fesetround(saved);
    return text;
}
