#pragma once
// Relations and connectives over three-valued truth, shared by the full evaluation and the
// quick pass.
#include <cmath>

#include "set.h"

namespace set_eval {

// Inline on the hot path: the representation's own test for emptiness.
inline bool Empty(const rinterval& a) { return !(a.lo <= a.hi); }

// a op b over boxes where the sides hold the enclosures a and b; defined: both sides
// are defined on all of the box. An empty side is defined nowhere, so false.
template <Op op>
inline tbool Relate(const rinterval& a, const rinterval& b, bool defined) {
    if (Empty(a) || Empty(b)) return tb_false;
    bool always, never;
    if constexpr (op == Op::Le) {
        always = a.hi <= b.lo;
        never = a.lo > b.hi;
    } else if constexpr (op == Op::Lt) {
        always = a.hi < b.lo;
        never = a.lo >= b.hi;
    } else {  // only two equal, finite points are always equal
        always = a.lo == a.hi && b.lo == b.hi && a.lo == b.lo && std::isfinite(a.lo);
        never = a.hi < b.lo || b.hi < a.lo;
    }
    if (never) return tb_false;
    return always && defined ? tb_true : tb_maybe;
}

inline tbool And(tbool a, tbool b) {
    if (a == tb_false || b == tb_false) return tb_false;
    return a == tb_true && b == tb_true ? tb_true : tb_maybe;
}
inline tbool Or(tbool a, tbool b) {
    if (a == tb_true || b == tb_true) return tb_true;
    return a == tb_false && b == tb_false ? tb_false : tb_maybe;
}
inline tbool Not(tbool a) { return a == tb_true ? tb_false : a == tb_false ? tb_true : tb_maybe; }

}  // namespace set_eval
