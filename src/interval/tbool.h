#pragma once
#include "interval.h"

// Three-valued truth: the stored byte is 0 for true, 1 for false, 2 for undetermined.
class tbool {
public:
    unsigned char value;

    constexpr tbool() : value(2) {}                                    // tb_maybe
    constexpr tbool(bool b) : value(b ? 0 : 1) {}                      // tb_true / tb_false
    constexpr explicit tbool(int stored) : value(static_cast<unsigned char>(stored)) {}  // 0, 1 or 2

    friend constexpr bool operator==(const tbool& a, const tbool& b) { return a.value == b.value; }
    friend constexpr bool operator!=(const tbool& a, const tbool& b) { return a.value != b.value; }
};

inline constexpr tbool tb_true{0};
inline constexpr tbool tb_false{1};
inline constexpr tbool tb_maybe{2};

// Whether a lies in b: tb_false when disjoint (an empty operand included), tb_true
// when a ⊆ b (shared bounds count as inside), tb_maybe otherwise.
inline tbool In(const interval& a, const interval& b) {
    if (Disjoint(a, b)) return tbool(false);
    if (Subset(a, b)) return tbool(true);
    return tb_maybe;
}
