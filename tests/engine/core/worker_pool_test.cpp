/*
 * Checks the pool's contract: add hands out rising ids, wait blocks until a task is over, and the
 * destructor finishes what is still queued. Tasks report back through captured locals, which stay
 * alive because each test waits for them or lets the pool go first. Failures inside a task are
 * observed through the captured log, as they do not reach the caller.
 */
#include "engine/core/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log_capture.hpp"

namespace engine {
namespace {

TEST(WorkerPool, RunsTasksAndReportsThem) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.thread_count(), 3);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    int result = 0;
    // The task blocks on the gate, so the checks before set_value see it unfinished whatever the
    // thread timing. Without the gate it could be done before is_done is asked.
    const auto blocked = pool.add("City save", [open, &result] {
        open.wait();
        result = 42;
    });
    EXPECT_NE(blocked, 0u);
    EXPECT_FALSE(pool.is_done(blocked));
    EXPECT_EQ(pool.pending(), 1u);
    gate.set_value();
    pool.wait(blocked);
    EXPECT_TRUE(pool.is_done(blocked));
    EXPECT_EQ(result, 42);  // the task's writes are seen after wait
    EXPECT_EQ(pool.pending(), 0u);

    // Ids never handed out have nothing to wait for.
    EXPECT_TRUE(pool.is_done(0));
    EXPECT_TRUE(pool.is_done(blocked + 1000));
    pool.wait(blocked + 1000);

    std::atomic<int> sum{0};
    std::vector<WorkerPool::TaskId> ids;
    for (int i = 1; i <= 100; ++i) ids.push_back(pool.add("add", [&sum, i] { sum += i; }));
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
    pool.wait_all();
    // 1 + 2 + ... + 100 = 100 * 101 / 2 = 5050, so a lost or repeated task would show.
    EXPECT_EQ(sum.load(), 5050);
}

TEST(WorkerPool, ATaskThatThrowsIsLoggedAndCountsAsDone) {
    LogCapture log;
    // With a single worker, the good task can run only on the thread that has already met both
    // exceptions and the empty task.
    WorkerPool pool(1);
    const auto bad = pool.add("CityFlows assign", [] { throw std::runtime_error("no graph"); });
    const auto odd = pool.add("odd", [] { throw 7; });
    const auto empty = pool.add("empty", nullptr);
    int after = 0;
    const auto good = pool.add("good", [&after] { after = 1; });
    pool.wait(bad);
    pool.wait(odd);
    pool.wait(empty);
    pool.wait(good);
    EXPECT_EQ(after, 1);  // the worker survived
    EXPECT_TRUE(log.contains(Log::Level::ERROR, "task \"CityFlows assign\" failed: no graph"));
    EXPECT_TRUE(log.contains(Log::Level::ERROR, "task \"odd\" failed with an unknown exception"));
    // Two errors for four tasks: the empty function counts as done without logging one.
    EXPECT_EQ(log.count(Log::Level::ERROR), 2u);
}

TEST(WorkerPool, DestructorRunsEveryQueuedTask) {
    std::atomic<int> ran{0};
    {
        // The slow first task keeps the lone worker busy while the others queue up, so the
        // destructor at the end of this block has work left: 1 + 20 = 21 runs.
        WorkerPool pool(1);
        pool.add("slow", [&ran] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ran;
        });
        for (int i = 0; i < 20; ++i) pool.add("queued", [&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 21);
}

TEST(WorkerPool, AddAndWaitFromManyThreads) {
    WorkerPool pool;  // the default size
    EXPECT_GE(pool.thread_count(), 1);
    EXPECT_LE(pool.thread_count(), 4);
    std::atomic<int> ran{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            // Each caller waits for its own task before adding the next, so after the joins all 4
            // * 50 = 200 have run and nothing is pending.
            for (int i = 0; i < 50; ++i) pool.wait(pool.add("task", [&ran] { ++ran; }));
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(ran.load(), 200);
    EXPECT_EQ(pool.pending(), 0u);
}

}  // namespace
}  // namespace engine
