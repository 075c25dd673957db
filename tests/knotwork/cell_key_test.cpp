/*
 * Pins down how plan coordinates turn into grid cells and how the two indices of a cell share one
 * 64-bit key. Two tests run coordinates through cell_index, with its default limits and with
 * explicit ones. The last takes cells through cell_key and back, then sets the raw order of the
 * keys against cell_key_less.
 */
#include "knotwork/cell_key.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace knotwork {
namespace {

TEST(CellKey, IndexIsFloorClampedToTheLimit) {
    struct Case {
        double v;
        double size;
        int want;
    };
    const int limit = static_cast<int>(CELL_LIMIT);
    // Floor, not truncation: -0.001 / 64 lies just below zero and must give -1, where a plain cast
    // would give 0. NaN compares with nothing, so its place at the lower limit has to be pinned.
    const Case cases[] = {
        {0.0, 64.0, 0},         {63.999, 64.0, 0},        {64.0, 64.0, 1},
        {-0.001, 64.0, -1},     {-64.0, 64.0, -1},        {-64.001, 64.0, -2},
        {1e300, 64.0, limit},   {-1e300, 64.0, -limit},   {std::nan(""), 64.0, -limit},
        {std::numeric_limits<double>::infinity(), 4.0, limit},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_index(c.v, c.size), c.want) << c.v;
}

TEST(CellKey, IndexWithinGivenBounds) {
    struct Case {
        double v;
        int want;
    };
    // The road grid's bounds: 64 m cells within -157..156.
    const Case cases[] = {
        {0.0, 0},      {-0.5, -1},       {9999.0, 156},  {10000.0, 156},         {-10000.0, -157},
        {1e300, 156},  {-1e300, -157},   {std::nan(""), -157}, {-10048.0, -157}, {9983.0, 155},
    };
    // -10000 / 64 is -156.25, which floors to -157 with no clamping; 1e300 does need the upper
    // bound.
    for (const Case& c : cases) EXPECT_EQ(cell_index(c.v, 64.0, -157, 156), c.want) << c.v;
}

TEST(CellKey, KeysRoundTripAndOrderByXThenY) {
    const std::vector<std::pair<int, int>> cells{{0, 0}, {0, -1}, {-1, 0}, {-1, 5}, {3, -7}, {1 << 20, -(1 << 20)}};
    std::vector<std::int64_t> keys;
    for (const auto& [x, y] : cells) {
        const std::int64_t k = cell_key(x, y);
        EXPECT_EQ(cell_key_x(k), x);
        EXPECT_EQ(cell_key_y(k), y);
        keys.push_back(k);
    }
    // Distinct cells, distinct keys.
    std::vector<std::int64_t> unique_keys = keys;
    // std::unique only finds equal neighbours, so the keys must be sorted first.
    std::sort(unique_keys.begin(), unique_keys.end());
    EXPECT_EQ(std::unique(unique_keys.begin(), unique_keys.end()), unique_keys.end());
    // A negative y sorts before a positive one, which the raw key order does not give.
    EXPECT_TRUE(cell_key_less(cell_key(0, -1), cell_key(0, 0)));
    EXPECT_GT(cell_key(0, -1), cell_key(0, 0));
    std::sort(keys.begin(), keys.end(), cell_key_less);
    std::vector<std::pair<int, int>> sorted;
    for (const std::int64_t k : keys) sorted.emplace_back(cell_key_x(k), cell_key_y(k));
    std::vector<std::pair<int, int>> want = cells;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
}

}  // namespace
}  // namespace knotwork
