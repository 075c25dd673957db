#include "engine/core/round_half_away.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/rng.hpp"

namespace engine {
namespace {

// The halves, the doubles just beside them, the edge of the whole doubles
// and zero of either sign, then random values of every size: always what
// std::llround gives.
TEST(RoundHalfAway, GivesWhatLlroundGives) {
    const double below_half = std::nextafter(0.5, 0.0);
    for (const double x : {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, below_half, -below_half,
                           std::nextafter(1.5, 1.0), std::nextafter(2.5, 3.0), 4503599627370495.5, -4503599627370495.5,
                           4503599627370496.0, 9007199254740993.0, 1e18, -1e18, 254.5, 255.49999999999997}) {
        EXPECT_EQ(round_half_away(x), std::llround(x)) << x;
    }
    Rng rng = Rng::from_values({"round half away"});
    for (int i = 0; i < 100000; ++i) {
        const double scale = std::ldexp(1.0, static_cast<int>(rng.range(0, 60)));
        const double x = rng.real(-1.0, 1.0) * scale;
        ASSERT_EQ(round_half_away(x), std::llround(x)) << x;
        const double half = std::floor(x) + 0.5;
        ASSERT_EQ(round_half_away(half), std::llround(half)) << half;
    }
    static_assert(round_half_away(-2.5) == -3 && round_half_away(2.4) == 2);
}

}  // namespace
}  // namespace engine
