// pave-probe EPS THREADS...: the ring over [-3, 3]² at EPS paved by the program's pool on
// each number of threads, its leaves counted and not painted; prints for each count the
// best of three times in ms, then what the pool's thread primitives cost here: starting
// and joining threads, and a round trip through a condition variable. For
// bench/wine-latency.py --threads: what the threads give where nothing paints.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "sivia/parallel_pave.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Primitives(int threads) {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> started;
        for (int i = 0; i < threads; ++i) started.emplace_back([] {});
        for (std::thread& t : started) t.join();
    }
    std::printf("%d threads started and joined: %.3f ms\n", threads, MsSince(start) / 20);
    std::mutex mutex;
    std::condition_variable cv;
    int turn = 0;
    constexpr int kRounds = 2000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return turn == 1; });
            turn = 0;
            cv.notify_one();
        }
    });
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        turn = 1;
        cv.notify_one();
        cv.wait(lock, [&] { return turn == 0; });
    }
    other.join();
    std::printf("a round trip through a condition variable: %.1f us\n", 1000 * MsSince(start) / kRounds);
}

}  // namespace

int main(int argc, char** argv) {
    const double eps = argc > 2 ? std::strtod(argv[1], nullptr) : 0;
    if (!(eps > 0)) {
        std::fprintf(stderr, "usage: pave-probe EPS THREADS...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int threads = std::atoi(argv[i]);
        double best = 1e300;
        long long leaves = 0;
        for (int round = 0; round < 3; ++round) {
            leaves = 0;
            auto count = [&leaves](const PaveBox&, tbool) { ++leaves; };
            const auto start = std::chrono::steady_clock::now();
            ParallelPave(PaveBox{-3, 3, -3, 3}, eps, BisectionStep<RingBoxTest>{{}, eps}, count,
                         ParallelOptions{threads});
            best = std::min(best, MsSince(start));
        }
        std::printf("threads %d: %.1f ms, %lld leaves\n", threads, best, leaves);
    }
    Primitives(std::max(1, std::atoi(argv[argc - 1])));
    return 0;
}
