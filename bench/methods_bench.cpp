// One paving by the programs' own path (the options, SetPaving) with nothing painted:
// each leaf only counted and its area summed. Prints one line:
//   leaves N inside N outside N undetermined N area_undetermined A seconds S peak_rss_kib K
//   area_inside A
// bench/pave-methods.py runs it over sets, epsilons, methods and thread counts.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/set_options.h"
#include "peak_rss.h"

int main(int argc, char** argv) {
    SetOptions options;
    for (int i = 1; i < argc; ++i) {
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
    const auto start = std::chrono::steady_clock::now();
    paving->Run([&](const PaveBox& X, tbool t) {
        ++counts[t.value];
        if (t == tb_maybe) undetermined += (X.xhi - X.xlo) * (X.yhi - X.ylo);
        if (t == tb_true) inside += (X.xhi - X.xlo) * (X.yhi - X.ylo);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakRssKib();
    std::printf("leaves %lld inside %lld outside %lld undetermined %lld area_undetermined %.6g seconds %.6f "
                "peak_rss_kib %ld area_inside %.9g\n",
                counts[0] + counts[1] + counts[2], counts[0], counts[1], counts[2], undetermined, seconds, peak, inside);
    return 0;
}
