#include "engine/core/rng.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

uint64_t Rng::next_u64() {
    const uint64_t hi = next_u32();
    const uint64_t lo = next_u32();
    return (hi << 32) | lo;
}

uint64_t Rng::below(uint64_t n) {
    if (n == 0) return 0;
    if (n <= (uint64_t{1} << 32)) {
        // Lemire's multiply-and-reject on one 32-bit output at a time.
        uint64_t m = uint64_t{next_u32()} * n;
        uint32_t low = static_cast<uint32_t>(m);
        if (low < n) {
            const uint32_t threshold = static_cast<uint32_t>((uint64_t{1} << 32) % n);
            while (low < threshold) {
                m = uint64_t{next_u32()} * n;
                low = static_cast<uint32_t>(m);
            }
        }
        return m >> 32;
    }
    // Wider ranges: mask to the next power of two and reject (fewer than two
    // draws on average).
    const uint64_t max = n - 1;
    const uint64_t mask = std::numeric_limits<uint64_t>::max() >> std::countl_zero(max);
    for (;;) {
        const uint64_t v = next_u64() & mask;
        if (v <= max) return v;
    }
}

int64_t Rng::range(int64_t lo, int64_t hi) {
    if (lo > hi) std::swap(lo, hi);
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    const uint64_t offset = span == std::numeric_limits<uint64_t>::max() ? next_u64() : below(span + 1);
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

double Rng::real() {
    const uint64_t a = next_u32() >> 5;  // 27 bits
    const uint64_t b = next_u32() >> 6;  // 26 bits
    return static_cast<double>((a << 26) | b) * (1.0 / 9007199254740992.0);
}

double Rng::real(double a, double b) {
    if (a == b) return a;
    const double u = real();
    const double width = b - a;
    // The width overflows only for ends near the largest reals.
    const double r = std::isfinite(width) ? a + width * u : a * (1.0 - u) + b * u;
    // Rounding can land on the far end; keep it open.
    if (a < b && r >= b) return std::nextafter(b, a);
    if (a > b && r <= b) return std::nextafter(b, a);
    return r;
}

}  // namespace engine
