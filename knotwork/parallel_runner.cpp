#include "knotwork/parallel_runner.hpp"

#include <algorithm>

namespace knotwork {

int ParallelRunner::machine_threads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

ParallelRunner::ParallelRunner(int threads) {
    const int n = threads <= 0 ? machine_threads() : threads;
    workers_.reserve(static_cast<size_t>(n - 1));
    for (int w = 1; w < n; ++w) workers_.emplace_back([this, w] { work(w); });
}

ParallelRunner::~ParallelRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ParallelRunner::take_items(int worker) {
    for (;;) {
        const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) return;
        (*fn_)(i, worker);
    }
}

void ParallelRunner::run(size_t n, const std::function<void(size_t, int)>& fn) {
    if (n == 0) return;
    if (workers_.empty() || n == 1) {
        for (size_t i = 0; i < n; ++i) fn(i, 0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        fn_ = &fn;
        count_ = n;
        next_.store(0, std::memory_order_relaxed);
        busy_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    start_.notify_all();
    take_items(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    fn_ = nullptr;
}

void ParallelRunner::work(int worker) {
    size_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        take_items(worker);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

}  // namespace knotwork
