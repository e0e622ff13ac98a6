// The general paver against the ring's own: the same click at 64x64 (where painting is
// small, so the paving dominates) by the built-in ring path and by PaveSet, and the
// general paver's leaves per second as epsilon shrinks. Before timing anything it checks
// that the paths being compared paint the same picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/set_options.h"
#include "platform/offscreen/offscreen.h"

namespace {

constexpr int kSide = 64;

// A form on a 64x64 client area, paving by the ring's own path (no paving) or `paving`.
struct Screen {
    OffscreenBackend surface{kSide, kSide};
    TForm1 form{surface};
    explicit Screen(SetPaving* paving) { form.paving = paving; }
    void Click() {
        form.FormClick(nullptr);
        benchmark::ClobberMemory();
    }
};

SetPaving RingByItsTest(double eps = EPSILON) {
    SetOptions options;
    options.eps = eps;
    return SetPaving(options);
}

// The ring written in the set language, compiled.
SetPaving RingAsSet(double eps = EPSILON) {
    SetOptions options;
    options.formula = kRingFormula;
    options.eps = eps;
    std::string error;
    return *CompileSetPaving(options, error);
}

bool SamePictures() {
    SetPaving byTest = RingByItsTest(), asSet = RingAsSet();
    Screen ring(nullptr), general(&byTest), language(&asSet);
    ring.Click();
    general.Click();
    language.Click();
    if (ring.surface.Pixels() != general.surface.Pixels() || ring.surface.Pixels() != language.surface.Pixels()) {
        std::fprintf(stderr, "pave_bench: the general paver's picture of the ring is not the ring path's\n");
        return false;
    }
    return true;
}

void Click(benchmark::State& state, SetPaving* paving) {
    Screen screen(paving);
    for (auto _ : state) screen.Click();
}

// The two clicks back to back, round after round, in alternating order, so that both see
// the machine in the same state; the median of the rounds' ratios, general / ring.
void Ratio(benchmark::State& state, SetPaving* paving) {
    Screen ring(nullptr), general(paving);
    std::vector<double> ratios;
    auto time = [](Screen& s) {
        const auto start = std::chrono::steady_clock::now();
        s.Click();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        double r, g;
        if (ratios.size() % 2 == 0) {
            r = time(ring);
            g = time(general);
        } else {
            g = time(general);
            r = time(ring);
        }
        ratios.push_back(g / r);
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Where the general path's time goes: the test of one box alone, over the boxes the ring's
// paving tests (each box once, in paving order), by the ring's own test on the seed's
// intervals and by the compiled formula (quick passes, and the full evaluation where they
// cannot decide); and the compiled formula two boxes at a time, as the paver gives it the
// halves of a split (here the boxes in pairs as they come). The paver around the tests
// costs the same on both paths (Ratio/RingBoxTest), apart from pairing the halves.
const std::vector<PaveBox>& TestedBoxes() {
    static const std::vector<PaveBox> boxes = [] {
        std::vector<PaveBox> tested;
        const RingBoxTest ring;
        PaveSet(PaveBox{-3, 3, -3, 3}, EPSILON, [&](const PaveBox& X) {
            tested.push_back(X);
            return ring(X);
        }, [](const PaveBox&, tbool) {});
        return tested;
    }();
    return boxes;
}

void Count(benchmark::State& state, std::size_t boxes) {
    state.counters["boxes"] = static_cast<double>(boxes);
    state.counters["boxes/s"] =
        benchmark::Counter(static_cast<double>(boxes), benchmark::Counter::kIsIterationInvariantRate);
}

template <class Test>
void TestBoxes(benchmark::State& state, Test test) {
    const std::vector<PaveBox>& boxes = TestedBoxes();
    for (auto _ : state)
        for (const PaveBox& X : boxes) benchmark::DoNotOptimize(test(X).value);
    Count(state, boxes.size());
}

void TestBoxesByTwo(benchmark::State& state) {
    const std::vector<PaveBox>& boxes = TestedBoxes();
    SetProgram program = ParseSet(kRingFormula).program;
    for (auto _ : state)
        for (std::size_t k = 0; k + 1 < boxes.size(); k += 2) {
            tbool a, b;
            program.Classify(boxes[k], boxes[k + 1], a, b);
            benchmark::DoNotOptimize(a.value + b.value);
        }
    Count(state, boxes.size() / 2 * 2);
}

// Paving alone into a counting sink: leaves per second of wall time (registered with
// UseRealTime: the pool paves on other threads, so the main thread's CPU time says nothing).
void Leaves(benchmark::State& state, SetPaving* paving) {
    long long leaves = 0;
    for (auto _ : state) {
        long long n = 0;
        paving->Run([&](const PaveBox&, tbool) { ++n; });
        benchmark::DoNotOptimize(n);
        leaves += n;
    }
    state.counters["leaves"] = benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kAvgIterations);
    state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SamePictures()) return 1;

    static SetPaving ringByTest = RingByItsTest(), ringAsSet = RingAsSet();
    benchmark::RegisterBenchmark("Click/Ring/64x64", Click, nullptr)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Click/RingBoxTest/64x64", Click, &ringByTest)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Click/RingAsSet/64x64", Click, &ringAsSet)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Ratio/RingBoxTest/64x64", Ratio, &ringByTest)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Ratio/RingAsSet/64x64", Ratio, &ringAsSet)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TestBoxes/RingBoxTest", [](benchmark::State& state) {
        TestBoxes(state, RingBoxTest{});
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TestBoxes/RingAsSet", [](benchmark::State& state) {
        SetProgram program = ParseSet(kRingFormula).program;
        TestBoxes(state, [&](const PaveBox& X) { return program.Classify(X); });
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TestBoxes/RingAsSetByTwo", TestBoxesByTwo)->Unit(benchmark::kMicrosecond);

    static std::vector<SetPaving> scales;
    const char* names[] = {"1e-2", "1e-3", "1e-4", "1e-5"};
    for (const char* eps : names) {
        double e = 0;
        ParseEps(eps, e);
        scales.push_back(RingAsSet(e));
    }
    for (std::size_t k = 0; k < scales.size(); ++k)
        benchmark::RegisterBenchmark((std::string("Leaves/RingAsSet/eps:") + names[k]).c_str(), Leaves, &scales[k])
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
