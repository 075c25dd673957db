#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace knotwork {

// A few threads kept for one owner that run the items of a loop together:
// run(n, fn) calls fn(item, worker) for every item in 0..n-1, handing items
// out one by one, and returns when all are done. The calling thread is
// worker 0; the others are 1..threads-1. Which worker runs which item
// varies, so fn must give the same result whoever runs it (write per item,
// keep scratch per worker).
class ParallelRunner {
public:
    // threads <= 0: every core of the machine.
    explicit ParallelRunner(int threads = 0);
    ~ParallelRunner();
    ParallelRunner(const ParallelRunner&) = delete;
    ParallelRunner& operator=(const ParallelRunner&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    void run(size_t n, const std::function<void(size_t, int)>& fn);

    // The number of cores of this machine (at least 1).
    static int machine_threads();

private:
    void work(int worker);
    void take_items(int worker);

    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    const std::function<void(size_t, int)>* fn_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    size_t generation_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
};

}  // namespace knotwork
