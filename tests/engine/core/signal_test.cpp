/*
 * Drives the signal class through connect, emit and disconnect, with listeners that write to local
 * variables so that the order and number of calls can be compared. The first tests change the list
 * between emits, the later ones from inside a running emit, where a listener removes, adds,
 * re-emits or destroys the signal itself. Scoped connections run through the tests as the owning
 * counterpart of plain ids and must notice when their signal goes.
 */
#include "engine/core/signal.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Signal, CallsListenersInConnectionOrder) {
    Signal<> changed;
    std::vector<int> calls;
    const auto a = changed.connect([&] { calls.push_back(1); });
    const auto b = changed.connect([&] { calls.push_back(2); });
    changed.connect([&] { calls.push_back(3); });
    EXPECT_NE(a, b);
    EXPECT_EQ(changed.size(), 3u);
    changed.emit();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));

    EXPECT_TRUE(changed.disconnect(b));
    EXPECT_FALSE(changed.disconnect(b));
    // Zero is refused just like the spent id above, so a ConnectionId set to 0 can stand for no
    // connection.
    EXPECT_FALSE(changed.disconnect(0));
    calls.clear();
    changed.emit();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    changed.disconnect_all();
    EXPECT_TRUE(changed.empty());
    changed.emit();
    EXPECT_EQ(calls.size(), 2u);
}

TEST(Signal, CarriesArguments) {
    Signal<int, const std::string&> quality_changed;
    std::string seen;
    quality_changed.connect([&](int q, const std::string& name) { seen += std::to_string(q) + name; });
    quality_changed.emit(2, "High");
    quality_changed.emit(0, "Low");
    EXPECT_EQ(seen, "2High0Low");
}

TEST(Signal, ScopedConnectionsDisconnectWhenTheyGo) {
    Signal<> changed;
    int calls = 0;
    {
        ScopedConnection c = changed.connect_scoped([&] { ++calls; });
        EXPECT_TRUE(c.active());
        changed.emit();
        ScopedConnection moved = std::move(c);
        EXPECT_FALSE(c.active());
        EXPECT_TRUE(moved.active());
        changed.emit();
    }
    changed.emit();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(changed.empty());

    // Assigning over a connection drops the old one; release keeps it.
    ScopedConnection c = changed.connect_scoped([&] { calls += 10; });
    c = changed.connect_scoped([&] { calls += 100; });
    changed.emit();
    // The two calls so far plus 100; had the assignment left the old listener connected, its 10
    // would show as 112.
    EXPECT_EQ(calls, 102);
    const ConnectionId kept = c.release();
    EXPECT_FALSE(c.active());
    changed.emit();
    EXPECT_EQ(calls, 202);
    EXPECT_TRUE(changed.disconnect(kept));
}

TEST(Signal, ScopedConnectionOutlivingItsSignal) {
    ScopedConnection c;
    {
        Signal<> gone;
        c = gone.connect_scoped([] {});
        EXPECT_TRUE(c.active());
    }
    EXPECT_FALSE(c.active());
    c.disconnect();  // nothing to do, no crash
}

TEST(Signal, ListenersChangingTheListDuringEmit) {
    Signal<> changed;
    std::vector<std::string> calls;
    ConnectionId self = 0, victim = 0;
    // The id is known only once connect returns, so the lambda captures self by reference and
    // reads it when emit runs. A capture by value would hold the initial 0.
    self = changed.connect([&] {
        calls.push_back("self");
        changed.disconnect(self);
    });
    changed.connect([&] {
        calls.push_back("killer");
        changed.disconnect(victim);
        // Connected during an emit, so first called by the next one. The killer runs again in the
        // second emit and adds another late listener, yet that result holds a single "late".
        changed.connect([&] { calls.push_back("late"); });
    });
    victim = changed.connect([&] { calls.push_back("victim"); });
    changed.emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "killer"}));
    calls.clear();
    changed.emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"killer", "late"}));
}

TEST(Signal, NestedEmitAndDisconnectAll) {
    Signal<int> changed;
    std::vector<int> calls;
    changed.connect([&](int depth) {
        calls.push_back(depth);
        if (depth == 0) changed.emit(1);
    });
    changed.connect([&](int depth) {
        calls.push_back(10 + depth);
        if (depth == 0) changed.disconnect_all();
    });
    changed.connect([&](int depth) { calls.push_back(20 + depth); });
    changed.emit(0);
    // The outer emit pushes 0, then its nested emit(1) runs through all three listeners: 1, 11,
    // 21. Back at depth 0 the second listener pushes 10 and clears the list, so the third never
    // adds its 20.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 11, 21, 10}));
    EXPECT_TRUE(changed.empty());
}

TEST(Signal, ListenerMayDestroyTheSignal) {
    auto owner = std::make_unique<Signal<>>();
    int after = 0;
    ScopedConnection scoped;
    owner->connect([&] { owner.reset(); });
    owner->connect([&] { ++after; });  // went with the signal, so not called
    scoped = owner->connect_scoped([] {});
    owner->emit();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(scoped.active());
}

TEST(Signal, MovedSignalsKeepTheirListeners) {
    Signal<> a;
    int calls = 0;
    ScopedConnection c = a.connect_scoped([&] { ++calls; });
    Signal<> b = std::move(a);
    b.emit();
    a.emit();  // the moved-from signal is empty but usable
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(a.empty());
    // The connection was made on a but has followed the listeners, so disconnecting it empties b.
    c.disconnect();
    EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace engine
