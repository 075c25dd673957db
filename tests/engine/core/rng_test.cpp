/*
 * Checks a seeded random generator in two ways. Exact outputs are pinned for fixed seeds, so any
 * change to the algorithm or to the number of raw draws per call shows up as a failure. Other
 * tests check properties that must hold for every draw: bounds, evenness and the spacing of reals.
 * All seeds are fixed, so a test gives the same result on each run.
 */
#include "engine/core/rng.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr int64_t I64_MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();

TEST(Rng, PinnedOutputs) {
    Rng raw(42);
    const std::array<uint32_t, 6> u32 = {3270867926u, 1795671209u, 1924641435u,
                                         1143034755u, 4121910957u, 1757328946u};
    for (const uint32_t v : u32) EXPECT_EQ(raw.next_u32(), v);
    // 3270867926 is 0xc2f57bd6 and 1795671209 is 0x6b07c4a9; joined in that order they give this
    // value.
    EXPECT_EQ(Rng(42).next_u64(), 0xc2f57bd66b07c4a9ULL);  // the first two outputs, high then low

    Rng digits(7);
    for (const int64_t v : {2, 9, 4, 8, 1, 5, 2, 4}) EXPECT_EQ(digits.range(0, 9), v);

    Rng full(7);
    for (const int64_t v : {-3753881303189370404LL, -1661949299456852184LL, -6520991960616525797LL,
                            -4003834190040566620LL}) {
        // This range holds 2^64 values, a count that does not fit in 64 bits and would wrap to 0.
        EXPECT_EQ(full.range(I64_MIN, I64_MAX), v);
    }

    Rng reals(7);
    for (const double v : {0.29650168849670855, 0.40990555202486645, 0.14649631491262483, 0.28295171595726232}) {
        // Compared exactly, since even a difference in the last bit would mean a different stream.
        EXPECT_EQ(reals.real(), v);
    }

    Rng wide(7);
    for (const uint64_t v : {927619271132ULL, 397490397211ULL, 19110392996ULL, 386936455739ULL}) {
        // The bound is above 2^32, so a single 32-bit output can't cover it.
        EXPECT_EQ(wide.below((uint64_t{1} << 40) + 3), v);
    }

    Rng seeded = Rng::from_values({12345, 42, "households"});
    for (const int64_t v : {-5, -3, -4, 3}) EXPECT_EQ(seeded.range(-5, 5), v);
}

TEST(Rng, SameSeedSameStream) {
    Rng a = Rng::from_values({9, 100, "deaths"});
    // Seeding with the stable hash of the same values must be equivalent to from_values.
    Rng b(stable_hash({9, 100, "deaths"}));
    Rng c = Rng::from_values({9, 101, "deaths"});
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int64_t va = a.range(0, 1000000);
        EXPECT_EQ(va, b.range(0, 1000000));
        // Two streams may agree on a single draw by chance, so one difference anywhere in the 100
        // draws is enough.
        differs = differs || va != c.range(0, 1000000);
    }
    EXPECT_TRUE(differs);
}

TEST(Rng, RangeBounds) {
    struct Case {
        int64_t lo, hi;
    };
    const Case cases[] = {
        {0, 0}, {5, 5}, {-3, 3}, {0, 1}, {3, -3},  // swapped ends
        {I64_MIN, I64_MIN + 2}, {I64_MAX - 2, I64_MAX}, {I64_MIN, I64_MAX},
        {0, int64_t{1} << 32}, {-(int64_t{1} << 40), int64_t{1} << 40},
    };
    Rng rng(1);
    for (const auto& c : cases) {
        // The ends are sorted here only for the checks; range itself gets them as written, so {3,
        // -3} must behave like -3..3.
        const int64_t lo = std::min(c.lo, c.hi);
        const int64_t hi = std::max(c.lo, c.hi);
        for (int i = 0; i < 2000; ++i) {
            const int64_t v = rng.range(c.lo, c.hi);
            ASSERT_GE(v, lo) << c.lo << ".." << c.hi;
            ASSERT_LE(v, hi) << c.lo << ".." << c.hi;
        }
    }
    // An empty range has no valid result, and 0 is returned for it.
    EXPECT_EQ(rng.below(0), 0u);
    EXPECT_EQ(rng.below(1), 0u);
}

TEST(Rng, RangeIsEvenAndReachesBothEnds) {
    // A range that does not divide 2^32 evenly: a biased draw would favour the low values.
    Rng rng(3);
    constexpr int64_t N = 6;
    constexpr int DRAWS = 60000;
    std::array<int, N> counts{};
    for (int i = 0; i < DRAWS; ++i) ++counts[static_cast<size_t>(rng.range(0, N - 1))];
    double chi2 = 0.0;
    for (const int c : counts) {
        // Each of the 6 values is expected 60000 / 6 = 10000 times.
        const double d = c - DRAWS / static_cast<double>(N);
        chi2 += d * d / (DRAWS / static_cast<double>(N));
    }
    EXPECT_LT(chi2, 20.5);  // p = 0.001 for 5 degrees of freedom

    // The rejection path must take the top of a wide range too.
    const uint64_t n = (uint64_t{3} << 62) + 1;
    int high = 0;
    // Counts results in the top third: n is about 3 * 2^62 and the threshold is 2 * 2^62, so about
    // 4000 / 3 = 1333 are expected.
    for (int i = 0; i < 4000; ++i) high += rng.below(n) >= (uint64_t{1} << 62) * 2 ? 1 : 0;
    EXPECT_GT(high, 1000);  // about a third
    EXPECT_LT(high, 1700);
}

TEST(Rng, RealRanges) {
    Rng rng(11);
    double lowest = 1.0, highest = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double u = rng.real();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        // Scaled by 2^53, the value must already be a whole number, so rounding down changes
        // nothing.
        ASSERT_EQ(u, std::ldexp(std::floor(std::ldexp(u, 53)), -53));  // on the 2^53 grid
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        const double v = rng.real(-0.3, 0.3);
        ASSERT_GE(v, -0.3);
        ASSERT_LT(v, 0.3);
    }
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);

    EXPECT_EQ(rng.real(2.5, 2.5), 2.5);
    // With the ends reversed, the first argument can still be reached and the second can't, so the
    // result lies above 0 and up to 1.
    const double reversed = rng.real(1.0, 0.0);
    EXPECT_GT(reversed, 0.0);
    EXPECT_LE(reversed, 1.0);
    const double big = std::numeric_limits<double>::max();
    for (int i = 0; i < 100; ++i) {
        // The width of this range is twice the largest double and overflows to infinity, so
        // computing high minus low directly would spoil the result.
        const double v = rng.real(-big, big);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LT(v, big);
    }
    // Ends one step apart can only give the low end.
    const double a = 1.0, b = std::nextafter(1.0, 2.0);
    // No double lies between the two ends, so a result rounded upwards would land on the excluded
    // high end.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(rng.real(a, b), a);
}

}  // namespace
}  // namespace engine
