#pragma once
// Paving on several threads, the leaves handed to one sink in exactly the order one
// thread gives them. Numeric core: the standard library's threads only.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sivia/pave.h"

struct ParallelOptions {
    int threads = 0;                     // paving threads; 0: the machine's cores
    // What waits to be painted, at most: leaves travel in chunks of `chunk`; the
    // subtree being painted has up to `queued` chunks waiting, those after it `budget`
    // chunks between them, at most `window` subtrees ahead. Workers that get that far
    // ahead wait. Tuning only: the leaves and their order never depend on these.
    int window = 0;  // 0: 8 per thread
    int queued = 8;
    int chunk = 2048;
    int budget = 0;  // in chunks; 0: 2 per thread and 16 more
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

struct Chunk {
    Chunk* next = nullptr;
    int n = 0;
    std::unique_ptr<Leaf[]> leaves;
};

// One piece of the output in paint order: leaves found above the subtrees, then
// (when `task`) the leaves of the subtree under `root`.
struct Slot {
    Chunk* first = nullptr;
    Chunk* last = nullptr;
    int queued = 0;
    bool done = false;
    bool task = false;
    PaveBox root{};
    bool sleeping = false;          // its worker waits on `space`
    bool waiting = false;           // for the budget
    std::condition_variable space;  // its worker may go on
};

struct Stopped {};  // the paving was abandoned: a worker unwinds with this

template <class Step>
class Ordered {
public:
    Ordered(const PaveBox& X0, double eps, const Step& step, const ParallelOptions& o)
        : step_(step),
          threads_(o.threads > 0 ? o.threads : MachineThreads()),
          window_(o.window > 0 ? o.window : 8 * threads_),
          queued_(std::max(1, o.queued)),
          chunk_(std::max(1, o.chunk)),
          budget_((o.budget > 0 ? o.budget : 2 * threads_ + 16) * chunk_),
          slots_(new Slot[static_cast<unsigned>(window_)]) {
        // Subtrees of ~eps * 512 on a side, a thousand leaves or so where they cross a
        // boundary: enough to pay for their hand-over; at least a few where the search
        // box is only a few hundred eps wide.
        const double widest = std::max(X0.xhi - X0.xlo, X0.yhi - X0.ylo);
        taskWidth_ = std::min(eps * 512, widest / 4);
        splitter_.reserve(64);
        splitter_.push_back(X0);
    }

    ~Ordered() {
        for (Chunk* c = free_; c;) {
            Chunk* next = c->next;
            delete c;
            c = next;
        }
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
        for (long s = head_; s < next_; ++s) FreeChunks(SlotOf(s));
        if (error_) std::rethrow_exception(error_);
    }

private:
    using Lock = std::unique_lock<std::mutex>;

    Slot& SlotOf(long s) { return slots_[static_cast<std::size_t>(s % window_)]; }

    Chunk* NewChunk() {  // under the lock
        Chunk* c = free_;
        if (c) {
            free_ = c->next;
        } else {
            c = new Chunk;
            c->leaves.reset(new Leaf[static_cast<std::size_t>(chunk_)]);
        }
        c->next = nullptr;
        c->n = 0;
        return c;
    }

    void Release(Chunk* c) {  // under the lock
        c->next = free_;
        free_ = c;
    }

    void FreeChunks(Slot& s) {
        while (Chunk* c = s.first) {
            s.first = c->next;
            Release(c);
        }
        s.last = nullptr;
        s.queued = 0;
    }

    // Queues c on slot i, waking the consumer when that is the slot it waits on.
    void Append(long i, Chunk* c) {  // under the lock
        Slot& s = SlotOf(i);
        if (s.last)
            s.last->next = c;
        else
            s.first = c;
        s.last = c;
        ++s.queued;
        buffered_ += c->n;
        if (i == head_) WakeConsumer();
    }

    void WakeConsumer() {  // under the lock
        if (consumerSleeps_) data_cv_.notify_one();
    }
    void WakeWorker(Slot& s) {  // under the lock
        if (s.sleeping) s.space.notify_one();
    }

    void Abandon(std::exception_ptr e) {
        Lock lock(mutex_);
        if (!error_) error_ = e;
        stop_ = true;
        window_cv_.notify_all();
        data_cv_.notify_all();
        for (int i = 0; i < window_; ++i) slots_[static_cast<std::size_t>(i)].space.notify_all();
    }

    // Walks the tree above the subtrees into slot i (under splitMutex_): the leaves found
    // there, up to a chunk of them, then the next subtree, if any.
    void Split(long i) {
        Slot& s = SlotOf(i);
        Chunk* run = nullptr;
        int found = 0;
        auto emit = [&](const PaveBox& X, tbool t) {
            if (!run || run->n == chunk_) {
                Lock lock(mutex_);
                if (run) Append(i, run);
                run = NewChunk();
            }
            run->leaves[static_cast<std::size_t>(run->n++)] = Leaf{X, t};
            ++found;
        };
        try {
            while (!splitter_.empty() && found < chunk_) {
                PaveBox X = splitter_.back();
                splitter_.pop_back();
                if (std::max(X.xhi - X.xlo, X.yhi - X.ylo) < taskWidth_) {
                    s.task = true;
                    s.root = X;
                    break;
                }
                if (!step_(X, emit)) continue;
                PaveBox upper;
                if (splitter_.size() < static_cast<std::size_t>(kPaveStackDepth) && SplitWidest(X, upper)) {
                    splitter_.push_back(upper);
                    splitter_.push_back(X);
                } else {
                    emit(X, tb_maybe);
                }
            }
        } catch (...) {
            Lock lock(mutex_);
            if (run) Release(run);
            throw;
        }
        Lock lock(mutex_);
        if (run) Append(i, run);
    }

    void Work() {
        Step step = step_;
        StepPaver paver;
        Chunk* out = nullptr;
        long slot = 0;
        try {
            for (;;) {
                // One worker walks the tree above the subtrees at a time, without holding
                // up the others' hand-overs and the painting.
                std::unique_lock<std::mutex> walking(splitMutex_);
                {
                    Lock lock(mutex_);
                    while (!(stop_ || splitDone_ || next_ < head_ + window_)) {
                        ++windowWaiters_;
                        window_cv_.wait(lock);
                        --windowWaiters_;
                    }
                    if (stop_ || splitDone_) return;
                    slot = next_++;
                    Slot& s = SlotOf(slot);
                    s.done = s.task = false;
                }
                Slot& s = SlotOf(slot);
                Split(slot);
                if (splitter_.empty()) {
                    Lock lock(mutex_);
                    splitDone_ = true;
                    window_cv_.notify_all();  // nothing left to take
                }
                walking.unlock();
                if (s.task) {
                    {
                        Lock lock(mutex_);
                        out = NewChunk();
                    }
                    auto emit = [&](const PaveBox& X, tbool t) {
                        out->leaves[static_cast<std::size_t>(out->n++)] = Leaf{X, t};
                        if (out->n == chunk_) out = Hand(slot, out, true);
                    };
                    paver.Run(s.root, step, emit);
                    Hand(slot, out, false);
                    out = nullptr;
                }
                Lock lock(mutex_);
                s.done = true;
                if (slot == head_) WakeConsumer();
            }
        } catch (const Stopped&) {
        } catch (...) {
            Abandon(std::current_exception());
        }
        if (out) {
            Lock lock(mutex_);
            Release(out);
        }
    }

    // Queues a worker's chunk on its slot, waiting while the slot being painted has its
    // fill, or the slots after it theirs; returns a fresh chunk when `more`.
    Chunk* Hand(long slot, Chunk* c, bool more) {
        Lock lock(mutex_);
        Slot& s = SlotOf(slot);
        for (;;) {
            if (stop_) throw Stopped{};
            if (slot == head_ ? s.queued < queued_ : buffered_ < budget_) break;
            s.waiting = slot != head_;
            s.sleeping = true;
            s.space.wait(lock);
            s.sleeping = s.waiting = false;
        }
        if (c->n > 0)
            Append(slot, c);
        else
            Release(c);
        if (buffered_ < budget_) WakeNearestWaiting();  // room for more than this one
        return more ? NewChunk() : nullptr;
    }

    // One more worker. They start one at a time, as the consumer finds itself waiting,
    // so that a small paving is done by the few threads it keeps busy.
    void Spawn() {
        if (workers_.empty()) workers_.reserve(static_cast<std::size_t>(threads_));
        workers_.emplace_back([this] { Work(); });
    }

    // Room in the budget: for the worker nearest to the head that waits for it.
    void WakeNearestWaiting() {  // under the lock
        for (long i = head_ + 1; i < next_; ++i) {
            Slot& s = SlotOf(i);
            if (s.waiting) {
                WakeWorker(s);
                return;
            }
        }
    }

    template <class Sink>
    void Consume(Sink& sink) {
        Lock lock(mutex_);
        for (;;) {
            if (stop_) return;
            if (head_ == next_) {
                if (splitDone_) return;
                if (static_cast<int>(workers_.size()) < threads_) {
                    lock.unlock();
                    Spawn();
                    lock.lock();
                    continue;
                }
                consumerSleeps_ = true;
                data_cv_.wait(lock);
                consumerSleeps_ = false;
                continue;
            }
            Slot& s = SlotOf(head_);
            if (Chunk* c = s.first) {
                s.first = c->next;
                if (!s.first) s.last = nullptr;
                --s.queued;
                const bool full = buffered_ >= budget_;
                buffered_ -= c->n;
                if (full && buffered_ < budget_) WakeNearestWaiting();
                WakeWorker(s);
                lock.unlock();
                try {
                    for (int i = 0; i < c->n; ++i) sink(std::as_const(c->leaves[static_cast<std::size_t>(i)].box),
                                                        c->leaves[static_cast<std::size_t>(i)].t);
                } catch (...) {
                    lock.lock();
                    Release(c);
                    throw;
                }
                lock.lock();
                Release(c);
            } else if (s.done) {
                ++head_;
                // Slots free up one by one: the workers waiting for one are woken once a
                // quarter of the window is free, not for each.
                if (windowWaiters_ > 0 && next_ - head_ <= window_ - std::max(1, window_ / 4)) window_cv_.notify_all();
                WakeWorker(SlotOf(head_));  // the new head's worker may wait for the budget
            } else if (static_cast<int>(workers_.size()) < threads_ && !splitDone_) {
                lock.unlock();
                Spawn();
                lock.lock();
            } else {
                consumerSleeps_ = true;
                data_cv_.wait(lock);
                consumerSleeps_ = false;
            }
        }
    }

    Step step_;  // the splitter's, used under splitMutex_
    int threads_, window_, queued_, chunk_;
    long budget_;  // in leaves
    double taskWidth_ = 0;
    std::unique_ptr<Slot[]> slots_;
    std::mutex splitMutex_;          // held by the worker walking the tree above the subtrees
    std::vector<PaveBox> splitter_;  // that tree, depth first (under splitMutex_)
    bool splitDone_ = false;         // it is all walked (under mutex_)
    std::vector<std::thread> workers_;  // started by the consumer only
    std::mutex mutex_;
    std::condition_variable window_cv_, data_cv_;
    long buffered_ = 0;  // leaves queued on all slots
    int windowWaiters_ = 0;
    bool consumerSleeps_ = false;
    long head_ = 0, next_ = 0;  // the slot being painted; the next one to fill
    Chunk* free_ = nullptr;
    bool stop_ = false;
    std::exception_ptr error_;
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
