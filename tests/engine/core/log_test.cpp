/*
 * Checks that log calls format their text and pass it to registered hooks, and that LogCapture
 * records it while keeping the echo quiet. Hooks and the echo setting are shared by the whole
 * process, so tests remove the hooks they add, and captures restore the echo when their scope
 * ends. Messages are also sent from inside a hook and from several threads at once.
 */
#include "engine/core/log.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log_capture.hpp"

namespace engine {
namespace {

TEST(Log, FormatsAndReachesHooksInOrder) {
    LogCapture capture;
    std::vector<std::string> order;
    const auto first = Log::add_hook([&order](Log::Level, std::string_view) { order.push_back("first"); });
    const auto second = Log::add_hook([&order](Log::Level, std::string_view) { order.push_back("second"); });

    Log::error("City autosave failed: %s", "disk full");
    Log::warning("%s is damaged: %d", "data/power.json", 3);
    Log::info("%.2f ms", 1.5);
    // Long enough to show that formatting is not cut at a small fixed buffer size.
    const std::string long_text(1000, 'z');
    Log::error("long %s!", long_text.c_str());

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, Log::Level::ERROR);
    EXPECT_EQ(entries[0].text, "City autosave failed: disk full");
    EXPECT_EQ(entries[1].level, Log::Level::WARNING);
    EXPECT_EQ(entries[1].text, "data/power.json is damaged: 3");
    EXPECT_EQ(entries[2].level, Log::Level::INFO);
    EXPECT_EQ(entries[2].text, "1.50 ms");
    EXPECT_EQ(entries[3].text, "long " + long_text + "!");
    // Four messages times two hooks give 8 calls, and for each message the hooks run in the order
    // they were added.
    EXPECT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], "first");
    EXPECT_EQ(order[1], "second");

    Log::remove_hook(first);
    order.clear();
    Log::info("again");
    EXPECT_EQ(order, std::vector<std::string>{"second"});
    Log::remove_hook(second);
    Log::remove_hook(second);  // twice is harmless
}

TEST(Log, HooksMayLogAndRemoveThemselves) {
    LogCapture capture;
    // Captured by reference, because the id is known only after add_hook has returned, while the
    // hook needs it when it runs later.
    uint64_t self = 0;
    int calls = 0;
    self = Log::add_hook([&](Log::Level, std::string_view text) {
        ++calls;
        Log::warning("inner %s", std::string(text).c_str());  // stderr only: no recursion
        Log::remove_hook(self);
    });
    Log::error("outer");
    Log::error("later");
    // The hook removed itself during "outer", so "later" no longer reaches it.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(capture.contains(Log::Level::ERROR, "outer"));
    EXPECT_TRUE(capture.contains(Log::Level::ERROR, "later"));
    // Messages logged from within a hook are not passed to hooks, so the capture does not see them
    // either.
    EXPECT_FALSE(capture.contains(Log::Level::WARNING, "inner"));
}

TEST(Log, CapturesFromOtherThreadsAndRestoresEcho) {
    const bool echo_before = Log::echo();
    {
        LogCapture capture;
        EXPECT_FALSE(Log::echo());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 25; ++i) Log::warning("thread %d message %d", t, i);
            });
        }
        // Joining first ensures that all 4 * 25 = 100 messages are in before they are counted.
        for (auto& th : threads) th.join();
        EXPECT_EQ(capture.count(Log::Level::WARNING), 100u);
        EXPECT_TRUE(capture.contains(Log::Level::WARNING, "thread 3 message 24"));
        {
            // Passing false asks for no silencing, but it must not switch the echo back on inside
            // an outer capture that turned it off.
            LogCapture loud(false);
            EXPECT_FALSE(Log::echo());  // the outer capture keeps it quiet
        }
    }
    // Both captures have gone out of scope here, so the setting must be back to what it was before
    // them.
    EXPECT_EQ(Log::echo(), echo_before);
    EXPECT_STREQ(Log::level_name(Log::Level::ERROR), "ERROR");
}

}  // namespace
}  // namespace engine
