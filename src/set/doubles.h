#pragma once
// Small facts about doubles that the set language, the separator and the pavers share.
#include <bit>
#include <cstdint>
#include <limits>

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The next double below v: 0 (of either sign) gives the negative smallest subnormal, -inf
// stays, +inf gives the largest double. v is not NaN.
constexpr double NextBelow(double v) {
    if (v == 0) return -std::numeric_limits<double>::denorm_min();
    if (v == -kInf) return v;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return std::bit_cast<double>(v > 0 ? bits - 1 : bits + 1);
}
// The next double above v, likewise.
constexpr double NextAbove(double v) { return -NextBelow(-v); }
