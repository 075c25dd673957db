#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/core/cpu_cores.hpp"

namespace {

#if defined(__linux__)
// Runs fn on a thread limited to the first n cores this process may use.
template <class Fn>
void on_cores(int n, Fn fn) {
    std::thread t([&] {
        cpu_set_t all;
        CPU_ZERO(&all);
        ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c) {
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &some);
                ++taken;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        fn();
    });
    t.join();
}
#endif

TEST(CpuCores, FollowTheAffinityAndKeepOneForTheMainThread) {
    EXPECT_GE(engine::usable_cores(), 1);
    EXPECT_LE(engine::usable_cores(), static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    EXPECT_EQ(engine::spare_cores(), std::max(1, engine::usable_cores() - 1));
#if defined(__linux__)
    // A process held to two cores (taskset) gives a job one; held to one, one.
    if (engine::usable_cores() >= 2) {
        on_cores(2, [] {
            EXPECT_EQ(engine::usable_cores(), 2);
            EXPECT_EQ(engine::spare_cores(), 1);
        });
    }
    on_cores(1, [] {
        EXPECT_EQ(engine::usable_cores(), 1);
        EXPECT_EQ(engine::spare_cores(), 1);
    });
#endif
}

}  // namespace
