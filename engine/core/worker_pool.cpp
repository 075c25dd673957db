/*
 * Runs queued tasks on worker threads and tracks their completion by id. add enters the id in
 * pending_ under the same lock that queues the task; run_worker takes tasks from the front, and
 * finish runs one and erases its id, which is what is_done, wait and wait_all look at. mutex_
 * guards the queue, the ids and the stopping flag, while threads_ is filled by the constructor
 * before callers can use the pool and is read without the lock.
 */
#include "engine/core/worker_pool.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/core/cpu_cores.hpp"
#include "engine/core/log.hpp"

namespace engine {

WorkerPool::WorkerPool(int threads) {
    if (threads <= 0) {
        threads = std::clamp(spare_cores(), 1, 4);
    }
    threads_.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { run_worker(); });
        } catch (const std::exception& e) {
            Log::error("WorkerPool: can't start a thread: %s", e.what());
            break;
        }
    }
    if (threads_.empty()) Log::error("WorkerPool: no threads, tasks run on the caller's thread");
}

WorkerPool::~WorkerPool() {
    {
        // The flag changes under the lock so that a worker between testing its wait condition and
        // going to sleep can't miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& t : threads_) t.join();
}

WorkerPool::TaskId WorkerPool::add(std::string label, std::function<void()> task) {
    TaskId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = next_id_++;
        pending_.insert(id);
        if (!threads_.empty()) queue_.push_back({id, std::move(label), std::move(task)});
    }
    if (threads_.empty()) {
        Task inline_task{id, std::move(label), std::move(task)};
        finish(inline_task);
    } else {
        work_ready_.notify_one();
    }
    return id;
}

bool WorkerPool::is_done(TaskId id) const {
    std::lock_guard lock(mutex_);
    return !pending_.contains(id);
}

void WorkerPool::wait(TaskId id) {
    std::unique_lock lock(mutex_);
    task_done_.wait(lock, [&] { return !pending_.contains(id); });
}

void WorkerPool::wait_all() {
    std::unique_lock lock(mutex_);
    task_done_.wait(lock, [&] { return pending_.empty(); });
}

size_t WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void WorkerPool::run_worker() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Stopping still drains the queue: every added task runs.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside the lock, so other workers and add can go on meanwhile.
        finish(task);
    }
}

void WorkerPool::finish(Task& task) {
    try {
        if (task.fn) task.fn();
    } catch (const std::exception& e) {
        Log::error("WorkerPool: task \"%s\" failed: %s", task.label.c_str(), e.what());
    } catch (...) {
        Log::error("WorkerPool: task \"%s\" failed with an unknown exception", task.label.c_str());
    }
    // Release what the task holds before it counts as done.
    task.fn = nullptr;
    {
        std::lock_guard lock(mutex_);
        pending_.erase(task.id);
    }
    // Wakes all waiters, because they wait for different ids and a single wake-up could reach one
    // whose task is still pending.
    task_done_.notify_all();
}

}  // namespace engine
