#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/economy/city_levels.hpp"

namespace quarrow {
namespace {

TEST(CityLevels, NextScalesCapacityUpAndRaisesTheHeight) {
    const auto two = CityLevels::next(1, 10, 3, 6.0, City::RESIDENTIAL);
    EXPECT_EQ(two.level, 2);
    EXPECT_EQ(two.homes, 13);  // 10 x 5 / 4 = 12.5, up
    EXPECT_EQ(two.jobs, 4);    // 3.75 up
    EXPECT_DOUBLE_EQ(two.height, 9.2);
    const auto three = CityLevels::next(2, 0, 10, 5.0, City::INDUSTRIAL);
    EXPECT_EQ(three.level, 3);
    EXPECT_EQ(three.homes, 0);
    EXPECT_EQ(three.jobs, 12);
    EXPECT_DOUBLE_EQ(three.height, 6.5);
    const auto top = CityLevels::next(3, 7, 7, 12.0, City::COMMERCIAL);
    EXPECT_EQ(top.level, 3);
    EXPECT_EQ(top.homes, 7);
    EXPECT_DOUBLE_EQ(top.height, 12.0);
}

}  // namespace
}  // namespace quarrow
