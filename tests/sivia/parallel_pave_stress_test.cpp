// The pool's hand-over with its threads held up between their stores, in the build with
// SIVIA_STRESS_HOOKS (and ThreadSanitizer, in the test suite). A store made in the wrong
// order (a slot's end before its leaves, a leaf after it is handed on, a slot published
// before it is filled) is then seen by the other side in the gap and changes the leaves.
#include "sivia/parallel_pave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "sivia/leaves.h"
#include "sivia/ringtest.h"

namespace {

using parallel_detail::StressPoint;

tbool Ring(const PaveBox& X) { return RingTest(interval(X.xlo, X.xhi), interval(X.ylo, X.yhi)); }

// Holds the thread at about one store in three, for up to 60 µs, and always for a while
// after a slot's end: long enough for the painter to look in the gap.
void Hold(StressPoint at) {
    thread_local std::uint32_t state = 0x9e3779b9u ^ static_cast<std::uint32_t>(
                                                         std::hash<std::thread::id>{}(std::this_thread::get_id()));
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    if (at != StressPoint::Ended && state % 3 != 0) return;
    const unsigned us = at == StressPoint::Ended ? 40 + state % 60 : state % 61;
    if (us < 10)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// A hand-over out of order can leave the painter and the workers waiting on each other:
// a paving not done in 20 s (a fraction of a second is usual) fails the test at once.
class Watchdog {
public:
    explicit Watchdog(std::string what) : what_(std::move(what)), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
        std::fprintf(stderr, "the paving never ends: %s\n", what_.c_str());
        std::_Exit(1);
    }
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

struct Hooked {
    Hooked() { parallel_detail::SetStressHook(Hold); }
    ~Hooked() { parallel_detail::SetStressHook(nullptr); }
};

TEST(ParallelPaveStress, SameLeavesWithEveryThreadHeldBetweenItsStores) {
    const PavingCase cases[] = {
        {"ring", {-3, 3, -3, 3}, 0.02, Ring},
        {"ring_off_centre", {-0.5, 2.75, -1.25, 1.5}, 0.01, Ring},
        {"strip", {0, 1, 0, 1}, 2e-3, Strip},
    };
    // Short chunks and lanes: many hand-overs, rings that wrap, workers waiting for room.
    const ParallelOptions options[] = {{2, 0, 5, 0}, {3, 2, 3, 1}, {4, 3, 7, 20}, {4, 16, 64, 50}};
    for (const PavingCase& c : cases) {
        Collect one;
        PaveSet(c.X0, c.eps, c.test, one);
        const Hooked hooked;
        for (const ParallelOptions& o : options) {
            const std::string what = c.name + " threads " + std::to_string(o.threads) + " window " +
                                     std::to_string(o.window) + " chunk " + std::to_string(o.chunk) + " lane " +
                                     std::to_string(o.lane);
            Collect many;
            {
                const Watchdog watchdog(what);
                ParallelPave(c.X0, c.eps, BisectionStep<TestFn>{c.test, c.eps}, many, o);
            }
            EXPECT_TRUE(many.leaves == one.leaves)
                << what << ": " << many.leaves.size() << " leaves, one thread " << one.leaves.size();
        }
    }
}

}  // namespace
