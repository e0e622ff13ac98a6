// The quick pass: every operation once rounded to nearest (the inner enclosure) and once
// widened by a step on each side (the outer one), inline, with no error terms. Rounding to
// nearest is monotone, so the inner bounds lie inside the directed roundings of the full
// evaluation, and a step outwards from the nearest result reaches past the directed one.
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "operators.h"
#include "relate.h"
#include "doubles.h"
#include "set.h"

using namespace set_eval;

namespace {

// At least one ulp below (above) v, without branches: |v| 2^-52 is at least v's ulp, and
// v less that, rounded to nearest, is at most the double next below v (rounding is
// monotone); the smallest subnormal covers the ulp where |v| 2^-52 underflows. Only an
// infinity of the wrong side gives NaN (inf - inf): the largest double then, as
// NextBelow(+inf).
inline double Down(double v) {
    const double r = v - (std::fabs(v) * 0x1p-52 + 0x1p-1074);
    return r == r ? r : std::numeric_limits<double>::max();
}
inline double Up(double v) {
    const double r = v + (std::fabs(v) * 0x1p-52 + 0x1p-1074);
    return r == r ? r : -std::numeric_limits<double>::max();
}

template <Op op, bool Outer>
[[gnu::always_inline]] inline void Step(const Instruction& i, rinterval* v) {
    constexpr Operator e = OperatorOf(op);
    const rinterval n = e.nearest(v[i.a], v[e.arity < 2 ? i.a : i.b]);
    if constexpr (Outer && e.rounds) {
        v[i.dst].lo = op == Op::Sqr && n.lo == 0 ? 0.0 : Down(n.lo);  // no square lies below 0
        v[i.dst].hi = Up(n.hi);
    } else {
        v[i.dst].lo = n.lo;
        v[i.dst].hi = n.hi;
    }
}

// One pass over the box: inner (Outer false) or outer enclosures, in the registers v and
// t; the variables the formula reads go to their registers, and the instructions after
// the loads run.
template <bool Outer>
tbool Pass(std::span<const Instruction> run, rinterval* v, tbool* t, int result) {
    for (const Instruction& i : run) {
        switch (i.op) {
            case Op::Neg: Step<Op::Neg, Outer>(i, v); break;
            case Op::Add: Step<Op::Add, Outer>(i, v); break;
            case Op::Sub: Step<Op::Sub, Outer>(i, v); break;
            case Op::Mul: Step<Op::Mul, Outer>(i, v); break;
            case Op::Sqr: Step<Op::Sqr, Outer>(i, v); break;
            case Op::Abs: Step<Op::Abs, Outer>(i, v); break;
            case Op::Min: Step<Op::Min, Outer>(i, v); break;
            case Op::Max: Step<Op::Max, Outer>(i, v); break;
            case Op::Le: t[i.dst] = Relate<Op::Le>(v[i.a], v[i.b], true); break;
            case Op::Lt: t[i.dst] = Relate<Op::Lt>(v[i.a], v[i.b], true); break;
            case Op::Eq: t[i.dst] = Relate<Op::Eq>(v[i.a], v[i.b], true); break;
            case Op::And: t[i.dst] = And(t[i.a], t[i.b]); break;
            case Op::Or: t[i.dst] = Or(t[i.a], t[i.b]); break;
            case Op::Not: t[i.dst] = Not(t[i.a]); break;
            default: {  // an entry with a quick kernel and no case of its own
                const Operator& e = OperatorOf(i.op);
                const rinterval n = e.nearest(v[i.a], v[i.b >= 0 ? i.b : i.a]);
                v[i.dst] = Outer && e.rounds ? rinterval{Down(n.lo), Up(n.hi)} : n;
                break;
            }
        }
    }
    return t[result];
}

}  // namespace

// Specializations, not instantiations of a template body: those are COMDAT definitions,
// and the MinGW linker with LTO warns "no symbol for section" when one ends an object.
template <>
tbool SetProgram::Quick<false>(const rinterval& x, const rinterval& y, std::span<const rinterval> box) {
    Put(quickValues_.data(), x, y, box);
    return Pass<false>(Code().subspan(firstRun_), quickValues_.data(), quickTruths_.data(), result_);
}
template <>
tbool SetProgram::Quick<true>(const rinterval& x, const rinterval& y, std::span<const rinterval> box) {
    Put(quickValues_.data(), x, y, box);
    return Pass<true>(Code().subspan(firstRun_), quickValues_.data(), quickTruths_.data(), result_);
}

// The side-by-side pass: the inner and the outer pass of two boxes at once, as four lanes
// of each register, every lane computing what the pass above computes for its box (the
// same operations in the same order, so the same bits). Lanes 0 and 1 are the inner pass
// of boxes a and b, lanes 2 and 3 their outer pass; a vector holds one pass's bounds of
// the two boxes (two doubles: one SSE2 or wasm SIMD register).
//
// It runs first without the guards against NaN (inf - inf, 0 * inf): on finite operands
// no operation gives NaN, so the guards change nothing there, and the pass keeps the
// least lower and the greatest upper bound it writes. Where one of them is not finite an
// operand may have been, and the pass runs again with the guards.
namespace {

constexpr int kLanes = 4;
typedef double V __attribute__((vector_size(2 * sizeof(double)), aligned(alignof(double))));
typedef long long M __attribute__((vector_size(2 * sizeof(long long)), aligned(alignof(long long))));

inline V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(double* p, const V& v) { std::memcpy(p, &v, sizeof v); }
inline M LoadMask(const long long* p) {
    M m;
    std::memcpy(&m, p, sizeof m);
    return m;
}
inline void StoreMask(long long* p, const M& m) { std::memcpy(p, &m, sizeof m); }

// m itself, kept from the optimiser's view: GCC otherwise takes masks of comparisons
// combined with & and ~ for booleans, and turns each lane back into a mask one by one.
inline M Opaque(M m) {
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(m));
#endif
    return m;
}

// m ? x : y, lane by lane.
inline V Select(M m, V x, V y) { return (V)(((M)x & m) | ((M)y & ~m)); }
inline V Splat(double v) { return V{v, v}; }  // (not V{} + v: 0 + -0 is +0)

// The scalar helpers of the quick kernels, lane by lane (ops::Lower and so on); without
// Guarded, for operands that give no NaN.
template <bool Guarded>
inline V Lower(V v) {
    if constexpr (Guarded) return Select(v == v, v, Splat(-kInf));
    return v;
}
template <bool Guarded>
inline V Upper(V v) {
    if constexpr (Guarded) return Select(v == v, v, Splat(kInf));
    return v;
}
template <bool Guarded>
inline V Product(V a, V b) {
    const V p = a * b;
    if constexpr (Guarded) return Select(p == p, p, V{});
    return p;
}
inline V Least(V a, V b) { return b < a ? b : a; }
inline V Most(V a, V b) { return b > a ? b : a; }
inline V Magnitude(V v) { return (V)((M)v & ~(M)Splat(-0.0)); }  // fabs: the sign bit cleared
// Down and Up of the scalar pass; NaN only from an infinity of the wrong side.
template <bool Guarded>
inline V Down(V v) {
    const V r = v - (Magnitude(v) * 0x1p-52 + 0x1p-1074);
    if constexpr (Guarded) return Select(r == r, r, Splat(std::numeric_limits<double>::max()));
    return r;
}
template <bool Guarded>
inline V Up(V v) {
    const V r = v + (Magnitude(v) * 0x1p-52 + 0x1p-1074);
    if constexpr (Guarded) return Select(r == r, r, Splat(-std::numeric_limits<double>::max()));
    return r;
}

// One pass's bounds of a register, for the two boxes.
struct Lanes {
    V lo, hi;
};

// The quick kernel of op over the lanes (ops::kTable's `nearest`, lane by lane).
template <Op op, bool Guarded>
[[gnu::always_inline]] inline Lanes Nearest(const Lanes& a, const Lanes& b) {
    if constexpr (op == Op::Neg) {
        return {-a.hi, -a.lo};
    } else if constexpr (op == Op::Add) {
        return {Lower<Guarded>(a.lo + b.lo), Upper<Guarded>(a.hi + b.hi)};
    } else if constexpr (op == Op::Sub) {
        return {Lower<Guarded>(a.lo - b.hi), Upper<Guarded>(a.hi - b.lo)};
    } else if constexpr (op == Op::Mul) {
        const V p = Product<Guarded>(a.lo, b.lo), q = Product<Guarded>(a.lo, b.hi);
        const V r = Product<Guarded>(a.hi, b.lo), s = Product<Guarded>(a.hi, b.hi);
        return {Least(Least(p, q), Least(r, s)), Most(Most(p, q), Most(r, s))};
    } else if constexpr (op == Op::Sqr) {
        // {l, h} above 0, {h, l} below, {0, Most(l, h)} across: the lesser of the two
        // squares (equal squares have equal bits) or 0, and the greater.
        const V l = a.lo * a.lo, h = a.hi * a.hi;
        const M across = Opaque(a.lo < 0) & Opaque(a.hi > 0);
        return {(V)((M)Least(l, h) & ~across), Most(l, h)};
    } else if constexpr (op == Op::Abs) {
        const M above = a.lo >= 0, below = a.hi <= 0;
        return {Select(above, a.lo, Select(below, -a.hi, V{})), Select(above, a.hi, Select(below, -a.lo, Most(-a.lo, a.hi)))};
    } else if constexpr (op == Op::Min) {
        return {Least(a.lo, b.lo), Least(a.hi, b.hi)};
    } else {
        static_assert(op == Op::Max);
        return {Most(a.lo, b.lo), Most(a.hi, b.hi)};
    }
}

// A register's lanes: 2 kLanes doubles from L + 2 kLanes r, the inner pass's lower and
// upper bounds, then the outer pass's. The lanes' code names each register by that
// offset, 2 kLanes r (in the truth registers' array for a truth register).
inline Lanes Get(const double* L, std::ptrdiff_t at, bool outer) {
    const double* p = L + at + (outer ? kLanes : 0);
    return {Load(p), Load(p + 2)};
}
inline void Set(double* L, std::ptrdiff_t at, bool outer, const Lanes& v) {
    double* p = L + at + (outer ? kLanes : 0);
    Store(p, v.lo);
    Store(p + 2, v.hi);
}
inline std::ptrdiff_t At(int r) { return std::ptrdiff_t{2 * kLanes} * r; }

// One instruction of the lanes' code: kCodeStride entries, the operation, the offsets of
// its operands a, b (a again for a unary one), c and d, and of its result. Beside the
// instructions of the run (c and d unused) the lanes' code has fused ones: a conjunction
// of two relations, And(r1(a, b), r2(c, d)), r1 and r2 each Le or Lt, where the run
// computes the two relations just before the And and reads them nowhere else.
constexpr int kCodeStride = 6;
struct LaneInstruction {
    int op;  // an Op, or one of the fused ones below
    std::ptrdiff_t a, b, c, d, dst;
};
inline LaneInstruction Decode(const std::ptrdiff_t* c) {
    return {static_cast<int>(c[0]), c[1], c[2], c[3], c[4], c[5]};
}
constexpr int kAndLeLe = static_cast<int>(Op::Not) + 1, kAndLeLt = kAndLeLe + 1, kAndLtLe = kAndLeLe + 2,
              kAndLtLt = kAndLeLe + 3;
// A sum of products and squares: Add(p(a, b), q(c, d)), p and q each Mul or Sqr (kAddOf +
// 2 [p is Sqr] + [q is Sqr]); Add(p(a, b), c) and Add(c, p(a, b)) (kAddWith + 2 [p is
// Sqr] + [p is Add's second operand]). The run computes p (and q) just before the Add and
// reads them nowhere else.
constexpr int kAddOf = kAndLeLe + 4, kAddWith = kAddOf + 4;
constexpr int Code(Op op) { return static_cast<int>(op); }

// The least lower and the greatest upper bound written, over the four lanes.
struct Extremes {
    V lo = Splat(kInf), hi = Splat(-kInf);
    void Add(const Lanes& v) {
        lo = Least(lo, v.lo);
        hi = Most(hi, v.hi);
    }
    bool Finite() const {
        const M finite = Opaque(lo > -kInf) & Opaque(hi < kInf);
        return finite[0] && finite[1];
    }
};

// op on one pass's lanes of its operands, the outer pass's result a step outwards.
template <Op op, bool Guarded, bool Outer>
[[gnu::always_inline]] inline Lanes Compute(const Lanes& a, const Lanes& b) {
    Lanes n = Nearest<op, Guarded>(a, b);
    if constexpr (Outer && OperatorOf(op).rounds) {  // as Step<op, true>
        n.lo = op == Op::Sqr ? Select(n.lo == 0, V{}, Down<Guarded>(n.lo)) : Down<Guarded>(n.lo);
        n.hi = Up<Guarded>(n.hi);
    }
    return n;
}

// op on registers a and b (a again for a unary op) of pass Outer.
template <Op op, bool Guarded, bool Outer>
[[gnu::always_inline]] inline Lanes Compute(const double* L, std::ptrdiff_t a, std::ptrdiff_t b, Extremes& seen) {
    const Lanes r = Compute<op, Guarded, Outer>(Get(L, a, Outer), Get(L, b, Outer));
    if constexpr (!Guarded) seen.Add(r);
    return r;
}

template <Op op, bool Guarded>
[[gnu::always_inline]] inline void LaneStep(const LaneInstruction& i, double* L, Extremes& seen) {
    Set(L, i.dst, false, Compute<op, Guarded, false>(L, i.a, i.b, seen));
    Set(L, i.dst, true, Compute<op, Guarded, true>(L, i.a, i.b, seen));
}

// Add(p(a, b), q(c, d)) without writing p and q.
template <Op p, Op q, bool Guarded>
[[gnu::always_inline]] inline void LaneAddOf(const LaneInstruction& i, double* L, Extremes& seen) {
    const auto pass = [&]<bool Outer>() {
        const Lanes first = Compute<p, Guarded, Outer>(L, i.a, i.b, seen);
        const Lanes sum = Compute<Op::Add, Guarded, Outer>(first, Compute<q, Guarded, Outer>(L, i.c, i.d, seen));
        if constexpr (!Guarded) seen.Add(sum);
        Set(L, i.dst, Outer, sum);
    };
    pass.template operator()<false>();
    pass.template operator()<true>();
}

// Add(p(a, b), register c), or with First false Add(register c, p(a, b)), without writing p.
template <Op p, bool First, bool Guarded>
[[gnu::always_inline]] inline void LaneAddWith(const LaneInstruction& i, double* L, Extremes& seen) {
    const auto pass = [&]<bool Outer>() {
        const Lanes r = Compute<p, Guarded, Outer>(L, i.a, i.b, seen), other = Get(L, i.c, Outer);
        const Lanes sum = First ? Compute<Op::Add, Guarded, Outer>(r, other) : Compute<Op::Add, Guarded, Outer>(other, r);
        if constexpr (!Guarded) seen.Add(sum);
        Set(L, i.dst, Outer, sum);
    };
    pass.template operator()<false>();
    pass.template operator()<true>();
}

// An operation with a quick kernel and no lane case: lane by lane through the table.
// (It decodes its instruction itself: the hot path keeps its own in registers.)
[[gnu::noinline, gnu::cold]] void LaneStepByTable(const std::ptrdiff_t* code, double* L) {
    const LaneInstruction i = Decode(code);
    const Operator& e = OperatorOf(static_cast<Op>(i.op));
    double* z = L + i.dst;
    const double* a = L + i.a;
    const double* b = L + i.b;
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 2; ++k) {
            const int lo = pass * kLanes + k, hi = lo + 2;
            const rinterval n = e.nearest({a[lo], a[hi]}, {b[lo], b[hi]});
            const bool step = pass == 1 && e.rounds;
            z[lo] = step ? Down(n.lo) : n.lo;
            z[hi] = step ? Up(n.hi) : n.hi;
        }
}

// Where each lane of a truth register is true and where false (neither: undetermined),
// for one pass.
struct TruthLanes {
    M t, f;
};
inline TruthLanes GetT(const long long* T, std::ptrdiff_t at, bool outer) {
    const long long* p = T + at + (outer ? kLanes : 0);
    return {LoadMask(p), LoadMask(p + 2)};
}
inline void SetT(long long* T, std::ptrdiff_t at, bool outer, const TruthLanes& v) {
    long long* p = T + at + (outer ? kLanes : 0);
    StoreMask(p, v.t);
    StoreMask(p + 2, v.f);
}

// Relate<op>(a, b, true), lane by lane. Without Guarded no operand is empty (the pass
// starts from boxes that are not, and gives none on finite bounds).
template <Op op, bool Guarded>
inline TruthLanes LaneRelate(const Lanes& a, const Lanes& b) {
    M empty{};
    if constexpr (Guarded) empty = ~Opaque(a.lo <= a.hi) | ~Opaque(b.lo <= b.hi);
    M always, never;
    if constexpr (op == Op::Le) {
        always = Opaque(a.hi <= b.lo);
        never = Opaque(a.lo > b.hi);
    } else if constexpr (op == Op::Lt) {
        always = Opaque(a.hi < b.lo);
        never = Opaque(a.lo >= b.hi);
    } else {
        always = Opaque(a.lo == a.hi) & Opaque(b.lo == b.hi) & Opaque(a.lo == b.lo) & Opaque(Magnitude(a.lo) < kInf);
        never = Opaque(a.hi < b.lo) | Opaque(b.hi < a.lo);
    }
    const M f = empty | never;
    return {always & ~f, f};
}
template <Op op, bool Guarded>
[[gnu::always_inline]] inline void LaneCompare(const LaneInstruction& i, const double* L, long long* T) {
    for (const bool outer : {false, true})
        SetT(T, i.dst, outer, LaneRelate<op, Guarded>(Get(L, i.a, outer), Get(L, i.b, outer)));
}
// And(r1(a, b), r2(c, d)), without writing the relations.
template <Op r1, Op r2, bool Guarded>
[[gnu::always_inline]] inline void LaneBoth(const LaneInstruction& i, const double* L, long long* T) {
    for (const bool outer : {false, true}) {
        const TruthLanes p = LaneRelate<r1, Guarded>(Get(L, i.a, outer), Get(L, i.b, outer));
        const TruthLanes q = LaneRelate<r2, Guarded>(Get(L, i.c, outer), Get(L, i.d, outer));
        SetT(T, i.dst, outer, {p.t & q.t, p.f | q.f});
    }
}
// And, Or, Not (op's kind) over both passes.
template <Op op>
[[gnu::always_inline]] inline void LaneConnect(const LaneInstruction& i, long long* T) {
    for (const bool outer : {false, true}) {
        const TruthLanes p = GetT(T, i.a, outer);
        if constexpr (op == Op::Not) {
            SetT(T, i.dst, outer, {p.f, p.t});
        } else {
            const TruthLanes q = GetT(T, i.b, outer);
            if constexpr (op == Op::And) SetT(T, i.dst, outer, {p.t & q.t, p.f | q.f});
            else SetT(T, i.dst, outer, {p.t | q.t, p.f & q.f});
        }
    }
}

// The run over the lanes, the variables in place. Without Guarded, whether every bound
// it wrote was finite (else the lanes are to be computed again, with the guards).
template <bool Guarded>
bool LanePass(std::span<const std::ptrdiff_t> code, double* L, long long* T, const Lanes& x, const Lanes& y) {
    Extremes seen;
    seen.Add(x);
    seen.Add(y);
    for (const std::ptrdiff_t* c = code.data(); c != code.data() + code.size(); c += kCodeStride) {
        const LaneInstruction i = Decode(c);
        switch (i.op) {
            case Code(Op::Neg): LaneStep<Op::Neg, Guarded>(i, L, seen); break;
            case Code(Op::Add): LaneStep<Op::Add, Guarded>(i, L, seen); break;
            case Code(Op::Sub): LaneStep<Op::Sub, Guarded>(i, L, seen); break;
            case Code(Op::Mul): LaneStep<Op::Mul, Guarded>(i, L, seen); break;
            case Code(Op::Sqr): LaneStep<Op::Sqr, Guarded>(i, L, seen); break;
            case Code(Op::Abs): LaneStep<Op::Abs, Guarded>(i, L, seen); break;
            case Code(Op::Min): LaneStep<Op::Min, Guarded>(i, L, seen); break;
            case Code(Op::Max): LaneStep<Op::Max, Guarded>(i, L, seen); break;
            case Code(Op::Le): LaneCompare<Op::Le, Guarded>(i, L, T); break;
            case Code(Op::Lt): LaneCompare<Op::Lt, Guarded>(i, L, T); break;
            case Code(Op::Eq): LaneCompare<Op::Eq, Guarded>(i, L, T); break;
            case Code(Op::And): LaneConnect<Op::And>(i, T); break;
            case Code(Op::Or): LaneConnect<Op::Or>(i, T); break;
            case Code(Op::Not): LaneConnect<Op::Not>(i, T); break;
            case kAndLeLe: LaneBoth<Op::Le, Op::Le, Guarded>(i, L, T); break;
            case kAndLeLt: LaneBoth<Op::Le, Op::Lt, Guarded>(i, L, T); break;
            case kAndLtLe: LaneBoth<Op::Lt, Op::Le, Guarded>(i, L, T); break;
            case kAndLtLt: LaneBoth<Op::Lt, Op::Lt, Guarded>(i, L, T); break;
            case kAddOf: LaneAddOf<Op::Mul, Op::Mul, Guarded>(i, L, seen); break;
            case kAddOf + 1: LaneAddOf<Op::Mul, Op::Sqr, Guarded>(i, L, seen); break;
            case kAddOf + 2: LaneAddOf<Op::Sqr, Op::Mul, Guarded>(i, L, seen); break;
            case kAddOf + 3: LaneAddOf<Op::Sqr, Op::Sqr, Guarded>(i, L, seen); break;
            case kAddWith: LaneAddWith<Op::Mul, true, Guarded>(i, L, seen); break;
            case kAddWith + 1: LaneAddWith<Op::Mul, false, Guarded>(i, L, seen); break;
            case kAddWith + 2: LaneAddWith<Op::Sqr, true, Guarded>(i, L, seen); break;
            case kAddWith + 3: LaneAddWith<Op::Sqr, false, Guarded>(i, L, seen); break;
            default:
                LaneStepByTable(c, L);
                if constexpr (!Guarded)
                    for (const bool outer : {false, true}) seen.Add(Get(L, i.dst, outer));
                break;
        }
    }
    return Guarded || seen.Finite();
}

inline tbool Lane(const TruthLanes& v, int k) { return v.t[k] ? tb_true : v.f[k] ? tb_false : tb_maybe; }

}  // namespace

namespace {

// The lanes' code of a run whose answer is truth register `result`: its instructions, a
// conjunction of two relations fused where the run allows.
std::vector<std::ptrdiff_t> LaneCode(std::span<const Instruction> run, int result) {
    // How often each register is read, truth registers apart.
    std::vector<int> reads, truthReads;
    for (const Instruction& i : run) {
        std::vector<int>& count = ReadsTruth(i.op) ? truthReads : reads;
        for (const int r : {i.a, i.b}) {
            if (r < 0) continue;
            if (count.size() <= static_cast<std::size_t>(r)) count.resize(static_cast<std::size_t>(r) + 1, 0);
            ++count[static_cast<std::size_t>(r)];
        }
    }
    const auto once = [](const std::vector<int>& count, int r) {
        return static_cast<std::size_t>(r) < count.size() && count[static_cast<std::size_t>(r)] == 1;
    };
    // A relation whose truth only the next instructions read; a product or a square whose
    // value only the sum after it reads.
    const auto relation = [&](const Instruction& i) {
        return (i.op == Op::Le || i.op == Op::Lt) && i.dst != result && once(truthReads, i.dst);
    };
    const auto term = [&](const Instruction& i) { return (i.op == Op::Mul || i.op == Op::Sqr) && once(reads, i.dst); };
    const auto sqr = [](const Instruction& i) { return i.op == Op::Sqr ? 2 : 0; };
    const auto reads2 = [](const Instruction& i, int r, int s) { return (i.a == r && i.b == s) || (i.a == s && i.b == r); };
    const auto operands = [](const Instruction& i) { return std::pair{At(i.a), At(i.b >= 0 ? i.b : i.a)}; };
    std::vector<std::ptrdiff_t> code;
    for (std::size_t k = 0; k < run.size(); ++k) {
        const Instruction& i = run[k];
        const Instruction* next = k + 1 < run.size() ? &run[k + 1] : nullptr;
        const Instruction* last = k + 2 < run.size() ? &run[k + 2] : nullptr;
        const auto [a, b] = operands(i);
        if (last && relation(i) && relation(*next) && last->op == Op::And && i.dst != next->dst &&
            reads2(*last, i.dst, next->dst)) {  // And commutes: the relations in either order
            const int fused = kAndLeLe + (i.op == Op::Lt ? 2 : 0) + (next->op == Op::Lt ? 1 : 0);
            code.insert(code.end(), {fused, a, b, At(next->a), At(next->b), At(last->dst)});
            k += 2;
        } else if (last && term(i) && term(*next) && last->op == Op::Add && i.dst != next->dst &&
                   reads2(*last, i.dst, next->dst)) {
            // The terms in the sum's order.
            const Instruction& p = last->a == i.dst ? i : *next;
            const Instruction& q = last->a == i.dst ? *next : i;
            const auto [c, d] = operands(q);
            const auto [pa, pb] = operands(p);
            code.insert(code.end(), {kAddOf + sqr(p) + sqr(q) / 2, pa, pb, c, d, At(last->dst)});
            k += 2;
        } else if (next && term(i) && next->op == Op::Add && (next->a == i.dst) != (next->b == i.dst)) {
            const bool first = next->a == i.dst;
            code.insert(code.end(), {kAddWith + sqr(i) + (first ? 0 : 1), a, b, At(first ? next->b : next->a), 0,
                                     At(next->dst)});
            k += 1;
        } else {
            code.insert(code.end(), {static_cast<std::ptrdiff_t>(i.op), a, b, 0, 0, At(i.dst)});
        }
    }
    return code;
}

}  // namespace

void SetProgram::PrepareLanes() {
    laneValues_.assign(static_cast<std::size_t>(2 * kLanes) * values_.size(), 0.0);
    laneTruths_.assign(static_cast<std::size_t>(2 * kLanes) * truths_.size(), 0);
    const rinterval entire = Entire();
    lanesFinite_ = true;
    for (const Instruction& i : Code().first(static_cast<std::size_t>(firstRun_))) {
        // The constants, and the variables after the unknowns (unbounded: the boxes
        // classified side by side have only the two).
        const rinterval c = i.op == Op::Const ? i.c : entire;
        if (i.op == Op::Const || (i.n != 0 && i.n != 1)) lanesFinite_ = lanesFinite_ && std::isfinite(c.lo) && std::isfinite(c.hi);
        for (const bool outer : {false, true}) Set(laneValues_.data(), At(i.dst), outer, {Splat(c.lo), Splat(c.hi)});
    }
    laneCode_ = LaneCode(Code().subspan(static_cast<std::size_t>(firstRun_)), result_);
}

void SetProgram::QuickLanes(const rinterval (&a)[2], const rinterval (&b)[2], tbool (&inner)[2], tbool (&outer)[2]) {
    double* L = laneValues_.data();
    long long* T = laneTruths_.data();
    const Lanes x{V{a[0].lo, b[0].lo}, V{a[0].hi, b[0].hi}}, y{V{a[1].lo, b[1].lo}, V{a[1].hi, b[1].hi}};
    for (const bool pass : {false, true}) {
        if (x_ >= 0) Set(L, At(x_), pass, x);
        if (y_ >= 0) Set(L, At(y_), pass, y);
    }
    // The unknowns' bounds are the first seen: an infinite one sends the lanes to the
    // guarded pass.
    if (!lanesFinite_ || !LanePass<false>(laneCode_, L, T, x, y)) LanePass<true>(laneCode_, L, T, x, y);
    const TruthLanes in = GetT(T, At(result_), false), out = GetT(T, At(result_), true);
    inner[0] = Lane(in, 0);
    inner[1] = Lane(in, 1);
    outer[0] = Lane(out, 0);
    outer[1] = Lane(out, 1);
}

rinterval SetProgram::SideBySideValue(int r, int lane) const {
    const double* p = laneValues_.data() + At(r) + (lane >= 2 ? kLanes : 0) + lane % 2;
    return {p[0], p[2]};
}

tbool SetProgram::SideBySideResult(int lane) const {
    return Lane(GetT(laneTruths_.data(), At(result_), lane >= 2), lane % 2);
}

// Whether the quick pass can stand for the full evaluation of op: the loads, the entries
// with a quick kernel, the relations and the connectives.
bool QuickOp(Op op) {
    return op == Op::Const || op == Op::Var || OperatorOf(op).nearest != nullptr || WritesTruth(op);
}
