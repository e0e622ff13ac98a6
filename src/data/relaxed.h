#pragma once
// The q-relaxed intersection of the rows of a table: the points that satisfy at least
// rows - q of them (at most q outliers).
#include <algorithm>
#include <span>
#include <vector>

#include "interval/tbool.h"
#include "rinterval/rinterval.h"

// A box's answer from its rows' answers: tb_true when at least rows - q rows are proven
// true on it (every point then satisfies them), tb_false when more than q are proven false
// (no point satisfies rows - q), tb_maybe otherwise. 0 <= q < rows.
constexpr tbool RelaxedTruth(int provenTrue, int provenFalse, int rows, int q) {
    if (provenTrue >= rows - q) return tb_true;
    if (provenFalse > q) return tb_false;
    return tb_maybe;
}

// An interval holding every point of the line that lies in at least count of the intervals
// (empty ones hold none): [the count-th smallest lower bound, the count-th largest upper
// bound], Empty() when fewer than count are non-empty or the two cross. The bounds are
// counted apart, so it may be wider than the hull ([0, 4], [1, 5], [2, 3], [10, 11] in at
// least 3: [2, 4] around [2, 3]). It encloses for boxes too, axis by axis: a point in count
// of the boxes lies in count of their sides. `scratch` holds the bounds while they are sorted.
inline rinterval HullInAtLeast(std::span<const rinterval> in, int count, std::vector<double>& scratch) {
    scratch.clear();
    for (const rinterval& a : in)
        if (!IsEmpty(a)) scratch.push_back(a.lo);
    const std::size_t n = scratch.size(), k = static_cast<std::size_t>(count);
    if (count < 1 || n < k) return Empty();
    std::nth_element(scratch.begin(), scratch.begin() + (k - 1), scratch.end());
    const double lo = scratch[k - 1];
    scratch.clear();
    for (const rinterval& a : in)
        if (!IsEmpty(a)) scratch.push_back(-a.hi);
    std::nth_element(scratch.begin(), scratch.begin() + (k - 1), scratch.end());
    const double hi = -scratch[k - 1];
    return lo <= hi ? rinterval{lo, hi} : Empty();
}
