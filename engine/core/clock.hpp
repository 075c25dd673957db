#pragma once
#include <atomic>
#include <cstdint>

namespace engine {

// The game's clocks: a monotonic microsecond clock (for budgets and frame
// times; its zero is arbitrary) and the Unix time in whole seconds (for file
// names and save stamps). Tests replace both with a FakeClock.
class Clock {
public:
    static int64_t monotonic_usec();
    static int64_t unix_seconds();
};

// While it lives, Clock answers this object's values instead of the system's
// (from every thread). Fakes nest: the newest one answers, and destroying it
// brings back the one before. Destroy them in reverse order of creation,
// and only once no other thread reads the clock.
class FakeClock {
public:
    explicit FakeClock(int64_t usec = 0, int64_t unix_seconds = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set_usec(int64_t usec);
    void advance_usec(int64_t delta);
    void set_unix_seconds(int64_t seconds);

    int64_t usec() const;
    int64_t unix_seconds() const;

private:
    std::atomic<int64_t> usec_;
    std::atomic<int64_t> unix_seconds_;
    FakeClock* previous_;
};

}  // namespace engine
