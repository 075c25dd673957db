#include "knotwork/parallel_runner.hpp"

#include <algorithm>
#include <chrono>

#include "engine/core/cpu_cores.hpp"

namespace knotwork {

void ParallelRunner::pause(unsigned& round) {
    if (++round % 32 == 0) {
        std::this_thread::yield();
        return;
    }
    for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
        asm volatile("yield");
#endif
    }
}

int ParallelRunner::machine_threads() { return engine::spare_cores(); }

ParallelRunner::ParallelRunner(int threads) {
    const int n = threads <= 0 ? machine_threads() : threads;
    workers_.reserve(static_cast<size_t>(n - 1));
    for (int w = 1; w < n; ++w) workers_.emplace_back([this, w] { work(w); });
}

ParallelRunner::~ParallelRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true, std::memory_order_release);
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

namespace {

// How long a thread stays awake waiting for the other side, at most and at
// least. Each thread keeps its own time between the two: a wait that ends
// while awake doubles it, one that has to sleep halves it. On free cores the
// other side comes within a few microseconds and the time stays long; on
// cores busy with other work it seldom does, and the waiting soon costs no
// more than the sleep it would have spared.
constexpr std::chrono::nanoseconds AWAKE_MAX{300'000};
constexpr std::chrono::nanoseconds AWAKE_MIN{2'000};

// Waits until done() holds: awake for a while, then asleep on `cv`.
template <class Done>
void wait_for(std::mutex& mutex, std::condition_variable& cv, const Done& done) {
    thread_local std::chrono::nanoseconds awake = AWAKE_MAX;
    if (done()) return;
    const auto until = std::chrono::steady_clock::now() + awake;
    unsigned round = 0;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            awake = std::max(AWAKE_MIN, awake / 2);
            std::unique_lock lock(mutex);
            cv.wait(lock, done);
            return;
        }
        ParallelRunner::pause(round);
    }
    awake = std::min(AWAKE_MAX, awake * 2);
}

}  // namespace

// The items of the open run until none is left.
void ParallelRunner::take_items(int worker) {
    for (;;) {
        const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) return;
        (*fn_)(i, worker);
        item_done();
    }
}

void ParallelRunner::item_done() {
    if (completed_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) {
        // (Under the lock, so that a caller about to sleep cannot miss it.)
        std::lock_guard lock(mutex_);
        done_.notify_one();
    }
}

void ParallelRunner::start(size_t n, const std::function<void(size_t, int)>& fn) {
    // (No worker reads these until it has joined the new generation.)
    fn_ = &fn;
    count_ = n;
    next_.store(0, std::memory_order_relaxed);
    completed_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        generation_.fetch_add(1, std::memory_order_seq_cst);
    }
    start_.notify_all();
}

// Waits for the run's items, then closes it and waits for the workers that
// joined it (they are past their last item) to leave.
void ParallelRunner::finish() {
    wait_for(mutex_, done_, [this] { return completed_.load(std::memory_order_acquire) == count_; });
    generation_.fetch_add(1, std::memory_order_seq_cst);
    for (unsigned round = 0; active_.load(std::memory_order_seq_cst) != 0;) pause(round);
    fn_ = nullptr;
}

void ParallelRunner::run(size_t n, const std::function<void(size_t, int)>& fn) {
    if (n == 0) return;
    if (workers_.empty() || n == 1) {
        for (size_t i = 0; i < n; ++i) fn(i, 0);
        return;
    }
    start(n, fn);
    take_items(0);
    finish();
}

void ParallelRunner::run_ordered(size_t n, const std::function<void(size_t, int)>& fn,
                                 const std::function<void(size_t)>& after) {
    if (n == 0) return;
    if (workers_.empty() || n == 1) {
        for (size_t i = 0; i < n; ++i) {
            fn(i, 0);
            after(i);
        }
        return;
    }
    if (done_items_.size() < n) done_items_ = std::vector<std::atomic<uint8_t>>(n);
    for (size_t i = 0; i < n; ++i) done_items_[i].store(0, std::memory_order_relaxed);
    const std::function<void(size_t, int)> item = [&](size_t i, int worker) {
        fn(i, worker);
        done_items_[i].store(1, std::memory_order_release);
    };
    start(n, item);
    for (size_t i = 0; i < n; ++i) {
        unsigned round = 0;
        while (!done_items_[i].load(std::memory_order_acquire)) {
            // Run item i here if no worker has taken it yet, else wait for
            // it (a later item taken here would hold up after(i)).
            if (size_t untaken = i; next_.compare_exchange_strong(untaken, i + 1, std::memory_order_relaxed)) {
                item(i, 0);
                item_done();
            } else {
                pause(round);
            }
        }
        after(i);
    }
    finish();
}

void ParallelRunner::work(int worker) {
    size_t seen = generation_.load(std::memory_order_acquire);
    for (;;) {
        wait_for(mutex_, start_, [&] {
            if (stopping_.load(std::memory_order_acquire)) return true;
            const size_t g = generation_.load(std::memory_order_acquire);
            return g != seen && g % 2 == 0;
        });
        if (stopping_.load(std::memory_order_acquire)) return;
        const size_t g = generation_.load(std::memory_order_acquire);
        if (g == seen || g % 2 != 0) continue;
        seen = g;
        // Joined only if the run is still open once counted in: else the
        // caller may already be setting up the next run.
        active_.fetch_add(1, std::memory_order_seq_cst);
        if (generation_.load(std::memory_order_seq_cst) == g) take_items(worker);
        active_.fetch_sub(1, std::memory_order_release);
    }
}

}  // namespace knotwork
