#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// A few worker threads that run tasks in the order they were added.
//
// A task must not touch main-thread state (the city, the scene, signals):
// give it its own copies and let it write its result to storage that the
// main thread reads only after is_done or wait. add, is_done and wait may be
// called from any thread, but a task must not wait for another task of the
// same pool (with every worker waiting, nothing would run).
//
// An exception thrown by a task is caught and logged as an error; the task
// then counts as done. The destructor runs the tasks still queued, waits for
// all of them and joins the threads, so no added task is ever dropped. When
// no thread can be started at all, add runs the task at once on the caller's
// thread.
class WorkerPool {
public:
    using TaskId = uint64_t;  // 0 is never a task

    // threads <= 0: a few, by the cores this process may use less one for
    // the main thread (1 to 4).
    explicit WorkerPool(int threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    TaskId add(std::string label, std::function<void()> task);
    // Finished (or never added: such ids have nothing to wait for).
    bool is_done(TaskId id) const;
    void wait(TaskId id);
    void wait_all();

    int thread_count() const { return static_cast<int>(threads_.size()); }
    // Tasks queued or running.
    size_t pending() const;

private:
    struct Task {
        TaskId id;
        std::string label;
        std::function<void()> fn;
    };

    void run_worker();
    // Runs the task, logs what it throws and marks it done.
    void finish(Task& task);

    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable task_done_;
    std::deque<Task> queue_;
    std::set<TaskId> pending_;
    TaskId next_id_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace engine
