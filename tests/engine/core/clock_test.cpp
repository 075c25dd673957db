/*
 * Checks the real clocks against a short sleep, then puts FakeClock objects in their place. A fake
 * takes over Clock's readings while it is in scope; when it ends, the readings of the one around
 * it return, and at last the system's.
 */
#include "engine/core/clock.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Clock, SystemClocks) {
    const int64_t a = Clock::monotonic_usec();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int64_t b = Clock::monotonic_usec();
    // sleep_for waits at least as long as asked, so 2 ms must show as 2000 usec or more; an upper
    // bound could fail on a busy machine.
    EXPECT_GE(b - a, 2000);
    EXPECT_GT(Clock::unix_seconds(), 1700000000);  // after November 2023
}

TEST(Clock, FakesNestAndRestore) {
    const int64_t real_unix = Clock::unix_seconds();
    {
        FakeClock outer(1000, 1234567890);
        EXPECT_EQ(Clock::monotonic_usec(), 1000);
        EXPECT_EQ(Clock::unix_seconds(), 1234567890);
        outer.advance_usec(250);
        EXPECT_EQ(Clock::monotonic_usec(), 1250);
        {
            FakeClock inner;
            inner.set_usec(5);
            inner.set_unix_seconds(77);
            EXPECT_EQ(Clock::monotonic_usec(), 5);
            EXPECT_EQ(Clock::unix_seconds(), 77);
            // Other threads see the fake too.
            int64_t seen = 0;
            std::thread([&seen] { seen = Clock::unix_seconds(); }).join();
            EXPECT_EQ(seen, 77);
        }
        EXPECT_EQ(Clock::monotonic_usec(), 1250);
        EXPECT_EQ(Clock::unix_seconds(), 1234567890);
    }
    EXPECT_GE(Clock::unix_seconds(), real_unix);
    EXPECT_GT(Clock::monotonic_usec(), 1250);
}

}  // namespace
}  // namespace engine
