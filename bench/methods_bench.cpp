// One paving by the programs' own path (the options, SetPaving) with nothing painted:
// each leaf only counted and its area summed; with --repeat N (first), N pavings in one
// process, the fastest reported (a steady state: no first touch of the program's pages
// and caches in the time). Prints one line:
//   leaves N inside N outside N undetermined N area_undetermined A seconds S peak_rss_kib K
//   area_inside A
// bench/pave-methods.py runs it over sets, epsilons, methods and thread counts.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "app/set_options.h"
#include "peak_rss.h"

int main(int argc, char** argv) {
    SetOptions options;
    int repeat = 1;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--repeat") {
        repeat = std::atoi(argv[2]);
        first = 3;
        if (repeat < 1) {
            std::fprintf(stderr, "methods_bench: --repeat needs a whole number from 1\n");
            return 2;
        }
    }
    for (int i = first; i < argc; ++i) {
        std::string error;
        if (TakeSetOption(argc, argv, i, options, error) != SetOptionResult::Taken) {
            std::fprintf(stderr, "methods_bench: %s\n", error.empty() ? argv[i] : error.c_str());
            return 2;
        }
    }
    std::string error;
    std::optional<SetPaving> paving = CompileSetPaving(options, error);
    if (!paving) {
        std::fprintf(stderr, "%s", error.c_str());
        return 2;
    }
    long long counts[3] = {0, 0, 0};
    double undetermined = 0, inside = 0;
    double seconds = 0;
    for (int r = 0; r < repeat; ++r) {
        counts[0] = counts[1] = counts[2] = 0;
        undetermined = inside = 0;
        const auto start = std::chrono::steady_clock::now();
        paving->Run([&](const PaveBox& X, tbool t) {
            ++counts[t.value];
            if (t == tb_maybe) undetermined += (X.xhi - X.xlo) * (X.yhi - X.ylo);
            if (t == tb_true) inside += (X.xhi - X.xlo) * (X.yhi - X.ylo);
        });
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds = r == 0 ? s : std::min(seconds, s);
    }
    const long peak = PeakRssKib();
    std::printf("leaves %lld inside %lld outside %lld undetermined %lld area_undetermined %.6g seconds %.6f "
                "peak_rss_kib %ld area_inside %.9g\n",
                counts[0] + counts[1] + counts[2], counts[0], counts[1], counts[2], undetermined, seconds, peak, inside);
    return 0;
}
