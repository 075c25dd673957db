#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    // threads <= 0: machine_threads().
    explicit ParallelRunner(int threads = 0);
    ~ParallelRunner();
    ParallelRunner(const ParallelRunner&) = delete;
    ParallelRunner& operator=(const ParallelRunner&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    void run(size_t n, const std::function<void(size_t, int)>& fn);
    // As run, and also after(i) on the calling thread for i = 0 .. n-1 in
    // order, each as soon as fn(i) has returned (while later items still
    // run): for a loop whose results are used in a fixed order. The calling
    // thread runs the item it needs next itself when no worker has taken it.
    void run_ordered(size_t n, const std::function<void(size_t, int)>& fn, const std::function<void(size_t)>& after);

    // The threads a solve takes when not told: the cores this process may
    // run on (its CPU affinity) less one kept for the main thread, at least 1.
    static int machine_threads();

    // One step of a short wait for another thread: a pause that keeps the
    // core, giving it up now and then (for loops that wait well under a
    // millisecond; call with a counter that starts at 0).
    static void pause(unsigned& round);

private:
    void work(int worker);
    void take_items(int worker);
    void item_done();
    void start(size_t n, const std::function<void(size_t, int)>& fn);
    void finish();

    // A run waits for its items, not for its workers: a worker that has
    // not woken (or whose core is busy with other work) when the items are
    // done misses the run, and the run ends without it. A worker joins a
    // run by counting itself in `active_` and then finding the run's
    // generation still open; the caller closes the run (an odd generation)
    // and waits for the workers counted in before it touches the run's
    // fields again. (Before, every run waited until each worker had woken
    // and found nothing left: on a loaded machine one late worker held up
    // every short run.)
    //
    // Workers and the caller wait for each other a short while awake before
    // they sleep: the runs of a solve come close together, and waking a
    // sleeping thread costs more than many of them take. How long each
    // thread stays awake follows what it has paid (see wait_for), so that on
    // cores busy with other work the waiting stops taking their time.
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    const std::function<void(size_t, int)>* fn_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> completed_{0};
    std::vector<std::atomic<uint8_t>> done_items_;
    // Even while a run is open, odd once it is closed.
    std::atomic<size_t> generation_{1};
    std::atomic<int> active_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace knotwork
