#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/roads/road_profile.hpp"
#include "tests/app/city/road_fixtures.hpp"

namespace quarrow {
namespace {

using namespace road_fixtures;

// Ground at 30 m with a dip 20 m deep around x = 0.
double dip(double x, double) { return 30.0 - 20.0 * std::max(0.0, 1.0 - std::abs(x) / 80.0); }
// Ground at 10 m with a hill 20 m high around x = 0.
double hill(double x, double) { return 10.0 + 20.0 * std::max(0.0, 1.0 - std::abs(x) / 80.0); }

TEST(RoadProfile, FlatGroundRoadsKeepTheirPoints) {
    City city;
    const Line line{{0, 0}, {37, 5}, {100, 60}};
    const Points p3 = RoadProfile::profile(city, line);
    EXPECT_EQ(p3, flat_points(line));
    EXPECT_EQ(RoadProfile::check_road(city, p3, 11.0), "");
    EXPECT_EQ(RoadProfile::bad_pieces(city, p3, 11.0), (std::vector<std::uint8_t>{0, 0}));
    // Every line fits the land check on a flat map, even off the owned land.
    EXPECT_EQ(RoadProfile::check_road(city, flat_points(Line{{0, 0}, {3000, 0}}), 11.0), "");
}

TEST(RoadProfile, GroundRoadsAreDrapedEvery20Metres) {
    City city;
    city.set_terrain(shaped([](double x, double y) { return 20.0 + 0.05 * x + 0.02 * y; }));
    const Points p3 = RoadProfile::profile(city, Line{{0, 0}, {100, 0}});
    ASSERT_EQ(p3.size(), 6u);
    for (std::size_t i = 0; i < p3.size(); ++i) {
        EXPECT_NEAR(p3[i].x, 20.0 * i, 1e-9);
        EXPECT_DOUBLE_EQ(p3[i].z, city.terrain.height_at(p3[i].x, p3[i].y));
    }
}

TEST(RoadProfile, ARaisedDeckSpansADip) {
    City city;
    city.set_terrain(shaped(dip));
    const Points p3 = RoadProfile::profile(city, Line{{-300, 0}, {300, 0}}, RoadLevel{1});
    ASSERT_EQ(p3.size(), 61u);  // every 10 m
    for (std::size_t i = 0; i < p3.size(); ++i) {
        const double ground = city.terrain.height_at(p3[i].x, p3[i].y);
        EXPECT_GE(p3[i].z, ground + 7.0 - 1e-9);
        for (std::size_t j : {i - 1, i + 1}) {
            if (j >= p3.size()) continue;
            const double lim = 0.03 * std::abs(p3[i].x - p3[j].x);
            EXPECT_GE(p3[i].z, p3[j].z - lim - 1e-9) << i;
        }
    }
    // The deck stays far above the bottom of the dip.
    EXPECT_GT(p3[30].z, 30.0);
    const auto grade = city.grade_lengths(p3);
    EXPECT_NEAR(grade[1], 600.0, 1e-9);
}

TEST(RoadProfile, ATunnelStaysUnderAHill) {
    City city;
    city.set_terrain(shaped(hill));
    const double depth = RoadTypes::level_height(RoadLevel{-1});
    const Points p3 = RoadProfile::profile(city, Line{{-300, 0}, {300, 0}}, RoadLevel{-1});
    ASSERT_EQ(p3.size(), 61u);
    for (std::size_t i = 0; i < p3.size(); ++i) {
        EXPECT_LE(p3[i].z, city.terrain.height_at(p3[i].x, p3[i].y) + depth + 1e-9);
        for (std::size_t j : {i - 1, i + 1}) {
            if (j >= p3.size()) continue;
            EXPECT_LE(p3[i].z, p3[j].z + 0.03 * std::abs(p3[i].x - p3[j].x) + 1e-9) << i;
        }
    }
    // Under the top it has climbed 3 % over the 80 m from the hill's foot.
    EXPECT_NEAR(p3[30].z, 10.0 + depth + 0.03 * 80.0, 1e-9);
}

TEST(RoadProfile, LandReasons) {
    City city;
    // Water below zero between x = -60 and 60; a steep bank from x = 400.
    city.set_terrain(shaped([](double x, double) {
        if (std::abs(x) <= 40.0) return -5.0;
        if (x >= 400.0) return 10.0 + (x - 400.0) * 0.5;
        return 10.0;
    }));
    auto at = [&](double x, double above) {
        return glm::dvec3{x, 0.0, city.terrain.height_at(x, 0.0) + above};
    };
    // A raised middle over water fits when its at-grade ends are dry and gentle.
    const Points bridge{at(-200, 0), at(-100, 0), at(-60, 8), at(0, 8), at(60, 8), at(100, 0), at(200, 0)};
    EXPECT_EQ(RoadProfile::check_road(city, bridge, 11.0), "");
    // A single at-grade point between raised ones gets the point test on its own.
    const Points dropped{at(-200, 0), at(-60, 8), at(0, 0), at(60, 8), at(200, 0)};
    EXPECT_EQ(RoadProfile::check_road(city, dropped, 11.0), "water");
    EXPECT_EQ(RoadProfile::bad_pieces(city, dropped, 11.0), (std::vector<std::uint8_t>{0, 1, 1, 0}));
    // At grade through the water, up the bank, and off the owned land.
    EXPECT_EQ(RoadProfile::check_road(city, Points{at(-200, 0), at(200, 0)}, 11.0), "water");
    EXPECT_EQ(RoadProfile::check_road(city, Points{at(300, 0), at(500, 0)}, 11.0), "too steep");
    EXPECT_EQ(RoadProfile::check_road(city, Points{at(300, 8), at(500, 8)}, 11.0), "");
    EXPECT_EQ(RoadProfile::check_road(city, Points{at(900, 8), at(1100, 8)}, 11.0), "outside the city's land");
}

TEST(RoadProfile, PricesByGrade) {
    City city;
    const Line line{{0, 0}, {100, 0}};
    const double cost = RoadTypes::default_type().cost;
    EXPECT_DOUBLE_EQ(RoadProfile::road_cost(line), 100.0 * cost);
    EXPECT_DOUBLE_EQ(RoadProfile::road_cost(line, "no-such-type"), 800.0);
    EXPECT_DOUBLE_EQ(RoadProfile::road_price(city, line), 100.0 * cost);
    EXPECT_DOUBLE_EQ(RoadProfile::road_price(city, line, "", RoadLevel{1}), 100.0 * cost * RoadTypes::grade_cost(true));
    EXPECT_DOUBLE_EQ(RoadProfile::road_price(city, line, "", RoadLevel{-1}), 100.0 * cost * RoadTypes::grade_cost(false));
    EXPECT_DOUBLE_EQ(RoadProfile::road_price(city, line, "road4", RoadLevel{2}), 100.0 * 16.0 * RoadTypes::grade_cost(true));
    EXPECT_DOUBLE_EQ(RoadProfile::road_width(), 11.0);
    EXPECT_DOUBLE_EQ(RoadProfile::road_width("road6"), 25.0);
    EXPECT_DOUBLE_EQ(RoadProfile::road_width("no-such-type"), 11.0);
    EXPECT_DOUBLE_EQ(RoadProfile::priced_length({10.0, 20.0, 30.0}),
                     10.0 + 20.0 * RoadTypes::grade_cost(true) + 30.0 * RoadTypes::grade_cost(false));
}

TEST(RoadProfile, UpgradePrices) {
    struct Case {
        double from, to, metres;
        std::int64_t price;
    };
    const Case cases[] = {
        {8.0, 12.0, 100.0, 400},
        {8.0, 12.0, 100.0000000025, 400},  // 400.00000001 stays 400
        {8.0, 12.0, 100.1, 401},
        {12.0, 8.0, 100.0, 0},             // downgrades are free
        {8.0, 8.0, 100.0, 0},              // and so are reversals
    };
    for (const Case& c : cases) EXPECT_EQ(RoadProfile::upgrade_price(c.from, c.to, c.metres), c.price);
}

}  // namespace
}  // namespace quarrow
