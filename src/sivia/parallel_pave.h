#pragma once
// Paving on several threads, the leaves handed to one sink in exactly the order one
// thread gives them. Numeric core: the standard library's threads only. The pool's
// protocol is in parallel_pave.cpp; what is here is its seam with a step and a sink.
#include <cstddef>
#include <cstdint>
#include <memory>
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
int MachineThreads();

namespace parallel_detail {

// A count of leaves or slots since the paving began: 64 bits on every target, since a
// paving may find more than 2^31 leaves.
using Position = std::int64_t;

// A leaf on its way to the painter. Trivial, so that a buffer of them takes memory only
// where it is written.
struct Leaf {
    PaveBox box;
    unsigned char t;  // tbool::value
};

class Pool;
struct Lane;

// A worker's place in its lane: Put is the worker's hot path, a store into the lane's
// ring; the hand-over to the painter and the waits for room are the pool's.
class Writer {
public:
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Put(const PaveBox& X, tbool t) {
        if (found_ == limit_) Reserve();
        ring_[at_] = Leaf{X, t.value};
        if (++at_ == size_) at_ = 0;
        if (++found_ - handed_ >= chunk_) Hand(false);
    }

private:
    friend class Pool;
    Writer(Pool& pool, Lane& lane);
    void Reserve();  // room for one more leaf, waiting for the painter if the ring is full
    void Hand(bool end);  // hands on what was found, `end` of the slot or not

    Pool& pool_;
    Lane& lane_;
    Leaf* ring_;
    std::size_t size_;
    Position chunk_;
    Position slot_ = -1;
    Position found_ = 0;   // leaves written into the ring
    Position handed_ = 0;  // of them, handed on
    Position limit_ = 0;   // it may write up to here without looking at what is painted
    std::size_t at_ = 0;   // found_ modulo the ring's size
};

// One paving thread's own copy of the step.
class StepThread {
public:
    virtual ~StepThread() = default;
    // The step on X; the leaves it finds appended to `found`. True: X is to be split.
    virtual bool StepOn(PaveBox& X, std::vector<Leaf>& found) = 0;
    // Paves X with the step (StepPaver's order), every leaf put into w.
    virtual void Pave(const PaveBox& X, Writer& w) = 0;
};

// What the pool paves with: a step for each thread and the sink.
class Paving {
public:
    virtual ~Paving() = default;
    // Called once on each paving thread, by that thread.
    virtual std::unique_ptr<StepThread> NewThread() = 0;
    // The sink, on the calling thread, for the leaves [first, last) in paint order.
    virtual void Paint(const Leaf* first, const Leaf* last) = 0;
};

// Paves X0 on o.threads workers (0: the machine's cores), the calling thread painting
// (see ParallelPave, which keeps a paving of one thread off the pool).
void RunPool(const PaveBox& X0, double eps, const ParallelOptions& o, Paving& paving);

template <class Step, class Sink>
class StepPaving final : public Paving {
public:
    StepPaving(const Step& step, Sink& sink) : step_(step), sink_(sink) {}

    std::unique_ptr<StepThread> NewThread() override { return std::make_unique<Own>(step_); }

    void Paint(const Leaf* first, const Leaf* last) override {
        for (; first != last; ++first) sink_(std::as_const(first->box), tbool(static_cast<int>(first->t)));
    }

private:
    struct Own final : StepThread {
        explicit Own(const Step& s) : step(s) {}
        bool StepOn(PaveBox& X, std::vector<Leaf>& found) override {
            auto emit = [&found](const PaveBox& B, tbool t) { found.push_back(Leaf{B, t.value}); };
            return step(X, emit);
        }
        void Pave(const PaveBox& X, Writer& w) override {
            auto emit = [&w](const PaveBox& B, tbool t) { w.Put(B, t); };
            paver.Run(X, step, emit);
        }
        Step step;
        StepPaver paver;
    };
    const Step& step_;
    Sink& sink_;
};

// The stores of the pool that another thread acts on: slots published, a subtree
// taken, leaves handed on, a slot's end, leaves painted.
enum class StressPoint { Published, Claimed, Handed, Ended, Painted };
#if SIVIA_STRESS_HOOKS
// Test builds only (CMake option SIVIA_STRESS_HOOKS): the pool calls the hook right after
// each of those stores, so that a test can hold a thread there.
using StressHook = void (*)(StressPoint);
void SetStressHook(StressHook hook);  // nullptr: none
#endif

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
    parallel_detail::StepPaving<Step, Sink> paving(step, sink);
    parallel_detail::RunPool(X0, eps, o, paving);
}
