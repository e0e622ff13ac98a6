#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
// Closed intervals of doubles, or single points, with an emptiness flag.
// All arithmetic is plain double precision, round to nearest: a bound is the
// rounded result of one sum or product of bounds, never rounded outwards.

class interval {
public:
    double inf;       // lower bound; for a point, the point's value
    double sup;       // upper bound, meaningful only while isinterval is set
    bool isinterval;  // set: [inf, sup]; clear: the point inf
    bool isempty;     // the empty set; never set by the operations below

    // The point 0, with sup holding the unset marker -999.
    interval() : inf(0.0), sup(-999.0), isinterval(false), isempty(false) {}
    // The point v (sup holds -999).
    explicit interval(double v) : inf(v), sup(-999.0), isinterval(false), isempty(false) {}
    // The bounds in either order; equal bounds give a point.
    interval(const double& a, const double& b)
        : inf(a > b ? b : a), sup(a > b ? a : b), isinterval(a != b), isempty(false) {}
    // Copies every field, then turns an interval with equal bounds into a point.
    interval(const interval& x)
        : inf(x.inf), sup(x.sup), isinterval(x.isinterval && x.inf != x.sup), isempty(x.isempty) {}
    // Assignment copies the fields as they are, with no normalisation.
    interval& operator=(const interval& x) = default;

    // Arrays of intervals (box components) are recycled through a per-thread free list
    // of small blocks, so the many short-lived boxes of a paving stay cheap. The
    // deallocation is deliberately the unsized one: intervals are trivially destructible,
    // so an array then carries no length cookie to write on every allocation and read
    // back on every release.
    static void* operator new[](std::size_t bytes);
    static void operator delete[](void* p) noexcept;
};

// State kept per thread where that costs no more than a global. MinGW-w64's GCC
// emulates thread-local storage with a call on every access, and a click makes tens of
// thousands of them; the Windows program paves on its one GUI thread only, so there
// such state is one for the process.
#if defined(__MINGW32__)
#define SIVIA_THREAD_STATE
#else
#define SIVIA_THREAD_STATE thread_local
#endif

namespace interval_recycling {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kOn = false;  // let the sanitizer see every allocation
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kOn = false;
#else
inline constexpr bool kOn = true;
#endif
#else
inline constexpr bool kOn = true;
#endif

// Arrays of up to two intervals, the boxes of a paving, fit one block; larger arrays
// go to the global allocator. A release tells the two apart by the address alone:
// blocks are aligned to kBlock, larger arrays sit kLargeOffset past such an alignment.
inline constexpr std::size_t kBlock = 64;
inline constexpr std::size_t kLargeOffset = 16;
static_assert(kLargeOffset % alignof(double) == 0 && kLargeOffset % kBlock != 0);

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible on purpose: boxes with static storage are released after
// thread-local objects are destroyed. Recycled blocks are never given back; there are
// at most as many as boxes alive at once.
inline SIVIA_THREAD_STATE constinit FreeBlock* freeBlocks = nullptr;

void* NewBlock();
void* NewLarge(std::size_t bytes);
void DeleteLarge(void* p) noexcept;

inline bool IsBlock(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & (kBlock - 1)) == 0; }
}  // namespace interval_recycling

inline void* interval::operator new[](std::size_t bytes) {
    using namespace interval_recycling;
    if (!kOn) return ::operator new(bytes);
    if (bytes <= kBlock) {
        if (FreeBlock* b = freeBlocks) [[likely]] {
            freeBlocks = b->next;
            return b;
        }
        return NewBlock();
    }
    return NewLarge(bytes);
}

inline void interval::operator delete[](void* p) noexcept {
    using namespace interval_recycling;
    if (!kOn) return ::operator delete(p);
    if (!p) return;
    if (IsBlock(p)) [[likely]] {
        FreeBlock* b = static_cast<FreeBlock*>(p);
        b->next = freeBlocks;
        freeBlocks = b;
        return;
    }
    DeleteLarge(p);
}

inline double Inf(const interval& x) { return x.inf; }
// The upper bound; for a point, the point itself (never the leftover sup).
inline double Sup(const interval& x) { return x.isinterval ? x.sup : x.inf; }
// Moves the lower bound (or the point); flags are left as they are.
inline void SetInf(interval& x, const double& v) { x.inf = v; }
// Moves the upper bound of an interval; a point is left unchanged.
inline void SetSup(interval& x, const double& v) {
    if (x.isinterval) x.sup = v;
}
// The midpoint; for a point, the point.
inline double Mid(const interval& x) { return x.isinterval ? (Sup(x) + Inf(x)) * 0.5 : Inf(x); }
// Sup - Inf; 0 for a point.
inline double Width(const interval& x) { return Sup(x) - Inf(x); }

// The sum, the product and the square are always inlined: they are the ring test's
// arithmetic on the pavers' hot path, and a program holding more code than the paver
// must not move them out of line.
//
// An empty operand gives a copy of the first empty operand. A point plus a point is
// a point; otherwise [Inf a + Inf b, Sup a + Sup b], a point again if the bounds meet.
[[gnu::always_inline]] inline interval operator+(const interval& a, const interval& b) {
    if (a.isempty) [[unlikely]]
        return interval(a);
    if (b.isempty) [[unlikely]]
        return interval(b);
    interval r(Inf(a) + Inf(b));
    if (a.isinterval || b.isinterval) {
        r.isinterval = true;
        SetSup(r, Sup(a) + Sup(b));
    }
    return interval(r);
}

// The product by sign cases of the bounds; ignores the emptiness flags. Each endpoint
// product is rounded once; in the case where both straddle 0, min and max keep the
// first argument only when it is strictly smaller (larger).
[[gnu::always_inline]] inline interval operator*(const interval& a, const interval& b) {
    const double lo1 = Inf(a), hi1 = Sup(a), lo2 = Inf(b), hi2 = Sup(b);
    if (!a.isinterval && !b.isinterval) return interval(lo1 * lo2);
    double p, q;
    if (lo1 >= 0.0) {
        if (lo2 >= 0.0) { p = lo1 * lo2; q = hi1 * hi2; }
        else if (hi2 > 0.0) { p = hi1 * lo2; q = hi1 * hi2; }
        else { p = hi1 * lo2; q = lo1 * hi2; }
    } else if (hi1 > 0.0) {
        if (lo2 >= 0.0) { p = lo1 * hi2; q = hi1 * hi2; }
        else if (hi2 > 0.0) {
            const double l1h2 = lo1 * hi2, h1l2 = hi1 * lo2, l1l2 = lo1 * lo2, h1h2 = hi1 * hi2;
            p = l1h2 < h1l2 ? l1h2 : h1l2;
            q = l1l2 > h1h2 ? l1l2 : h1h2;
        } else { p = hi1 * lo2; q = lo1 * lo2; }
    } else {
        if (lo2 >= 0.0) { p = lo1 * hi2; q = hi1 * lo2; }
        else if (hi2 > 0.0) { p = lo1 * hi2; q = lo1 * lo2; }
        else { p = hi1 * hi2; q = lo1 * lo2; }
    }
    return interval(p, q);
}

// The square: [0, max(lo², hi²)] for an interval straddling 0, so never below 0.
[[gnu::always_inline]] inline interval Sqr(const interval& a) {
    const double lo = Inf(a), hi = Sup(a);
    if (!a.isinterval) return interval(lo * lo);
    const double lo2 = lo * lo, hi2 = hi * hi;
    if (lo >= 0.0) return interval(lo2, hi2);
    if (hi > 0.0) {  // lo < 0 < hi, so |hi| >= |lo| is hi >= -lo
        const double zero = 0.0;
        return hi >= -lo ? interval(zero, hi2) : interval(zero, lo2);
    }
    return interval(lo2, hi2);
}

// True if either is empty or they share no point; touching intervals are not disjoint.
inline bool Disjoint(const interval& a, const interval& b) {
    return a.isempty || b.isempty || Inf(b) > Sup(a) || Inf(a) > Sup(b);
}

// a ⊆ b by the bounds alone; the emptiness flags are not looked at.
inline bool Subset(const interval& a, const interval& b) {
    return Inf(a) >= Inf(b) && Sup(a) <= Sup(b);
}
