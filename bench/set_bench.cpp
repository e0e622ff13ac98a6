// The compiled set's Classify against the built-in ring test, on the boxes the default
// paving tests (the ring over [-3, 3]² at 0.01), and the cost of compiling a formula.
#include <benchmark/benchmark.h>

#include <vector>

#include "box/box.h"
#include "set/set.h"
#include "sivia/ringtest.h"

namespace {

// Plain doubles, so that one list can feed both the interval constructor and Classify.
struct Bounds {
    double xlo, xhi, ylo, yhi;
};

// Every box the default paving tests, in paving order.
void Collect(const box& X, std::vector<Bounds>& out) {
    const int k = AxisWidest(X);
    // A box this small becomes a leaf without a ring test, so it is not recorded. The boxes that
    // are recorded include those the test decides at once.
    if (Width(X[k]) < 0.01) return;
    out.push_back({Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2])});
    if (RingTest(X) == tb_maybe) {
        box B1(2, true), B2(2, true);
        Bisect(X, B1, B2, k);
        Collect(B1, out);
        Collect(B2, out);
    }
}

const std::vector<Bounds>& Boxes() {
    // Built on the first call and shared afterwards. The benchmarks fetch it before their timed
    // loop, so the collecting is never timed.
    static const std::vector<Bounds> boxes = [] {
        std::vector<Bounds> v;
        box X(2, true);
        X[1] = interval(-3.0, 3.0);
        X[2] = interval(-3.0, 3.0);
        Collect(X, v);
        return v;
    }();
    return boxes;
}

void BM_RingTest(benchmark::State& state) {
    const std::vector<Bounds>& boxes = Boxes();
    box X(2, true);
    for (auto _ : state)
        for (const Bounds& b : boxes) {
            // Building the two intervals is part of the measured time, whereas Classify takes the
            // bare bounds.
            X[1] = interval(b.xlo, b.xhi);
            X[2] = interval(b.ylo, b.yhi);
            benchmark::DoNotOptimize(RingTest(X));
        }
    // One iteration sweeps the whole list, so the items are boxes and the rate reads as boxes per
    // second.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(boxes.size()));
}
BENCHMARK(BM_RingTest);

void Classify(benchmark::State& state, const char* formula) {
    const std::vector<Bounds>& boxes = Boxes();
    SetProgram set = ParseSet(formula).program;
    for (auto _ : state)
        for (const Bounds& b : boxes) benchmark::DoNotOptimize(set.Classify(b.xlo, b.xhi, b.ylo, b.yhi));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(boxes.size()));
}
// Two boxes at a time, side by side (as the paver gives it the halves of a split); the
// time per box.
void ClassifyByTwo(benchmark::State& state, const char* formula) {
    const std::vector<Bounds>& boxes = Boxes();
    SetProgram set = ParseSet(formula).program;
    for (auto _ : state)
        for (std::size_t k = 0; k + 1 < boxes.size(); k += 2) {
            tbool a, b;
            set.Classify(boxes[k], boxes[k + 1], a, b);
            benchmark::DoNotOptimize(a.value + b.value);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(boxes.size() / 2 * 2));
}
BENCHMARK_CAPTURE(Classify, ring, "1 <= x^2 + y^2 + x*y <= 2");
BENCHMARK_CAPTURE(ClassifyByTwo, ring, "1 <= x^2 + y^2 + x*y <= 2");
BENCHMARK_CAPTURE(ClassifyByTwo, lemniscate, "(x^2 + y^2)^2 <= 2*(x^2 - y^2)");
BENCHMARK_CAPTURE(Classify, lemniscate, "(x^2 + y^2)^2 <= 2*(x^2 - y^2)");
BENCHMARK_CAPTURE(Classify, sine, "0 <= y <= sin(x)");
BENCHMARK_CAPTURE(Classify, domain, "not y <= sqrt(x) or log(x) > y");

void BM_ParseRing(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ParseSet("1 <= x^2 + y^2 + x*y <= 2"));
}
BENCHMARK(BM_ParseRing);

}  // namespace

BENCHMARK_MAIN();
