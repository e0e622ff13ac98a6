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
    // What waits to be painted, at most: each thread hands its leaves on `chunk` at a
    // time, and waits while `lane` of them wait to be painted; at most `window` subtrees
    // are walked ahead of the one being painted. Tuning only: the leaves and their order
    // never depend on these.
    int window = 0;  // 0: 128 per thread
    int chunk = 1024;
    int lane = 0;  // 0: 256 Ki leaves between the threads, at least 32 Ki each
};

// The machine's cores (at least 1).
inline int MachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace parallel_detail {

// A leaf on its way to the painter. Trivial, so that a buffer of them takes memory only
// where it is written.
struct Leaf {
    PaveBox box;
    unsigned char t;  // tbool::value
};

inline constexpr long kNever = std::numeric_limits<long>::max();

// One worker's leaves on their way to the painter, in the order it found them: a ring
// that the worker fills and the painter empties, with no lock while neither waits, and
// where each of the worker's slots ends in it.
struct alignas(64) Lane {
    std::unique_ptr<Leaf[]> ring;      // ParallelOptions::lane leaves
    std::unique_ptr<long[]> ends;      // a ring of ParallelOptions::window
    std::atomic<long> written{0};      // leaves handed on (by the worker)
    std::atomic<long> ended{0};        // slots ended (by the worker), in `ends`
    std::atomic<long> painted{0};      // leaves painted (by the painter)
    std::atomic<long> wakeAt{kNever};  // the worker waits until `painted` reaches it
    long endsPainted = 0;              // the painter's own
    std::mutex mutex;
    std::condition_variable cv;
};

// A worker's place in its lane.
struct Writer {
    Lane& lane;
    long slot = -1;
    long found = 0;  // leaves written into the ring
    long handed = 0;  // of them, handed on
    long limit = 0;  // it may write up to here without looking at lane.painted
    std::size_t at = 0;  // found modulo the ring's size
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
// the painter through its lane; the lock is taken once per subtree, not per hand-over.
template <class Step>
class Ordered {
public:
    Ordered(const PaveBox& X0, double eps, const Step& step, const ParallelOptions& o)
        : step_(step),
          threads_(o.threads > 0 ? o.threads : MachineThreads()),
          window_(o.window > 0 ? o.window : 128 * threads_),
          chunk_(std::max(1, o.chunk)),
          lane_(o.lane > 0 ? o.lane : std::max(32768, 262144 / threads_)),
          half_(std::max(1, lane_ / 2)),
          slots_(new Slot[static_cast<std::size_t>(window_)]),
          lanes_(new Lane[static_cast<std::size_t>(threads_)]) {
        // Subtrees of ~eps * 512 on a side, a thousand leaves or so where they cross a
        // boundary: enough to pay for their hand-over; at least a few where the search
        // box is only a few hundred eps wide.
        const double widest = std::max(X0.xhi - X0.xlo, X0.yhi - X0.ylo);
        taskWidth_ = std::min(eps * 512, widest / 4);
        large_ = widest >= 32 * taskWidth_;
        splitter_.reserve(64);
        splitter_.push_back(X0);
        walked_.reserve(static_cast<std::size_t>(2 * threads_) + 1);
        for (int i = 0; i < threads_; ++i) {
            Lane& lane = lanes_[static_cast<std::size_t>(i)];
            lane.ring.reset(new Leaf[static_cast<std::size_t>(lane_)]);
            lane.ends.reset(new long[static_cast<std::size_t>(window_)]);
        }
    }

    template <class Sink>
    void Run(Sink& sink) {
        try {
            // A paving of many subtrees keeps every thread busy: start them all at once.
            do Spawn();
            while (large_ && static_cast<int>(workers_.size()) < threads_);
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
        auto emit = [&](const PaveBox& X, tbool t) { walked_.back().above.push_back(Leaf{X, t.value}); };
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

    // Whether fewer than `room` leaves of the lane are free.
    bool Short(const Lane& lane, int room) const { return lane.written - lane.painted > lane_ - room; }

    // Waits until `room` leaves of the lane are free; everything written is handed on.
    void AwaitRoom(Lane& lane, int room) {
        if (Short(lane, room)) {
            Lock lock(lane.mutex);
            lane.wakeAt = lane.written - lane_ + room;  // then look again (see WakePainter)
            while (!stop_ && lane.painted < lane.wakeAt) lane.cv.wait(lock);
            lane.wakeAt = kNever;
        }
        if (stop_) throw Stopped{};
    }

    // Hands on what the worker has found, `end` of its slot or not.
    void Hand(Writer& w, bool end) {
        Lane& lane = w.lane;
        lane.written = w.handed = w.found;
        if (end) {
            lane.ends[static_cast<std::size_t>(lane.ended % window_)] = w.found;
            ++lane.ended;
        }
        WakePainter(w.slot, w.slot + 1);
        if (stop_) throw Stopped{};
    }

    void Put(Writer& w, const PaveBox& X, tbool t) {
        if (w.found == w.limit) {
            w.limit = w.lane.painted + lane_;
            if (w.found == w.limit) {  // the ring is full: wait until half of it is painted
                Hand(w, false);
                AwaitRoom(w.lane, half_);
                w.limit = w.lane.painted + lane_;
            }
        }
        w.lane.ring[w.at] = Leaf{X, t.value};
        if (++w.at == static_cast<std::size_t>(lane_)) w.at = 0;
        if (++w.found - w.handed >= chunk_) Hand(w, false);
    }

    void Work(Lane& lane) {
        Writer w{lane};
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
                    w.slot = slot;
                    auto emit = [&](const PaveBox& X, tbool t) { Put(w, X, t); };
                    PaveBox lower = root, upper;
                    if (SplitWidest(lower, upper)) {
                        paver.Run(lower, step, emit);
                        paver.Run(upper, step, emit);
                    } else {
                        emit(std::as_const(root), tb_maybe);
                    }
                    Hand(w, true);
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

    // Paints the lane's leaves [from, to) and gives their room back; returns to.
    template <class Sink>
    long Paint(Lane& lane, long from, long to, Sink& sink) {
        std::size_t at = static_cast<std::size_t>(from % lane_);
        for (long i = from; i < to; ++i) {
            const Leaf& leaf = lane.ring[at];
            sink(std::as_const(leaf.box), tbool(static_cast<int>(leaf.t)));
            if (++at == static_cast<std::size_t>(lane_)) at = 0;
        }
        lane.painted = to;
        if (to >= lane.wakeAt) {
            Lock lock(lane.mutex);
            lane.cv.notify_one();
        }
        return to;
    }

    template <class Sink>
    void Consume(Sink& sink) {
        for (long h = 0;;) {
            Await(h, [&] { return h < next_ || splitDone_; });
            if (stop_) return;
            if (h == next_) return;  // all walked and painted
            Slot& s = SlotOf(h);
            for (const Leaf& leaf : s.above) sink(std::as_const(leaf.box), tbool(static_cast<int>(leaf.t)));
            if (s.task) {
                Lane* lane = nullptr;
                Await(h, [&] { return (lane = s.lane) != nullptr; });
                if (stop_) return;
                // The slot's leaves follow the lane's earlier slots, all painted.
                const long e = lane->endsPainted;
                long r = lane->painted;
                for (;;) {
                    const bool ended = lane->ended > e;
                    const long end = ended ? lane->ends[static_cast<std::size_t>(e % window_)] : kNever;
                    const long upto = std::min<long>(lane->written, end);
                    if (r < upto) {
                        r = Paint(*lane, r, std::min<long>(upto, r + chunk_), sink);
                        continue;
                    }
                    if (ended) break;
                    Await(h, [&] { return lane->written > r || lane->ended > e; });
                    if (stop_) return;
                }
                lane->endsPainted = e + 1;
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
    bool large_ = false;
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
