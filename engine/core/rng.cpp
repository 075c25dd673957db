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

uint64_t Rng::below_rejecting(uint64_t n, uint64_t m) {
    uint32_t low = static_cast<uint32_t>(m);
    const uint32_t threshold = static_cast<uint32_t>((uint64_t{1} << 32) % n);
    while (low < threshold) {
        m = uint64_t{next_u32()} * n;
        low = static_cast<uint32_t>(m);
    }
    return m >> 32;
}

uint64_t Rng::below_wide(uint64_t n) {
    if (n == 0) return 0;
    // Mask to the next power of two and reject (fewer than two draws on
    // average).
    const uint64_t max = n - 1;
    const uint64_t mask = std::numeric_limits<uint64_t>::max() >> std::countl_zero(max);
    for (;;) {
        const uint64_t v = next_u64() & mask;
        if (v <= max) return v;
    }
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
