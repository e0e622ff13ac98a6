// The paving and the click, against what the same work costs with nothing else: the
// compute floor (the paving on plain doubles, no allocation) and the pixel floor (the
// same pixels written as precomputed row spans). Before timing anything it checks that
// the floors do the same work: the same leaves in the same order, the same pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "floors.h"
#include "platform/offscreen/offscreen.h"
#include "platform/raster.h"
#include "sivia/sivia.h"

namespace {

struct Size {
    int width, height;
    // The name, such as 1920x1080, goes into the benchmark names and also into the keys the
    // summary looks up, so both must be built from it.
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// A client area that draws nothing and only counts the rectangles asked of it.
class NullBackend : public TFormBackend {
public:
    TClientSize ClientSize() const override { return {1920, 1080}; }
    void Rectangle(int, int, int, int, const TBrush&, const TPen&) override { ++rectangles; }
    long long rectangles = 0;
};

// A client area that keeps every rectangle asked of it, with its pixel colours.
class RecordingBackend : public TFormBackend {
public:
    struct Call {
        int X1, Y1, X2, Y2;
        std::uint32_t brush, pen;
    };
    explicit RecordingBackend(Size size) : size_(size) {}
    TClientSize ClientSize() const override { return {size_.width, size_.height}; }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        // Colours are converted to pixel values while recording, so replaying the calls needs no
        // brush or pen objects.
        calls.push_back(Call{X1, Y1, X2, Y2, PixelOf(brush.Color), PixelOf(pen.Color)});
    }
    std::vector<Call> calls;

private:
    Size size_;
};

box SearchBox() {
    box X(2, true);
    X[1] = interval(-3.0, 3.0);
    X[2] = interval(-3.0, 3.0);
    return X;
}
const floors::Rect kSearchRect{-3.0, 3.0, -3.0, 3.0};

// A leaf from either paver in a common form. The defaulted comparison is exact on the doubles, so
// a bound that differs by one rounding makes two leaves unequal.
struct Leaf {
    int cls;
    double xlo, xhi, ylo, yhi;
    bool operator==(const Leaf&) const = default;
};

// Pave takes its callback by reference through the whole recursion, so a single n collects every
// leaf. It is not reset between pavings.
struct CountLeaves {
    long long n = 0;
    void operator()(const floors::Rect&, floors::Class) { ++n; }
};

// The rectangles of one click on a client area of this size.
std::vector<RecordingBackend::Call> RectanglesOfClick(Size size) {
    RecordingBackend recorder(size);
    TForm1 form(recorder);
    form.FormClick(nullptr);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // list would be copied.
    return std::move(recorder.calls);
}

std::vector<floors::Span> SpansOfClick(Size size) {
    std::vector<floors::Span> spans;
    for (const RecordingBackend::Call& c : RectanglesOfClick(size))
        floors::AppendSpans(spans, size.width, size.height, c.X1, c.Y1, c.X2, c.Y2, c.brush, c.pen);
    // The spans keep the order of the calls, which matters wherever rectangles overlap: the later
    // one has to win.
    return spans;
}

// The floors are only floors if they do the paver's work: check that first.
bool CheckFloors() {
    std::vector<Leaf> paver, floor;
    auto fromPaver = [&](const box& X, tbool t) {
        paver.push_back(Leaf{t.value, Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2])});
    };
    auto fromFloor = [&](const floors::Rect& X, floors::Class c) {
        floor.push_back(Leaf{c, X.xlo, X.xhi, X.ylo, X.yhi});
    };
    Pave(SearchBox(), fromPaver);
    floors::Pave(kSearchRect, fromFloor);
    // Vector equality covers the number of leaves, their order, their classes and their exact
    // bounds.
    if (paver != floor) {
        // The four-iterator form stops at the end of the shorter list. If 5 leaves match and the
        // other side has 7, the reported position is 5.
        const auto diff = std::mismatch(paver.begin(), paver.end(), floor.begin(), floor.end());
        std::fprintf(stderr,
                     "sivia_bench: the compute floor's leaves differ from the paver's from leaf %td on "
                     "(%zu leaves against %zu)\n",
                     diff.first - paver.begin(), floor.size(), paver.size());
        return false;
    }
    std::printf("compute floor: the same %zu leaves as the paver, in the same order\n", paver.size());

    for (const Size size : kSizes) {
        OffscreenBackend screen(size.width, size.height);
        TForm1 form(screen);
        form.FormClick(nullptr);
        // Pixels that no span covers are compared too, so the buffer starts in the colour an
        // untouched screen is expected to have.
        std::vector<std::uint32_t> pixels(screen.Pixels().size(), PixelOf(clBtnFace));
        const std::vector<floors::Span> spans = SpansOfClick(size);
        floors::WriteSpans(pixels.data(), spans);
        if (pixels != screen.Pixels()) {
            std::fprintf(stderr, "sivia_bench: the pixel floor's picture differs from a click's at %s\n",
                         size.Name().c_str());
            return false;
        }
        std::printf("pixel floor %s: %zu spans give a click's picture exactly\n", size.Name().c_str(),
                    spans.size());
    }
    return true;
}

void Paving(benchmark::State& state) {
    NullBackend backend;
    TForm1 form(backend);
    // The form and the frame are set up once, outside the loop, so that only Sivia is timed.
    repere R(&form, -3.0, 3.0, -3.0, 3.0);
    const box X = SearchBox();
    for (auto _ : state) Sivia(R, X);
    // The backend counts over all iterations of this run, and kAvgIterations divides the total
    // back to a figure per paving.
    state.counters["leaves"] = benchmark::Counter(static_cast<double>(backend.rectangles),
                                                  benchmark::Counter::kAvgIterations);
}

// One paving of the compute floor, kept from being folded away.
void PaveComputeFloor(floors::Rect& X, CountLeaves& count) {
    // X is a mutable reference so that the compiler must assume its bounds may have changed here.
    // Otherwise it could compute the paving ahead of time or reuse the previous iteration's
    // result.
    benchmark::DoNotOptimize(X);
    floors::Pave(X, count);
    benchmark::DoNotOptimize(count.n);
}

void ComputeFloor(benchmark::State& state) {
    CountLeaves count;
    floors::Rect X = kSearchRect;
    for (auto _ : state) PaveComputeFloor(X, count);
    state.counters["leaves"] =
        benchmark::Counter(static_cast<double>(count.n), benchmark::Counter::kAvgIterations);
}

void Click(benchmark::State& state, Size size) {
    OffscreenBackend screen(size.width, size.height);
    TForm1 form(screen);
    for (auto _ : state) {
        form.FormClick(nullptr);
        // Makes the compiler treat the pixels as read by someone, so it cannot drop the writes of
        // a click that the next one paints over.
        benchmark::ClobberMemory();
    }
}

void PixelFloor(benchmark::State& state, Size size) {
    // Recording the click and cutting it into spans happen before the loop, which leaves nothing
    // but the memory writes to be timed.
    const std::vector<floors::Span> spans = SpansOfClick(size);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, PixelOf(clBtnFace));
    double written = 0;
    // A pixel covered by several spans counts once for each, so this is the number of writes and
    // can exceed the size of the client area.
    for (const floors::Span& s : spans) written += s.length;
    for (auto _ : state) {
        floors::WriteSpans(pixels.data(), spans);
        benchmark::ClobberMemory();
    }
    // These describe a single pass and are already final, so unlike the leaf counts they are not
    // divided by the iterations.
    state.counters["spans"] = static_cast<double>(spans.size());
    state.counters["pixels"] = written;
}

// Between the two: a click's rectangles through the rasteriser alone, without the paving.
void Raster(benchmark::State& state, Size size) {
    // The calls are recorded up front, so the loop times the rasteriser without the paving that
    // produced them.
    const std::vector<RecordingBackend::Call> calls = RectanglesOfClick(size);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, PixelOf(clBtnFace));
    const PixelBuffer buffer{pixels.data(), size.width, size.height, size.width};
    for (auto _ : state) {
        for (const RecordingBackend::Call& c : calls)
            RasterRectangle(buffer, c.X1, c.Y1, c.X2, c.Y2, c.brush, c.pen);
        benchmark::ClobberMemory();
    }
    state.counters["rectangles"] = static_cast<double>(calls.size());
}

// The ratios again, measured back to back: every round times the work and each of its
// floors once, one right after the other, so that all of them see the machine in the
// same state (on a shared machine the speed of memory and of the core drifts within
// seconds, and the fastest run of each benchmark may come from different moments). The
// order rotates from round to round. Reported: the median of the rounds' ratios.
double Milliseconds(const std::function<void()>& work) {
    // The steady clock never runs backwards, so an adjustment of the system time cannot distort a
    // round.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy because nth_element reorders the values, and the caller's list stays as it
// was.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    // For an even count this is the upper of the two middle values, not their mean: {1, 2, 3, 4}
    // gives 3.
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

// work / (sum of floors), one round per iteration.
void BackToBack(benchmark::State& state, const std::function<void()>& work,
                const std::vector<std::function<void()>>& floors) {
    // The work sits at index 0 and its floors follow. The ratio below depends on this layout.
    std::vector<std::function<void()>> all{work};
    all.insert(all.end(), floors.begin(), floors.end());
    std::vector<double> ratios, took(all.size());
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            // With three entries and first = 1 the round runs 1, 2, 0. Times are stored under the
            // entry's own index, so took[0] is the work whatever the order.
            const std::size_t k = (first + i) % all.size();
            took[k] = Milliseconds(all[k]);
        }
        first = (first + 1) % all.size();
        double floor = 0;
        for (std::size_t k = 1; k < took.size(); ++k) floor += took[k];
        // The ratio is formed within the round, so a slow spell that lasts through the whole round
        // largely cancels out.
        ratios.push_back(took[0] / floor);
    }
    // The time the library reports for this benchmark covers a full round, work and floors
    // together. The figure to read is this counter.
    state.counters["ratio"] = Median(ratios);
}

void PavingBackToBack(benchmark::State& state) {
    NullBackend backend;
    TForm1 form(backend);
    repere R(&form, -3.0, 3.0, -3.0, 3.0);
    const box X = SearchBox();
    CountLeaves count;
    floors::Rect F = kSearchRect;
    // The lambdas capture by reference, so everything they use has to live until BackToBack
    // returns, as these locals do.
    BackToBack(state, [&] { Sivia(R, X); }, {[&] { PaveComputeFloor(F, count); }});
}

void ClickBackToBack(benchmark::State& state, Size size) {
    OffscreenBackend screen(size.width, size.height);
    TForm1 form(screen);
    CountLeaves count;
    floors::Rect F = kSearchRect;
    const std::vector<floors::Span> spans = SpansOfClick(size);
    // The floor writes to a buffer of its own, of the same size as the screen's, and leaves the
    // form's picture alone.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, PixelOf(clBtnFace));
    BackToBack(
        state,
        [&] {
            form.FormClick(nullptr);
            benchmark::ClobberMemory();
        },
        {[&] { PaveComputeFloor(F, count); },
         [&] {
             floors::WriteSpans(pixels.data(), spans);
             benchmark::ClobberMemory();
         }});
}

// The console table, then the ratios the targets are stated in, each from the fastest
// run of its benchmarks.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Aggregates such as the mean or the median over repetitions also arrive here. They
            // are skipped so that they neither pass for a fastest run nor add a second entry to
            // the paired ratios.
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            // The adjusted time is per iteration in the benchmark's own unit, and the multiplier
            // is units per second. For 2.5 ms this gives 2.5 * 1e9 / 1e3 = 2.5e6 ns.
            const double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string name = r.run_name.str();
            const auto it = fastest_.find(name);
            // Repetitions share a run name, so they meet in one entry that keeps the smallest
            // time.
            fastest_[name] = it == fastest_.end() ? ns : std::min(it->second, ns);
            if (const auto ratio = r.counters.find("ratio"); ratio != r.counters.end())
                paired_[name].push_back(ratio->second.value);
        }
        // The base class still prints the usual table row; the code above only collects.
        ConsoleReporter::ReportRuns(runs);
    }

    // The ratios need times from several benchmarks, so they are printed here, once all runs have
    // been reported. The names used must match those registered in main, or the line is left out.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratios, from the fastest run of each benchmark:\n");
        Ratio("Paving / Floor/Compute", {"Paving"}, {"Floor/Compute"}, 4.0);
        for (const Size size : kSizes) {
            const std::string n = size.Name();
            Ratio("FormClick/" + n + " / (Floor/Compute + Floor/Pixels/" + n + ")", {"FormClick/" + n},
                  {"Floor/Compute", "Floor/Pixels/" + n}, 1.5);
        }
        std::printf("the same ratios back to back (median over all rounds' medians):\n");
        Paired("Paving / Floor/Compute", "BackToBack/Paving", 4.0);
        for (const Size size : kSizes) {
            const std::string n = size.Name();
            Paired("FormClick/" + n + " / (Floor/Compute + Floor/Pixels/" + n + ")", "BackToBack/FormClick/" + n, 1.5);
        }
        std::printf("where a click's time goes:\n");
        for (const Size size : kSizes) {
            const std::string n = size.Name();
            // The denominator adds the paving without drawing to the drawing without paving. A
            // ratio near 1 means that these two parts account for the whole click.
            Ratio("FormClick/" + n + " / (Paving + Raster/" + n + ")", {"FormClick/" + n}, {"Paving", "Raster/" + n}, 0);
            Ratio("Raster/" + n + " / Floor/Pixels/" + n, {"Raster/" + n}, {"Floor/Pixels/" + n}, 0);
        }
    }

private:
    void Ratio(const std::string& label, const std::vector<std::string>& measured,
               const std::vector<std::string>& floor, double target) {  // target 0: none
        const double m = Sum(measured), f = Sum(floor);
        // Written as !(m > 0) rather than m <= 0 because Sum returns NaN for a benchmark that did
        // not run, and every ordered comparison with NaN is false.
        if (!(m > 0) || !(f > 0)) return;  // filtered out
        const double ratio = m / f;
        std::printf("  %-62s %8.3f ms / %8.3f ms = %5.2f", label.c_str(), m / 1e6, f / 1e6, ratio);
        if (target > 0) std::printf("  (target <= %.1f: %s)", target, ratio <= target ? "met" : "MISSED");
        std::printf("\n");
    }
    void Paired(const std::string& label, const std::string& name, double target) {
        const auto it = paired_.find(name);
        if (it == paired_.end()) return;  // filtered out
        // Each entry is already the median of one run's rounds, so with five repetitions this is
        // the median of five medians.
        const double ratio = Median(it->second);
        std::printf("  %-62s %8zu runs             = %5.2f  (target <= %.1f: %s)\n", label.c_str(), it->second.size(),
                    ratio, target, ratio <= target ? "met" : "MISSED");
    }
    double Sum(const std::vector<std::string>& names) const {
        double total = 0;
        for (const std::string& n : names) {
            const auto it = fastest_.find(n);
            // One missing name spoils the whole sum, since a partial sum would give a ratio that
            // looks valid but compares different work.
            if (it == fastest_.end()) return std::numeric_limits<double>::quiet_NaN();
            total += it->second;
        }
        return total;
    }

    // Smallest time per iteration in nanoseconds, by run name.
    std::map<std::string, double> fastest_;
    // The ratio counter of every single run, by run name; filled only by benchmarks that set that
    // counter.
    std::map<std::string, std::vector<double>> paired_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever remains is an argument
    // nobody handles.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs before anything is registered: if a floor does different work, the program ends with
    // status 1 and prints no ratios.
    if (!CheckFloors()) return 1;

    benchmark::RegisterBenchmark("Paving", Paving)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/Compute", ComputeFloor)->Unit(benchmark::kMillisecond);
    for (const Size size : kSizes) {
        benchmark::RegisterBenchmark(("FormClick/" + size.Name()).c_str(), Click, size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Floor/Pixels/" + size.Name()).c_str(), PixelFloor, size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Raster/" + size.Name()).c_str(), Raster, size)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BackToBack/Paving", PavingBackToBack)->Unit(benchmark::kMillisecond);
    for (const Size size : kSizes)
        benchmark::RegisterBenchmark(("BackToBack/FormClick/" + size.Name()).c_str(), ClickBackToBack, size)
            ->Unit(benchmark::kMillisecond);

    // Colour codes are used only on a terminal, so output sent to a file or a pipe stays plain
    // text.
    SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
