#include "knotwork/parallel_runner.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace knotwork {
namespace {

// Items of uneven length, so that later items often finish first.
void busy(size_t i) { std::this_thread::sleep_for(std::chrono::microseconds((i * 37) % 300)); }

TEST(ParallelRunnerTest, RunsEveryItemOnce) {
    for (const int threads : {1, 4}) {
        ParallelRunner runner(threads);
        std::vector<std::atomic<int>> seen(200);
        runner.run(seen.size(), [&](size_t i, int worker) {
            EXPECT_GE(worker, 0);
            EXPECT_LT(worker, threads);
            seen[i].fetch_add(1);
        });
        for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
    }
}

// after(i) comes in order on the calling thread, each once fn(i) is done and
// its writes are visible; the runner is used for runs of other sizes between.
TEST(ParallelRunnerTest, OrderedRunsHandResultsOnInOrder) {
    for (const int threads : {1, 2, 6}) {
        ParallelRunner runner(threads);
        for (const size_t n : {size_t{1}, size_t{40}, size_t{7}, size_t{90}}) {
            std::vector<size_t> result(n, 0);
            std::vector<size_t> order;
            const std::thread::id caller = std::this_thread::get_id();
            runner.run_ordered(
                n,
                [&](size_t i, int) {
                    busy(i);
                    result[i] = i * i + 1;
                },
                [&](size_t i) {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                    EXPECT_EQ(result[i], i * i + 1) << "item " << i << " handed on before it was done";
                    order.push_back(i);
                });
            ASSERT_EQ(order.size(), n);
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
        }
    }
}

// Runs of one or a few short items follow each other faster than sleeping
// workers wake, so workers join runs late or miss them: each item still runs
// exactly once, under its own run's function, and each run's writes are
// there when it returns. A few longer items now and then let the workers
// fall asleep between runs.
TEST(ParallelRunnerTest, BackToBackRunsEachRunTheirOwnItemsOnce) {
    for (const int threads : {2, 4, 9}) {
        ParallelRunner runner(threads);
        std::vector<int> seen(64);
        for (int r = 0; r < 3000; ++r) {
            const size_t n = static_cast<size_t>(2 + (r * 7) % 13);
            std::fill(seen.begin(), seen.end(), 0);
            const auto mark = [&, r](size_t i, int worker) {
                ASSERT_LT(worker, threads);
                if (r % 500 == 0) busy(i);
                seen[i] += r + 1;
            };
            if (r % 3 == 0) {
                size_t handed = 0;
                runner.run_ordered(n, mark, [&](size_t i) {
                    EXPECT_EQ(seen[i], r + 1) << "run " << r << " item " << i;
                    ++handed;
                });
                EXPECT_EQ(handed, n);
            } else {
                runner.run(n, mark);
            }
            for (size_t i = 0; i < seen.size(); ++i) {
                ASSERT_EQ(seen[i], i < n ? r + 1 : 0) << "run " << r << " of " << n << " items, item " << i;
            }
        }
    }
}

}  // namespace
}  // namespace knotwork
