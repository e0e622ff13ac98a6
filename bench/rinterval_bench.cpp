// The outward-rounded operations, each over a spread of arguments: the time per call.
//   build/bench/rinterval_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rinterval/rinterval.h"

namespace {

// 1024 narrow intervals with midpoints in [lo, hi], as a paving's boxes give.
std::vector<rinterval> Arguments(double lo, double hi) {
    // The fixed seed gives every run the same arguments, so times from different runs compare like
    // with like.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> mid(lo, hi), width(0, 0.01);
    std::vector<rinterval> v(1024);
    for (rinterval& x : v) {
        const double m = mid(rng), w = width(rng);
        // The ends can pass lo or hi by almost 0.01, so the callers' ranges leave room: a divisor
        // drawn from 0.5 up stays above 0.49, a logarithm's argument from 0.1 stays above 0.09,
        // and a tangent's from 1.5 stays below 1.51, short of the pole at pi/2.
        x = {m - w, m + w};
    }
    return v;
}

template <class F>
void Unary(benchmark::State& state, F f, double lo, double hi) {
    const std::vector<rinterval> args = Arguments(lo, hi);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(args[i]));
        // The mask wraps the index at 1024, the number of arguments, and works only while that
        // count is a power of two equal to the mask plus one.
        i = (i + 1) & 1023;
    }
}

template <class F>
void Binary(benchmark::State& state, F f) {
    const std::vector<rinterval> a = Arguments(-3, 3), b = Arguments(0.5, 3);
    std::size_t i = 0;
    for (auto _ : state) {
        // Seven is odd, so i * 7 modulo 1024 visits every element of b once per cycle, in another
        // order than a: i = 200 pairs a[200] with b[376].
        benchmark::DoNotOptimize(f(a[i], b[(i * 7) & 1023]));
        i = (i + 1) & 1023;
    }
}

void Add(benchmark::State& s) { Binary(s, [](const rinterval& x, const rinterval& y) { return x + y; }); }
void Mul(benchmark::State& s) { Binary(s, [](const rinterval& x, const rinterval& y) { return x * y; }); }
void Div(benchmark::State& s) { Binary(s, [](const rinterval& x, const rinterval& y) { return x / y; }); }
// The ring's left side, x^2 + y^2 + x y, on one box.
void Ring(benchmark::State& s) {
    Binary(s, [](const rinterval& x, const rinterval& y) { return Sqr(x) + Sqr(y) + x * y; });
}
// This function hides an outer Sqr from ordinary lookup, so the call in the lambda finds the
// interval one through its argument's type. The same holds for the benchmarks below that share a
// name with the operation they time.
void Sqr(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Sqr(x); }, -3, 3); }
void Sqrt(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Sqrt(x); }, 0, 9); }
void PowInt(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Pow(x, 5); }, -3, 3); }
void Exp(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Exp(x); }, -3, 3); }
void Log(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Log(x); }, 0.1, 9); }
void Sin(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Sin(x); }, -10, 10); }
void Cos(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Cos(x); }, -10, 10); }
void Tan(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Tan(x); }, -1.5, 1.5); }
void Atan(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Atan(x); }, -10, 10); }
void PowReal(benchmark::State& s) { Unary(s, [](const rinterval& x) { return Pow(x, rinterval{0.5, 0.75}); }, 0.1, 9); }

// The ring 1 <= x^2 + y^2 + xy <= 2 paved depth first at 0.01 over [-3, 3]^2 (16346 leaves),
// with these intervals and, for scale, with plain round-to-nearest bounds in the same loop.
struct Nearest {
    double lo, hi;
};
// The three terms are bounded separately and then added, so the result can be wider than the true
// range. For x = y = [-1, 1] it gives [-1, 3], although the expression itself never falls below 0.
Nearest RingNearest(const Nearest& x, const Nearest& y) {
    const auto sqr = [](const Nearest& a) {
        if (a.lo >= 0) return Nearest{a.lo * a.lo, a.hi * a.hi};
        if (a.hi <= 0) return Nearest{a.hi * a.hi, a.lo * a.lo};
        // Here the interval straddles zero, so the square's minimum is 0 and its maximum comes
        // from the end farther from zero: [-1, 2] gives [0, 4].
        const double m = std::max(-a.lo, a.hi);
        return Nearest{0, m * m};
    };
    const double p[4] = {x.lo * y.lo, x.lo * y.hi, x.hi * y.lo, x.hi * y.hi};
    const Nearest sx = sqr(x), sy = sqr(y);
    return {sx.lo + sy.lo + *std::min_element(p, p + 4), sx.hi + sy.hi + *std::max_element(p, p + 4)};
}

template <class I, class F>
long PaveRing(F ring) {
    struct Box {
        I x, y;
    };
    std::vector<Box> stack{{{-3, 3}, {-3, 3}}};
    long leaves = 0;
    while (!stack.empty()) {
        // The box has to be copied, since pop_back destroys the element and the pushes below may
        // reallocate the stack.
        const Box b = stack.back();
        stack.pop_back();
        const double wx = b.x.hi - b.x.lo, wy = b.y.hi - b.y.lo;
        // Checked before the ring test, so the smallest boxes count as leaves without being
        // evaluated. A side of 6 gets there after ten halvings: 6/512 is about 0.0117, 6/1024
        // about 0.0059.
        if (wx < 0.01 && wy < 0.01) {
            ++leaves;
            continue;
        }
        const I v = ring(b.x, b.y);
        if ((v.lo >= 1 && v.hi <= 2) || v.hi < 1 || v.lo > 2) {
            ++leaves;
            continue;
        }
        if (wx >= wy) {
            const double m = (b.x.lo + b.x.hi) * 0.5;
            // The upper half goes on first so that the lower half is popped first, which keeps the
            // walk depth first from low to high.
            stack.push_back({{m, b.x.hi}, b.y});
            stack.push_back({{b.x.lo, m}, b.y});
        } else {
            const double m = (b.y.lo + b.y.hi) * 0.5;
            stack.push_back({b.x, {m, b.y.hi}});
            stack.push_back({b.x, {b.y.lo, m}});
        }
    }
    return leaves;
}

void RingPaving(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PaveRing<rinterval>([](const rinterval& x, const rinterval& y) { return Sqr(x) + Sqr(y) + x * y; }));
}
void RingPavingNearest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PaveRing<Nearest>(RingNearest));
}

BENCHMARK(RingPaving)->Unit(benchmark::kMillisecond);
BENCHMARK(RingPavingNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(Add);
BENCHMARK(Mul);
BENCHMARK(Div);
BENCHMARK(Ring);
BENCHMARK(Sqr);
BENCHMARK(Sqrt);
BENCHMARK(PowInt);
BENCHMARK(Exp);
BENCHMARK(Log);
BENCHMARK(Sin);
BENCHMARK(Cos);
BENCHMARK(Tan);
BENCHMARK(Atan);
BENCHMARK(PowReal);

}  // namespace

BENCHMARK_MAIN();
