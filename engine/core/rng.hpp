#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

#include <pcg_random.hpp>

#include "engine/core/stable_hash.hpp"

namespace engine {

// The game's one seeded generator: PCG32 with our own draws, so that the same
// seed gives the same numbers on every platform and standard library (the
// standard distributions differ between libraries and must not decide
// results).
class Rng {
public:
    explicit Rng(uint64_t seed = 0) : pcg_(seed) {}
    // Seeded with stable_hash of the list, e.g. {growth_seed, tick, "fire"}.
    static Rng from_values(std::initializer_list<HashValue> values) { return Rng(stable_hash(values)); }

    // The raw outputs; next_u64 is the first output in the high half and the
    // second in the low half.
    uint32_t next_u32() { return pcg_(); }
    uint64_t next_u64();

    // A whole number uniform over lo..hi, both included (lo and hi swapped
    // when lo > hi). Unbiased; any range, the full 64-bit one included.
    int64_t range(int64_t lo, int64_t hi) {
        if (lo > hi) std::swap(lo, hi);
        const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
        const uint64_t offset = span == std::numeric_limits<uint64_t>::max() ? next_u64() : below(span + 1);
        return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
    }
    // A whole number uniform over 0..n-1; 0 when n is 0. The common case, a
    // 32-bit range whose first draw is kept, is inline: shuffles draw once an
    // item.
    uint64_t below(uint64_t n) {
        if (n - 1 < (uint64_t{1} << 32)) {
            // Lemire's multiply-and-reject on one 32-bit output at a time.
            const uint64_t m = uint64_t{next_u32()} * n;
            if (static_cast<uint32_t>(m) >= n) return m >> 32;
            return below_rejecting(n, m);
        }
        return below_wide(n);
    }

    // A real uniform over [0, 1) on the 2^53 grid, from two outputs.
    double real();
    // A real uniform over [a, b) (b itself is never returned when a < b);
    // a when a == b; over (b, a] when a > b.
    double real(double a, double b);

private:
    // below's rest for a first product m whose low half fell under n.
    uint64_t below_rejecting(uint64_t n, uint64_t m);
    // below for 0 and for ranges wider than 32 bits.
    uint64_t below_wide(uint64_t n);

    pcg32 pcg_;
};

}  // namespace engine
