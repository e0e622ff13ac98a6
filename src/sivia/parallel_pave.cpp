#include "sivia/parallel_pave.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

int MachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace parallel_detail {

namespace {

constexpr Position kNever = std::numeric_limits<Position>::max();

#if SIVIA_STRESS_HOOKS
std::atomic<StressHook> stressHook{nullptr};
void Stress(StressPoint at) {
    if (StressHook hook = stressHook.load()) hook(at);
}
#else
void Stress(StressPoint) {}
#endif

struct Stopped {};  // the paving was abandoned: a worker unwinds with this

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

// A slot as the walk finds it, before it is published.
struct Walked {
    std::vector<Leaf> above;
    bool task = false;
    PaveBox root{};
};

// Threads kept from one paving to the next, parked while none needs them: starting a
// thread costs about half a millisecond under Wine, and a paving starts up to one per core.
// Never destroyed: a parked thread ends with the process.
class Crew {
public:
    static Crew& Get() {
        static Crew* crew = new Crew;
        return *crew;
    }

    // Runs job on a parked thread, or on a new one if none is parked.
    void Run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (parked_.empty()) {
            lock.unlock();
            auto member = std::make_unique<Member>();
            member->job = std::move(job);
            std::thread([this, member = std::move(member)]() mutable { Serve(std::move(member)); }).detach();
            return;
        }
        Member& m = *parked_.back();
        parked_.pop_back();
        m.job = std::move(job);
        m.cv.notify_one();
    }

private:
    struct Member {
        std::function<void()> job;  // set under the crew's mutex, or before the thread starts
        std::condition_variable cv;
    };

    void Serve(std::unique_ptr<Member> member) {
        Member& m = *member;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                while (!m.job) m.cv.wait(lock);
                job = std::move(m.job);
                m.job = nullptr;
            }
            job();  // never throws: Pool::Work keeps what it catches
            job = nullptr;
            std::lock_guard<std::mutex> lock(mutex_);
            try {
                parked_.push_back(&m);
            } catch (...) {
                return;  // no memory to park it in: the thread ends
            }
        }
    }

    std::mutex mutex_;
    std::vector<Member*> parked_;
};

}  // namespace

#if SIVIA_STRESS_HOOKS
void SetStressHook(StressHook hook) { stressHook = hook; }
#endif

// One worker's leaves on their way to the painter, in the order it found them: a ring
// that the worker fills and the painter empties, with no lock while neither waits, and
// where each of the worker's slots ends in it.
struct alignas(64) Lane {
    std::unique_ptr<Leaf[]> ring;          // ParallelOptions::lane leaves
    std::unique_ptr<Position[]> ends;      // a ring of ParallelOptions::window
    std::atomic<Position> written{0};      // leaves handed on (by the worker)
    std::atomic<Position> ended{0};        // slots ended (by the worker), in `ends`
    std::atomic<Position> painted{0};      // leaves painted (by the painter)
    std::atomic<Position> wakeAt{kNever};  // the worker waits until `painted` reaches it
    Position endsPainted = 0;              // the painter's own
    std::mutex mutex;
    std::condition_variable cv;
};

// The workers take the subtrees in order from the slots published ahead of them; when
// few are left, the next worker free walks the tree above the subtrees for a batch of
// them, outside the lock, and publishes them in one go. The leaves go from a worker to
// the painter through its lane; the lock is taken once per subtree, not per hand-over.
class Pool {
public:
    Pool(const PaveBox& X0, double eps, const ParallelOptions& o, Paving& paving);
    void Run();

private:
    friend class Writer;
    using Lock = std::unique_lock<std::mutex>;

    Slot& SlotOf(Position s) { return slots_[static_cast<std::size_t>(s % window_)]; }
    void Abandon(std::exception_ptr e);
    void WakePainter(Position from, Position to);
    void Walk(StepThread& step, Position room);
    void Publish();
    Position Claim();
    bool Short(const Lane& lane, Position room) const { return lane.written - lane.painted > lane_ - room; }
    void AwaitRoom(Lane& lane, Position room);
    void Hand(Writer& w, bool end);
    void Reserve(Writer& w);
    void PaveSubtree(Position slot, StepThread& step, Writer& w);
    void Work(Lane& lane);
    void Spawn();
    template <class Ready>
    void Await(Position slot, Ready ready);
    Position Paint(Lane& lane, Position from, Position to);
    bool PaintSlot(Position h, Slot& s);
    void Consume();

    Paving& paving_;
    const int threads_, window_, chunk_, lane_, half_;
    double taskWidth_ = 0;
    bool large_ = false;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<Lane[]> lanes_;     // one per worker
    int workers_ = 0;                   // started, by the painter only
    int startable_ = 0;                 // workers it may start: threads_, or fewer once one failed to start
    std::mutex doneMutex_;              // for the painter to wait for the workers' end
    std::condition_variable done_cv_;
    int running_ = 0;                   // workers not yet returned (under doneMutex_)

    std::mutex mutex_;  // the walk and the taking of subtrees
    std::condition_variable work_cv_;
    std::vector<PaveBox> splitter_;  // the tree above the subtrees, depth first (by the walker)
    std::vector<Walked> walked_;     // the walker's batch
    bool walking_ = false;           // a worker walks the tree above the subtrees
    Position claim_ = 0;             // no subtree before it is left to take
    int ready_ = 0;                  // subtrees published and not taken
    int idle_ = 0;                   // workers waiting for one
    std::exception_ptr error_;

    std::atomic<Position> next_{0};       // the slots before it are published (under mutex_)
    std::atomic<bool> splitDone_{false};  // the tree above the subtrees is all walked
    std::atomic<Position> head_{0};       // the slot being painted (by the painter)
    std::atomic<int> roomWaiters_{0};     // workers waiting for the window to move
    std::atomic<bool> stop_{false};

    std::mutex painterMutex_;  // for the painter to sleep on
    std::condition_variable painter_cv_;
    std::atomic<Position> painterWaitsFor_{-1};  // the slot it sleeps on
};

Pool::Pool(const PaveBox& X0, double eps, const ParallelOptions& o, Paving& paving)
    : paving_(paving),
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
        lane.ends.reset(new Position[static_cast<std::size_t>(window_)]);
    }
}

void Pool::Run() {
    try {
        // A paving of many subtrees keeps every thread busy: start them all at once.
        startable_ = threads_;
        do Spawn();
        while (large_ && workers_ < startable_);
        Consume();
    } catch (...) {
        Abandon(std::current_exception());
    }
    {
        Lock lock(doneMutex_);
        while (running_ > 0) done_cv_.wait(lock);
    }
    if (error_) std::rethrow_exception(error_);
}

void Pool::Abandon(std::exception_ptr e) {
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
void Pool::WakePainter(Position from, Position to) {
    const Position waits = painterWaitsFor_.load();
    if (waits < from || waits >= to) return;
    Lock lock(painterMutex_);
    painter_cv_.notify_one();
}

// Walks the tree above the subtrees into walked_ (by the one worker that set walking_,
// without the lock): slot after slot, each the leaves found there, up to a chunk of
// them, then the next subtree, if any; at most `room` slots and two subtrees per thread.
void Pool::Walk(StepThread& step, Position room) {
    int tasks = 0;
    while (!splitter_.empty() && static_cast<Position>(walked_.size()) < room && tasks < 2 * threads_) {
        Walked& w = walked_.emplace_back();
        while (!splitter_.empty() && static_cast<int>(w.above.size()) < chunk_) {
            PaveBox X = splitter_.back();
            splitter_.pop_back();
            if (std::max(X.xhi - X.xlo, X.yhi - X.ylo) < taskWidth_) {
                if (!step.StepOn(X, w.above)) continue;
                w.task = true;
                w.root = X;
                ++tasks;
                break;
            }
            if (!step.StepOn(X, w.above)) continue;
            PaveBox upper;
            if (splitter_.size() < static_cast<std::size_t>(kPaveStackDepth) && SplitWidest(X, upper)) {
                splitter_.push_back(upper);
                splitter_.push_back(X);
            } else {
                w.above.push_back(Leaf{X, tb_maybe.value});
            }
        }
    }
}

// Makes the walked slots the next ones, their subtrees ready to be taken.
void Pool::Publish() {  // under the lock
    Position next = next_;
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
    Stress(StressPoint::Published);
    if (splitter_.empty()) splitDone_ = true;
    if (idle_ > 0) work_cv_.notify_all();
}

// The first subtree published and not taken.
Position Pool::Claim() {  // under the lock, ready_ > 0
    claim_ = std::max(claim_, head_.load());  // no subtree left before the head
    while (!SlotOf(claim_).task) ++claim_;
    --ready_;
    return claim_++;
}

// Waits until `room` leaves of the lane are free; everything written is handed on.
void Pool::AwaitRoom(Lane& lane, Position room) {
    if (Short(lane, room)) {
        Lock lock(lane.mutex);
        lane.wakeAt = lane.written - lane_ + room;  // then look again (see WakePainter)
        while (!stop_ && lane.painted < lane.wakeAt) lane.cv.wait(lock);
        lane.wakeAt = kNever;
    }
    if (stop_) throw Stopped{};
}

// Hands on what the worker has found, `end` of its slot or not: the leaves first, then
// where the slot ends among them, which tells the painter that the slot is whole.
void Pool::Hand(Writer& w, bool end) {
    Lane& lane = w.lane_;
    lane.written = w.handed_ = w.found_;
    Stress(StressPoint::Handed);
    if (end) {
        lane.ends[static_cast<std::size_t>(lane.ended % window_)] = w.found_;
        ++lane.ended;
        Stress(StressPoint::Ended);
    }
    WakePainter(w.slot_, w.slot_ + 1);
    if (stop_) throw Stopped{};
}

void Pool::Reserve(Writer& w) {
    w.limit_ = w.lane_.painted + lane_;
    if (w.found_ == w.limit_) {  // the ring is full: wait until half of it is painted
        Hand(w, false);
        AwaitRoom(w.lane_, half_);
        w.limit_ = w.lane_.painted + lane_;
    }
}

Writer::Writer(Pool& pool, Lane& lane)
    : pool_(pool),
      lane_(lane),
      ring_(lane.ring.get()),
      size_(static_cast<std::size_t>(pool.lane_)),
      chunk_(pool.chunk_) {}

void Writer::Reserve() { pool_.Reserve(*this); }
void Writer::Hand(bool end) { pool_.Hand(*this, end); }

// Paves the subtree of a slot taken (the lock not held) into the worker's lane.
void Pool::PaveSubtree(Position slot, StepThread& step, Writer& w) {
    const PaveBox root = SlotOf(slot).root;
    WakePainter(slot, slot + 1);
    w.slot_ = slot;
    PaveBox lower = root, upper;
    if (SplitWidest(lower, upper)) {
        step.Pave(lower, w);
        step.Pave(upper, w);
    } else {
        w.Put(root, tb_maybe);
    }
    Hand(w, true);
}

void Pool::Work(Lane& lane) {
    Writer w(*this, lane);
    Lock lock(mutex_, std::defer_lock);
    try {
        const std::unique_ptr<StepThread> step = paving_.NewThread();
        lock.lock();
        for (;;) {
            if (stop_) break;
            const Position next = next_;
            const Position room = head_ + window_ - next;
            if (!walking_ && !splitDone_ && ready_ < 2 * threads_ && room > 0) {
                walking_ = true;
                lock.unlock();
                Walk(*step, room);
                lock.lock();
                Publish();
                lock.unlock();
                WakePainter(next, window_ + next);  // also for the end of the walk
                lock.lock();
            } else if (ready_ > 0 && Short(lane, half_)) {
                // Room first, for a subtree or a few: the one taken is then paved at
                // once, and most likely to its end without waiting.
                lock.unlock();
                AwaitRoom(lane, half_);
                lock.lock();
            } else if (ready_ > 0) {
                const Position slot = Claim();
                SlotOf(slot).lane = &lane;
                Stress(StressPoint::Claimed);
                lock.unlock();
                PaveSubtree(slot, *step, w);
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

// One more worker. They start one at a time, as the painter finds itself waiting, so
// that a small paving is done by the few threads it keeps busy.
void Pool::Spawn() {
    Lane& lane = lanes_[static_cast<std::size_t>(workers_)];
    {
        Lock lock(doneMutex_);
        ++running_;
    }
    try {
        Crew::Get().Run([this, &lane] {
            Work(lane);
            Lock lock(doneMutex_);
            if (--running_ == 0) done_cv_.notify_one();
        });
    } catch (const std::system_error&) {
        {
            Lock lock(doneMutex_);
            --running_;
        }
        // The system has no thread to give (a process limit, no room for a stack): the
        // workers started pave it all, with the same leaves; with none, the paving fails.
        if (workers_ == 0) throw;
        startable_ = workers_;
        return;
    } catch (...) {
        Lock lock(doneMutex_);
        --running_;
        throw;
    }
    ++workers_;
}

// Waits until ready() (which reads only what the workers publish atomically) or the
// paving stops; starts another worker instead, while there are fewer than threads_.
template <class Ready>
void Pool::Await(Position slot, Ready ready) {
    for (;;) {
        if (stop_ || ready()) return;
        if (workers_ < startable_) {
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
Position Pool::Paint(Lane& lane, Position from, Position to) {
    const std::size_t at = static_cast<std::size_t>(from % lane_);
    const std::size_t n = static_cast<std::size_t>(to - from);
    const std::size_t first = std::min(n, static_cast<std::size_t>(lane_) - at);
    const Leaf* ring = lane.ring.get();
    paving_.Paint(ring + at, ring + at + first);
    paving_.Paint(ring, ring + (n - first));
    lane.painted = to;
    Stress(StressPoint::Painted);
    if (to >= lane.wakeAt) {
        Lock lock(lane.mutex);
        lane.cv.notify_one();
    }
    return to;
}

// Paints slot h; false when the paving stopped first.
bool Pool::PaintSlot(Position h, Slot& s) {
    paving_.Paint(s.above.data(), s.above.data() + s.above.size());
    if (!s.task) return true;
    Lane* lane = nullptr;
    Await(h, [&] { return (lane = s.lane) != nullptr; });
    if (stop_) return false;
    // The slot's leaves follow the lane's earlier slots, all painted.
    const Position e = lane->endsPainted;
    Position r = lane->painted;
    for (;;) {
        const bool ended = lane->ended > e;
        const Position end = ended ? lane->ends[static_cast<std::size_t>(e % window_)] : kNever;
        const Position upto = std::min<Position>(lane->written, end);
        if (r < upto) {
            r = Paint(*lane, r, std::min<Position>(upto, r + chunk_));
            continue;
        }
        if (ended) break;
        Await(h, [&] { return lane->written > r || lane->ended > e; });
        if (stop_) return false;
    }
    lane->endsPainted = e + 1;
    return true;
}

void Pool::Consume() {
    for (Position h = 0;;) {
        Await(h, [&] { return h < next_ || splitDone_; });
        if (stop_) return;
        if (h == next_) return;  // all walked and painted
        if (!PaintSlot(h, SlotOf(h))) return;
        head_ = ++h;
        // Slots free up one by one: a worker waiting for room to walk further is woken
        // once a quarter of the window is free, not for each.
        if (roomWaiters_ > 0 && next_ - h <= window_ - std::max(1, window_ / 4)) {
            Lock lock(mutex_);
            work_cv_.notify_all();
        }
    }
}

void RunPool(const PaveBox& X0, double eps, const ParallelOptions& o, Paving& paving) {
    Pool(X0, eps, o, paving).Run();
}

}  // namespace parallel_detail
