/*
 * Answers time from the system's clocks unless a fake is installed, which each read checks first.
 * The fakes form a stack linked through previous_, with the newest in active_fake.
 */
#include "engine/core/clock.hpp"

#include <atomic>
#include <chrono>

namespace engine {

namespace {
std::atomic<FakeClock*> active_fake{nullptr};
}  // namespace

int64_t Clock::monotonic_usec() {
    if (const FakeClock* fake = active_fake.load(std::memory_order_acquire)) return fake->usec();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

int64_t Clock::unix_seconds() {
    if (const FakeClock* fake = active_fake.load(std::memory_order_acquire)) return fake->unix_seconds();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // floor rounds down even before 1970, where duration_cast would round towards zero: -0.5 s
    // gives -1.
    return std::chrono::floor<std::chrono::seconds>(now).count();
}

// previous_ is initialised last, so both times are set before the exchange makes this object
// visible to other threads.
FakeClock::FakeClock(int64_t usec, int64_t unix_seconds)
    : usec_(usec), unix_seconds_(unix_seconds), previous_(active_fake.exchange(this, std::memory_order_acq_rel)) {}

FakeClock::~FakeClock() { active_fake.store(previous_, std::memory_order_release); }

void FakeClock::set_usec(int64_t usec) { usec_.store(usec); }
void FakeClock::advance_usec(int64_t delta) { usec_.fetch_add(delta); }
void FakeClock::set_unix_seconds(int64_t seconds) { unix_seconds_.store(seconds); }
int64_t FakeClock::usec() const { return usec_.load(); }
int64_t FakeClock::unix_seconds() const { return unix_seconds_.load(); }

}  // namespace engine
