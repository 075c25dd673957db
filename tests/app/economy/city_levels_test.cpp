/*
 * Checks how buildings climb from level 1 to level 3. A pass walks the building table from a
 * starting row, compares each building's level with the target its land value and services allow,
 * and raises it while its zone is still wanted. The capacity and height of the next level are
 * worked out apart from the city and tested on their own first. The fixture gives the pass tests
 * ten equal buildings in a row, so the ids returned tell which rows were reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/hooks/city_budget_hook.hpp"
#include "app/city/hooks/city_parking_hook.hpp"
#include "app/economy/city_levels.hpp"
#include "economy_fixtures.hpp"

namespace quarrow {
namespace {

TEST(CityLevels, NextScalesCapacityUpAndRaisesTheHeight) {
    const auto two = CityLevels::next({.level = 1, .homes = 10, .jobs = 3, .height = 6.0}, City::RESIDENTIAL);
    EXPECT_EQ(two.level, 2);
    EXPECT_EQ(two.homes, 13);  // 10 x 5 / 4 = 12.5, up
    EXPECT_EQ(two.jobs, 4);    // 3.75 up
    // Homes gain 3.2 in height per level; industry gains 1.5, as the next case shows.
    EXPECT_DOUBLE_EQ(two.height, 9.2);
    const auto three = CityLevels::next({.level = 2, .homes = 0, .jobs = 10, .height = 5.0}, City::INDUSTRIAL);
    EXPECT_EQ(three.level, 3);
    EXPECT_EQ(three.homes, 0);
    // From level 2 the factor is 6 / 5, so 10 becomes exactly 12 and nothing is rounded.
    EXPECT_EQ(three.jobs, 12);
    EXPECT_DOUBLE_EQ(three.height, 6.5);
    // Level 3 is the top: capacity and height come back unchanged.
    const auto top = CityLevels::next({.level = 3, .homes = 7, .jobs = 7, .height = 12.0}, City::COMMERCIAL);
    EXPECT_EQ(top.level, 3);
    EXPECT_EQ(top.homes, 7);
    EXPECT_DOUBLE_EQ(top.height, 12.0);
}

TEST(CityLevels, NextFollowsTheCapacityTable) {
    struct Case {
        int level;
        std::int32_t homes, jobs;
        double height;
        City::Zone zone;
        CityLevels::Next want;
    };
    // The rounded result of one level feeds the next. Industry goes from 10 to 13, then 13 x 6 / 5
    // = 15.6 gives 16, where scaling the first 10 by 6 / 4 would give 15.
    const Case cases[] = {
        {1, 4, 0, 6.4, City::RESIDENTIAL, {2, 5, 0, 9.6}},
        {2, 5, 0, 9.6, City::RESIDENTIAL, {3, 6, 0, 12.8}},
        {1, 0, 10, 5.0, City::INDUSTRIAL, {2, 0, 13, 6.5}},
        {2, 0, 13, 6.5, City::INDUSTRIAL, {3, 0, 16, 8.0}},
        // A level below 1 counts as 1 (no division by a zero capacity); above 3 as 3.
        {0, 4, 0, 6.4, City::RESIDENTIAL, {2, 5, 0, 9.6}},
        {-5, 0, 8, 3.0, City::COMMERCIAL, {2, 0, 10, 6.2}},
        {9, 4, 4, 6.0, City::COMMERCIAL, {3, 4, 4, 6.0}},
    };
    for (const Case& c : cases) {
        const CityLevels::Next n = CityLevels::next({.level = c.level, .homes = c.homes, .jobs = c.jobs, .height = c.height}, c.zone);
        EXPECT_EQ(n.level, c.want.level) << c.level;
        EXPECT_EQ(n.homes, c.want.homes) << c.level;
        EXPECT_EQ(n.jobs, c.want.jobs) << c.level;
        EXPECT_NEAR(n.height, c.want.height, 1e-9) << c.level;
    }
}

// The lower of the two values decides: 0.25 is enough for level 2 and 0.6 for level 3, both limits
// included.
TEST(CityLevels, TargetNeedsBothLandAndServices) {
    EXPECT_EQ(CityLevels::target(0.25, 0.3), 2);
    EXPECT_EQ(CityLevels::target(0.55, 0.59), 2);
    EXPECT_EQ(CityLevels::target(0.6, 1.0), 3);
    EXPECT_EQ(CityLevels::target(0.24, 1.0), 1);
    EXPECT_EQ(CityLevels::target(1.0, 0.0), 1);
}

// Ten level-1 buildings standing on land of the given value, with full services.
struct LevelPass : ::testing::Test {
    City city;
    CityLevels levels;
    std::vector<BuildingId> ids;
    void build(City::Zone zone, std::int32_t homes, std::int32_t jobs, std::int32_t land) {
        // Buildings go in by rising x, so ids[k] starts out in row k.
        for (int k = 0; k < 10; ++k) ids.push_back(economy_fixtures::place(city, 40.0 * k, zone, homes, jobs));
        const int field = city.fields.index("land_value");
        // With nothing around it a source cell comes out at its amount less the decay.
        for (int k = 0; k < 10; ++k) city.fields.add_source(field, {40.0 * k, 12.0}, land);
        city.fields.step(field);
    }
    int level_of(BuildingId id) const { return city.buildings.level[static_cast<std::size_t>(city.buildings.row(id))]; }
};

TEST_F(LevelPass, LandIsReadAtTheBuildingsCentre) {
    build(City::RESIDENTIAL, 4, 0, 5000);
    EXPECT_NEAR(CityLevels::land(city, 0), (5000 - 118) / 5000.0, 1e-9);  // decay 6: ceil(5000 x 6 / 256)
    // Moving the building away from the sources, with the field left alone, shows that the
    // position is looked up at the time of the call.
    city.buildings.centre[0] = {3000.0F, 0.0F};
    EXPECT_EQ(CityLevels::land(city, 0), 0.0);
    // A row past the end of the table reads as worthless land instead of failing.
    EXPECT_EQ(CityLevels::land(city, 99), 0.0);
}

TEST_F(LevelPass, APassLevelsTheFirstTwoOfItsSlice) {
    build(City::COMMERCIAL, 0, 8, 5000);
    // The wants are indexed by zone, with commercial at 2, and the last argument is the starting
    // row. A start past the end wraps, so 19 in ten rows means row 9.
    const std::vector<BuildingId> done = levels.level_pass(city, {0, 100, 100, 100}, 3);
    EXPECT_EQ(done, (std::vector<BuildingId>{ids[3], ids[4]}));
    EXPECT_EQ(level_of(ids[3]), 2);
    EXPECT_EQ(city.jobs(ids[3]), 10);
    EXPECT_EQ(level_of(ids[2]), 1);
    // The slice wraps round the table.
    EXPECT_EQ(levels.level_pass(city, {0, 100, 100, 100}, 19), (std::vector<BuildingId>{ids[9], ids[0]}));
}

TEST_F(LevelPass, TheWantLimitsWhatLevels) {
    build(City::RESIDENTIAL, 4, 0, 5000);
    // Each level-up of 4 homes to 5 takes ceil(1 x 1.5) = 2 from the want.
    EXPECT_EQ(levels.level_pass(city, {0, 3, 0, 0}, 0).size(), 2U);
    // A want only has to be above 0 to allow a level-up. With 3, the first leaves 1 and a second
    // still goes through; with 2, the first uses it up. Starting at row 2 skips the two buildings
    // raised above.
    EXPECT_EQ(levels.level_pass(city, {0, 2, 0, 0}, 2).size(), 1U);
    // Wants of other zones do not help homes.
    EXPECT_TRUE(levels.level_pass(city, {0, 0, 50, 50}, 4).empty());
    EXPECT_TRUE(levels.level_pass(city, {0, -5, 0, 0}, 4).empty());
}

TEST_F(LevelPass, PoorLandOrServicesHoldBuildingsBack) {
    // The decay takes ceil(1000 x 6 / 256) = 24, and 976 / 5000 = 0.1952 falls short of the 0.25
    // for level 2.
    build(City::RESIDENTIAL, 4, 0, 1000);  // land level about 0.195
    EXPECT_TRUE(levels.level_pass(city, {0, 100, 0, 0}, 0).empty());
    City rich;
    CityLevels served;
    const BuildingId id = economy_fixtures::place(rich, 0.0, City::RESIDENTIAL, 4, 0);
    const int field = rich.fields.index("land_value");
    rich.fields.add_source(field, {0.0, 12.0}, 5000);
    rich.fields.step(field);
    served.service_hooks.push_back([](City&, std::int32_t) { return 0.0; });  // lacks a utility
    EXPECT_TRUE(served.level_pass(rich, {0, 100, 0, 0}, 0).empty());
    // Replaces the hook instead of adding one, so this value alone sets the services.
    served.service_hooks.back() = [](City&, std::int32_t) { return 0.5; };  // half the goods: level 2 at most
    EXPECT_DOUBLE_EQ(served.services(rich, 0), 0.5);
    EXPECT_EQ(served.level_pass(rich, {0, 100, 0, 0}, 0), (std::vector<BuildingId>{id}));
    // The building has reached level 2, the most that 0.5 allows, so a second pass finds nothing
    // to raise.
    EXPECT_TRUE(served.level_pass(rich, {0, 100, 0, 0}, 0).empty());
    served.service_hooks.back() = [](City&, std::int32_t) { return 7.0; };  // clamped to 1
    EXPECT_DOUBLE_EQ(served.services(rich, 0), 1.0);
    EXPECT_EQ(served.level_pass(rich, {0, 100, 0, 0}, 0), (std::vector<BuildingId>{id}));
    // Two level-ups took the homes from 4 to 5 and then to 6.
    EXPECT_EQ(rich.homes(id), 6);
}

TEST_F(LevelPass, PassesFallOnEveryEighthTick) {
    // Ten free homes leave a residential want of 60 - 15.
    build(City::RESIDENTIAL, 1, 0, 5000);
    // Neutral hooks keep taxes and parking from shifting the want worked out above.
    const auto& budget = CityBudgetHook::neutral();
    const auto& parking = CityParkingHook::neutral();
    city.tick_count = 7;
    EXPECT_TRUE(levels.pass_due(city, budget, parking).empty());
    // The pass of tick 8 starts at row 256, which is row 6 of ten.
    city.tick_count = 8;
    EXPECT_EQ(levels.pass_due(city, budget, parking), (std::vector<BuildingId>{ids[6], ids[7]}));
    // Tick 16 is due for a pass, but an empty table has no row for the start to wrap onto.
    City empty;
    empty.tick_count = 16;
    EXPECT_TRUE(levels.pass_due(empty, budget, parking).empty());
}

}  // namespace
}  // namespace quarrow
