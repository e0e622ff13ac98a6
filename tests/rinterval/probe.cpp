// Reads cases from stdin, one a line: an operation's name and four doubles as 16 hex digits of
// their bits (a.lo a.hi b.lo b.hi; b is unused by one-argument operations, and b.lo is the
// exponent of "pown"). Writes one line a case: the result's lo and hi the same way (TanPoleFree
// gives 0 or 1 as both). Built for every target, so that the results of each are checked
// against MPFR on the build machine; it uses nothing of the C library's mathematics itself.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "rinterval/rinterval.h"

namespace {

double FromHex(const char* s) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const char c = s[i];
        bits = bits << 4 | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void PutHex(double d, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 15; i >= 0; --i, bits >>= 4) out[i] = "0123456789abcdef"[bits & 15];
}

bool Evaluate(const char* op, const rinterval& a, const rinterval& b, rinterval& r) {
    struct Unary { const char* name; rinterval (*f)(const rinterval&); };
    static const Unary unary[] = {{"neg", [](const rinterval& x) { return -x; }},
                                  {"sqr", Sqr}, {"sqrt", Sqrt}, {"exp", Exp}, {"log", Log}, {"sin", Sin},
                                  {"cos", Cos}, {"tan", Tan}, {"atan", Atan}, {"abs", Abs}};
    struct Binary { const char* name; rinterval (*f)(const rinterval&, const rinterval&); };
    static const Binary binary[] = {
        {"add", [](const rinterval& x, const rinterval& y) { return x + y; }},
        {"sub", [](const rinterval& x, const rinterval& y) { return x - y; }},
        {"mul", [](const rinterval& x, const rinterval& y) { return x * y; }},
        {"div", [](const rinterval& x, const rinterval& y) { return x / y; }},
        {"powr", [](const rinterval& x, const rinterval& y) { return Pow(x, y); }},
        {"min", Min}, {"max", Max}, {"hull", Hull}, {"intersect", Intersect}};
    for (const Unary& u : unary)
        if (std::strcmp(op, u.name) == 0) return r = u.f(a), true;
    for (const Binary& f : binary)
        if (std::strcmp(op, f.name) == 0) return r = f.f(a, b), true;
    if (std::strcmp(op, "pown") == 0) return r = Pow(a, static_cast<int>(b.lo)), true;
    if (std::strcmp(op, "tanpolefree") == 0) {
        const double v = TanPoleFree(a) ? 1 : 0;
        return r = {v, v}, true;
    }
    if (std::strcmp(op, "pi") == 0) return r = Pi(), true;
    if (std::strcmp(op, "e") == 0) return r = E(), true;
    return false;
}

}  // namespace

int main() {
#if defined(__FMA__) && defined(__x86_64__)
    if (!__builtin_cpu_supports("fma")) return 77;  // the build for processors with one: skipped here
#endif
    char line[256], op[32];
    while (std::fgets(line, sizeof line, stdin)) {
        const char* p = std::strchr(line, ' ');
        if (!p || p - line >= static_cast<long>(sizeof op) || std::strlen(p) < 4 * 17) {
            std::fprintf(stderr, "probe: bad line: %s", line);
            return 2;
        }
        std::memcpy(op, line, static_cast<std::size_t>(p - line));
        op[p - line] = 0;
        const rinterval a{FromHex(p + 1), FromHex(p + 18)}, b{FromHex(p + 35), FromHex(p + 52)};
        rinterval r;
        if (!Evaluate(op, a, b, r)) {
            std::fprintf(stderr, "probe: unknown operation %s\n", op);
            return 2;
        }
        char out[35];
        PutHex(r.lo, out);
        out[16] = ' ';
        PutHex(r.hi, out + 17);
        out[33] = '\n';
        out[34] = 0;
        std::fputs(out, stdout);
    }
    return 0;
}
