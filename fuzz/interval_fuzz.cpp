// Properties of the interval operations on operands the fuzzer chooses; a violation
// prints the operands and aborts. Only finite endpoints are checked: inputs with an
// infinite or NaN endpoint are skipped (a product may still overflow to infinity,
// which the properties allow, but never meets inf * 0).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bytes.h"
#include "interval/interval.h"
#include "interval/tbool.h"

namespace {

// An endpoint: any bit pattern, a small multiple of 1/4 (so that signs, zeros and ties
// between products come up often), or a signed zero.
double Endpoint(FuzzBytes& in) {
    const std::uint8_t mode = in.Byte();
    const std::uint64_t w = in.Word();
    switch (mode % 4) {
        case 0:
        case 1: {
            double v;
            std::memcpy(&v, &w, sizeof v);
            return v;
        }
        case 2:
            return static_cast<double>(static_cast<int>(w % 33) - 16) * 0.25;
        default:
            return w & 1 ? -0.0 : 0.0;
    }
}

struct Operand {
    interval value;
    double a, b;  // what it was built from; b = a for a point
    bool point;
};

// Constructor 3 from two endpoints, or the point of constructor 2 from the first.
Operand Build(FuzzBytes& in, std::uint8_t flags, int shift) {
    Operand o{interval(), Endpoint(in), Endpoint(in), (flags >> shift & 1) != 0};
    if (o.point) o.b = o.a;
    o.value = o.point ? interval(o.a) : interval(o.a, o.b);
    o.value.isempty = (flags >> (shift + 1) & 1) != 0;
    return o;
}

void Print(const char* name, const interval& x) {
    std::fprintf(stderr, "  %s = {inf %a, sup %a, isinterval %d, isempty %d}\n", name, x.inf, x.sup, x.isinterval,
                 x.isempty);
}

[[noreturn]] void Fail(const char* property, const interval& a, const interval& b, const interval& r) {
    std::fprintf(stderr, "interval_fuzz: %s\n", property);
    Print("a", a);
    Print("b", b);
    Print("result", r);
    std::abort();
}

double Min(double p, double q) { return q < p ? q : p; }
double Max(double p, double q) { return q > p ? q : p; }

void CheckConstructor(const Operand& o) {
    const interval& x = o.value;
    if (o.point) {
        if (x.isinterval || x.inf != o.a) Fail("constructor 2 does not give the point", x, x, x);
        return;
    }
    if (!(x.inf <= x.sup)) Fail("constructor 3 gives inf > sup", x, x, x);
    if (x.inf != Min(o.a, o.b) || x.sup != Max(o.a, o.b) || x.isinterval != (o.a != o.b))
        Fail("constructor 3 does not order its two bounds", x, x, x);
}

void CheckProduct(const interval& a, const interval& b) {
    const interval r = a * b;
    const double lo1 = Inf(a), hi1 = Sup(a), lo2 = Inf(b), hi2 = Sup(b);
    const double p1 = lo1 * lo2, p2 = lo1 * hi2, p3 = hi1 * lo2, p4 = hi1 * hi2;
    const double lo = Min(Min(p1, p2), Min(p3, p4)), hi = Max(Max(p1, p2), Max(p3, p4));
    if (Inf(r) != lo || Sup(r) != hi) Fail("a * b is not [min, max] of the four endpoint products", a, b, r);
    if (!(Inf(r) <= Sup(r))) Fail("a * b has inf > sup", a, b, r);
}

void CheckSquare(const interval& a) {
    const interval r = Sqr(a);
    const double lo = Inf(a), hi = Sup(a);
    if (Inf(r) < 0.0) Fail("Sqr(a) has a lower bound below 0", a, a, r);
    const bool straddles = lo < 0.0 && hi > 0.0;
    if (straddles && Inf(r) != 0.0) Fail("Sqr(a) of an interval straddling 0 does not start at 0", a, a, r);
    const double expectLo = straddles ? 0.0 : Min(lo * lo, hi * hi);
    if (Inf(r) != expectLo || Sup(r) != Max(lo * lo, hi * hi)) Fail("Sqr(a) is not the range of x² over a", a, a, r);
}

void CheckInclusion(const interval& a, const interval& b) {
    const tbool t = In(a, b);
    const bool disjoint = Disjoint(a, b);
    if ((t == tb_false) != disjoint) Fail("In(a, b) is tb_false but not exactly when Disjoint(a, b)", a, b, a);
    if ((t == tb_true) != (!disjoint && Subset(a, b)))
        Fail("In(a, b) is tb_true but not exactly when not disjoint and a subset", a, b, a);
    if (disjoint != Disjoint(b, a)) Fail("Disjoint is not symmetric", a, b, b);
    // Two non-empty intervals are disjoint exactly when they share no point.
    if (!a.isempty && !b.isempty && disjoint != (Max(Inf(a), Inf(b)) > Min(Sup(a), Sup(b))))
        Fail("Disjoint(a, b) disagrees with the intervals' common points", a, b, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const std::uint8_t flags = in.Byte();  // bits 0, 2: a, b is a point; bits 1, 3: a, b is empty
    const Operand a = Build(in, flags, 0), b = Build(in, flags, 2);
    for (double v : {a.a, a.b, b.a, b.b})
        if (!std::isfinite(v)) return 0;

    CheckConstructor(a);
    CheckConstructor(b);
    CheckProduct(a.value, b.value);
    CheckProduct(b.value, a.value);
    CheckSquare(a.value);
    CheckInclusion(a.value, b.value);
    CheckInclusion(b.value, a.value);
    return 0;
}
