#pragma once
// Paving on several threads, the leaves handed to one sink in exactly the order one
// thread gives them. Numeric core: the standard library's threads only.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sivia/pave.h"

struct ParallelOptions {
    int threads = 0;  // paving threads; 0: the machine's cores
    // What waits to be painted, at most: each thread hands its leaves on in chunks of
    // `chunk`, and waits while `lane` of its chunks wait to be painted; at most `window`
    // subtrees are walked ahead of the one being painted. Tuning only: the leaves and
    // their order never depend on these.
    int window = 0;  // 0: 32 per thread
    int chunk = 2048;
    int lane = 16;
};

// The machine's cores (at least 1).
inline int MachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace parallel_detail {

struct Leaf {
    PaveBox box;
    tbool t;
};

// A run of leaves of one slot, in paint order.
struct Chunk {
    long slot = 0;
    int n = 0;
    bool last = false;  // the slot's last: it is painted after this one
    std::unique_ptr<Leaf[]> leaves;
};

inline constexpr long kNever = std::numeric_limits<long>::max();

// One worker's chunks on their way to the painter, in the order it filled them: a ring
// that the worker fills and the painter empties, with no lock while neither waits.
struct alignas(64) Lane {
    std::unique_ptr<Chunk[]> ring;
    std::atomic<long> filled{0};    // chunks handed on (the worker's count)
    std::atomic<long> painted{0};   // of them, painted (the painter's count)
    std::atomic<long> wakeAt{kNever};  // the worker waits until `painted` reaches it
    std::mutex mutex;
    std::condition_variable cv;
};

// One piece of the output in paint order: leaves found above the subtrees, then
// (when `task`) the leaves of the subtree under `root`, from the lane of the worker
// that took it. The walk has already stepped `root` (a box it finds all leaves in is
// no subtree): what is left of it is to be split.
struct Slot {
    std::vector<Leaf> above;
    bool task = false;
    PaveBox root{};
    std::atomic<Lane*> lane{nullptr};
};

struct Stopped {};  // the paving was abandoned: a worker unwinds with this

// The workers take the subtrees in order from the slots published ahead of them; when
// few are left, the next worker free walks the tree above the subtrees for a batch of
// them, outside the lock, and publishes them in one go. The leaves go from a worker to
// the painter through its lane; the lock is taken once per subtree, not per chunk.
template <class Step>
class Ordered {
public:
    Ordered(const PaveBox& X0, double eps, const Step& step, const ParallelOptions& o)
        : step_(step),
          threads_(o.threads > 0 ? o.threads : MachineThreads()),
          window_(o.window > 0 ? o.window : 32 * threads_),
          chunk_(std::max(1, o.chunk)),
          lane_(std::max(1, o.lane)),
          half_(std::max(1, lane_ / 2)),
          slots_(new Slot[static_cast<std::size_t>(window_)]),
          lanes_(new Lane[static_cast<std::size_t>(threads_)]) {
        // Subtrees of ~eps * 512 on a side, a thousand leaves or so where they cross a
        // boundary: enough to pay for their hand-over; at least a few where the search
        // box is only a few hundred eps wide.
        const double widest = std::max(X0.xhi - X0.xlo, X0.yhi - X0.ylo);
        taskWidth_ = std::min(eps * 512, widest / 4);
        splitter_.reserve(64);
        splitter_.push_back(X0);
        walked_.reserve(static_cast<std::size_t>(2 * threads_) + 1);
        for (int i = 0; i < threads_; ++i)
            lanes_[static_cast<std::size_t>(i)].ring.reset(new Chunk[static_cast<std::size_t>(lane_)]);
    }

    template <class Sink>
    void Run(Sink& sink) {
        try {
            Spawn();
            Consume(sink);
        } catch (...) {
            Abandon(std::current_exception());
        }
        for (std::thread& w : workers_) w.join();
        if (error_) std::rethrow_exception(error_);
    }

private:
    using Lock = std::unique_lock<std::mutex>;

    Slot& SlotOf(long s) { return slots_[static_cast<std::size_t>(s % window_)]; }

    void Abandon(std::exception_ptr e) {
        {
            Lock lock(mutex_);
            if (!error_) error_ = e;
            stop_ = true;
            work_cv_.notify_all();
        }
        for (int i = 0; i < threads_; ++i) {
            Lane& lane = lanes_[static_cast<std::size_t>(i)];
            Lock lock(lane.mutex);
            lane.cv.notify_all();
        }
        Lock lock(painterMutex_);
        painter_cv_.notify_all();
    }

    // After a change the painter may wait for (made before this call): wakes it when it
    // waits for a slot in [from, to). The atomics here are all sequentially consistent:
    // either the painter sees the change before it sleeps, or this sees it sleeping.
    void WakePainter(long from, long to) {
        const long waits = painterWaitsFor_.load();
        if (waits < from || waits >= to) return;
        Lock lock(painterMutex_);
        painter_cv_.notify_one();
    }

    // Walks the tree above the subtrees into walked_ (by the one worker that set
    // walking_, without the lock): slot after slot, each the leaves found there, up to a
    // chunk of them, then the next subtree, if any; at most `room` slots and two
    // subtrees per thread.
    void Walk(Step& step, long room) {
        int tasks = 0;
        auto emit = [&](const PaveBox& X, tbool t) { walked_.back().above.push_back(Leaf{X, t}); };
        while (!splitter_.empty() && static_cast<long>(walked_.size()) < room && tasks < 2 * threads_) {
            Walked& w = walked_.emplace_back();
            while (!splitter_.empty() && static_cast<int>(w.above.size()) < chunk_) {
                PaveBox X = splitter_.back();
                splitter_.pop_back();
                if (std::max(X.xhi - X.xlo, X.yhi - X.ylo) < taskWidth_) {
                    if (!step(X, emit)) continue;
                    w.task = true;
                    w.root = X;
                    ++tasks;
                    break;
                }
                if (!step(X, emit)) continue;
                PaveBox upper;
                if (splitter_.size() < static_cast<std::size_t>(kPaveStackDepth) && SplitWidest(X, upper)) {
                    splitter_.push_back(upper);
                    splitter_.push_back(X);
                } else {
                    emit(X, tb_maybe);
                }
            }
        }
    }

    // Makes the walked slots the next ones, their subtrees ready to be taken.
    void Publish() {  // under the lock
        long next = next_;
        for (Walked& w : walked_) {
            Slot& s = SlotOf(next++);
            s.above = std::move(w.above);
            s.task = w.task;
            s.root = w.root;
            s.lane = nullptr;
            if (w.task) ++ready_;
        }
        walked_.clear();
        walking_ = false;
        next_ = next;
        if (splitter_.empty()) splitDone_ = true;
        if (idle_ > 0) work_cv_.notify_all();
    }

    // The first subtree published and not taken.
    long Claim() {  // under the lock, ready_ > 0
        claim_ = std::max(claim_, head_.load());  // no subtree left before the head
        while (!SlotOf(claim_).task) ++claim_;
        --ready_;
        return claim_++;
    }

    // Whether fewer than `room` chunks of the lane are free.
    bool Short(const Lane& lane, int room) const { return lane.filled - lane.painted > lane_ - room; }

    // Waits until `room` chunks of the lane are free.
    void AwaitRoom(Lane& lane, int room) {
        if (Short(lane, room)) {
            Lock lock(lane.mutex);
            lane.wakeAt = lane.filled - lane_ + room;  // then look again (see WakePainter)
            while (!stop_ && lane.painted < lane.wakeAt) lane.cv.wait(lock);
            lane.wakeAt = kNever;
        }
        if (stop_) throw Stopped{};
    }

    // The lane's next chunk to fill, for slot. When the lane is full, waits until half
    // of it is painted rather than for each chunk.
    Chunk& Begin(Lane& lane, long slot) {
        if (Short(lane, 1)) AwaitRoom(lane, half_);
        Chunk& c = lane.ring[static_cast<std::size_t>(lane.filled % lane_)];
        if (!c.leaves) c.leaves.reset(new Leaf[static_cast<std::size_t>(chunk_)]);
        c.slot = slot;
        c.n = 0;
        c.last = false;
        return c;
    }

    void Hand(Lane& lane, Chunk& c, bool last) {
        c.last = last;
        ++lane.filled;
        WakePainter(c.slot, c.slot + 1);
    }

    void Work(Lane& lane) {
        Step step = step_;
        StepPaver paver;
        Lock lock(mutex_);
        try {
            for (;;) {
                if (stop_) break;
                const long next = next_;
                const long room = head_ + window_ - next;
                if (!walking_ && !splitDone_ && ready_ < 2 * threads_ && room > 0) {
                    walking_ = true;
                    lock.unlock();
                    Walk(step, room);
                    lock.lock();
                    Publish();
                    lock.unlock();
                    WakePainter(next, window_ + next);  // also for the end of the walk
                    lock.lock();
                } else if (ready_ > 0 && Short(lane, half_)) {
                    // Room first, for a subtree or a few: the one taken is then paved
                    // at once, and most likely to its end without waiting.
                    lock.unlock();
                    AwaitRoom(lane, half_);
                    lock.lock();
                } else if (ready_ > 0) {
                    const long slot = Claim();
                    Slot& s = SlotOf(slot);
                    const PaveBox root = s.root;
                    s.lane = &lane;
                    lock.unlock();
                    WakePainter(slot, slot + 1);
                    Chunk* c = &Begin(lane, slot);
                    auto emit = [&](const PaveBox& X, tbool t) {
                        c->leaves[static_cast<std::size_t>(c->n++)] = Leaf{X, t};
                        if (c->n == chunk_) {
                            Hand(lane, *c, false);
                            c = &Begin(lane, slot);
                        }
                    };
                    PaveBox lower = root, upper;
                    if (SplitWidest(lower, upper)) {
                        paver.Run(lower, step, emit);
                        paver.Run(upper, step, emit);
                    } else {
                        emit(std::as_const(root), tb_maybe);
                    }
                    Hand(lane, *c, true);
                    lock.lock();
                } else if (splitDone_) {
                    break;
                } else {
                    // No subtree left to take: wait for a walk, or for room to walk.
                    ++idle_;
                    if (!walking_) {
                        ++roomWaiters_;  // then look again, as the painter moves the head
                        if (head_ + window_ - next == 0) work_cv_.wait(lock);
                        --roomWaiters_;
                    } else {
                        work_cv_.wait(lock);
                    }
                    --idle_;
                }
            }
        } catch (const Stopped&) {
        } catch (...) {
            if (lock.owns_lock()) lock.unlock();
            Abandon(std::current_exception());
        }
    }

    // One more worker. They start one at a time, as the painter finds itself waiting,
    // so that a small paving is done by the few threads it keeps busy.
    void Spawn() {
        if (workers_.empty()) workers_.reserve(static_cast<std::size_t>(threads_));
        Lane& lane = lanes_[workers_.size()];
        workers_.emplace_back([this, &lane] { Work(lane); });
    }

    // Waits until ready() (which reads only what the workers publish atomically) or the
    // paving stops; starts another worker instead, while there are fewer than threads_.
    template <class Ready>
    void Await(long slot, Ready ready) {
        for (;;) {
            if (stop_ || ready()) return;
            if (static_cast<int>(workers_.size()) < threads_) {
                Spawn();
                continue;
            }
            Lock lock(painterMutex_);
            painterWaitsFor_ = slot;  // then look again (see WakePainter)
            if (!stop_ && !ready()) painter_cv_.wait(lock);
            painterWaitsFor_ = -1;
        }
    }

    template <class Sink>
    void Consume(Sink& sink) {
        for (long h = 0;;) {
            Await(h, [&] { return h < next_ || splitDone_; });
            if (stop_) return;
            if (h == next_) return;  // all walked and painted
            Slot& s = SlotOf(h);
            for (const Leaf& leaf : s.above) sink(std::as_const(leaf.box), leaf.t);
            if (s.task) {
                Lane* lane = nullptr;
                Await(h, [&] { return (lane = s.lane) != nullptr; });
                for (bool last = false; !last && !stop_;) {
                    const long p = lane->painted;
                    Await(h, [&] { return lane->filled > p; });
                    if (stop_) return;
                    const Chunk& c = lane->ring[static_cast<std::size_t>(p % lane_)];
                    for (int i = 0; i < c.n; ++i) {
                        const Leaf& leaf = c.leaves[static_cast<std::size_t>(i)];
                        sink(std::as_const(leaf.box), leaf.t);
                    }
                    last = c.last;
                    lane->painted = p + 1;
                    if (p + 1 >= lane->wakeAt) {
                        Lock lock(lane->mutex);
                        lane->cv.notify_one();
                    }
                }
            }
            head_ = ++h;
            // Slots free up one by one: a worker waiting for room to walk further is
            // woken once a quarter of the window is free, not for each.
            if (roomWaiters_ > 0 && next_ - h <= window_ - std::max(1, window_ / 4)) {
                Lock lock(mutex_);
                work_cv_.notify_all();
            }
        }
    }

    // A slot as the walk finds it, before it is published.
    struct Walked {
        std::vector<Leaf> above;
        bool task = false;
        PaveBox root{};
    };

    const Step step_;  // copied by each worker
    const int threads_, window_, chunk_, lane_, half_;
    double taskWidth_ = 0;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<Lane[]> lanes_;  // one per worker
    std::vector<std::thread> workers_;  // started by the painter only

    std::mutex mutex_;  // the walk and the taking of subtrees
    std::condition_variable work_cv_;
    std::vector<PaveBox> splitter_;  // the tree above the subtrees, depth first (by the walker)
    std::vector<Walked> walked_;     // the walker's batch
    bool walking_ = false;  // a worker walks the tree above the subtrees
    long claim_ = 0;        // no subtree before it is left to take
    int ready_ = 0;         // subtrees published and not taken
    int idle_ = 0;          // workers waiting for one
    std::exception_ptr error_;

    std::atomic<long> next_{0};          // the slots before it are published (under mutex_)
    std::atomic<bool> splitDone_{false};  // the tree above the subtrees is all walked
    std::atomic<long> head_{0};          // the slot being painted (by the painter)
    std::atomic<int> roomWaiters_{0};    // workers waiting for the window to move
    std::atomic<bool> stop_{false};

    std::mutex painterMutex_;  // for the painter to sleep on
    std::condition_variable painter_cv_;
    std::atomic<long> painterWaitsFor_{-1};  // the slot it sleeps on
};

}  // namespace parallel_detail

// Paves X0 with step on o.threads threads (see ParallelOptions) and calls sink(box, t)
// on the calling thread for every leaf, in exactly the order StepPaver gives: the
// subtrees are paved on the threads, and what each finds waits, in bounded amounts,
// until the subtrees before it are painted. eps only sizes the subtrees. An exception
// from the sink or a step stops every thread and is rethrown here. One thread paves on
// the calling thread, with no other.
template <class Step, class Sink>
void ParallelPave(const PaveBox& X0, double eps, const Step& step, Sink& sink, const ParallelOptions& o = {}) {
    if (o.threads == 1) {
        Step local = step;
        StepPaver paver;
        paver.Run(X0, local, sink);
        return;
    }
    parallel_detail::Ordered<Step> ordered(X0, eps, step, o);
    ordered.Run(sink);
}
