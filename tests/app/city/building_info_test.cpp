/*
 * Checks the card that describes one building, the short texts it is made of, and the picking of a
 * building by ray or by point. The fixture lays a street with a house and a shop beside it, and
 * each test gets a fresh copy. Describe combines the city's own data with answers from a hook, so
 * most card tests set the fields of a fake hook and then compare the wording. One test uses the
 * real hook instead, to check that the levels' scores reach the card.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <glm/geometric.hpp>

#include "app/city/building_info.hpp"
#include "app/city/city.hpp"
#include "app/economy/city_levels.hpp"
#include "plots_fixtures.hpp"

namespace quarrow {
namespace {

using plots_fixtures::house_on;
using plots_fixtures::lay_road;

// Turns a utility into its mask, so that table rows can join several with | in a plain int;
// FakeHook::missing makes a UtilitySet of the result.
constexpr int bit(Utility utility) { return 1 << index(utility); }

// The text follows a fixed order and not the order in which the set was written: sewage then water
// still reads "water and sewage". Commas part all but the last two names.
TEST(BuildingInfoTexts, ServicesJoinInNeedsOrder) {
    struct Case {
        UtilitySet bits;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{Utility::WATER}, "water"},
        {{Utility::SEWAGE, Utility::WATER}, "water and sewage"},
        {{Utility::GARBAGE, Utility::POWER, Utility::WATER}, "power, water and garbage"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildingInfo::services_text(c.bits), c.text) << c.bits;
}

// The figures fit a month of 240 with halves rounded up: 119 / 240 is just under a half and gives
// no month, 120 / 240 gives one, and 360 / 240 = 1.5 gives two.
TEST(BuildingInfoTexts, MonthsRoundToWholeMonths) {
    EXPECT_EQ(BuildingInfo::months_text(0), "under a month");
    EXPECT_EQ(BuildingInfo::months_text(119), "under a month");
    EXPECT_EQ(BuildingInfo::months_text(120), "about 1 month");
    EXPECT_EQ(BuildingInfo::months_text(360), "about 2 months");
}

// What the card reads of the models still to come, set by each test: the
// utilities, the levels and the status decline will give.
struct FakeHook : BuildingInfoHook, BuildingStatusHook {
    int lacks = 0;
    std::int64_t lacking_for = 0;
    bool abandoned = false;
    // Land value and score start high enough for a level 1 building to be ready, so a test lowers
    // just the one it is about.
    double land_value = 1.0;
    double score = 1.0;
    // The same answer goes to every building, so a test that sets lacks changes the house and the
    // shop alike.
    UtilitySet missing(const City&, BuildingId) const override { return UtilitySet(lacks); }
    std::int64_t missing_for(BuildingId) const override { return lacking_for; }
    bool registered(Utility) const override { return true; }
    bool is_abandoned(BuildingId) const override { return abandoned; }
    double land(const City&, std::int32_t) const override { return land_value; }
    double services(City&, std::int32_t) const override { return score; }
};

// Houses and a shop along one street.
class BuildingInfoTest : public ::testing::Test {
protected:
    BuildingInfoTest() {
        lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
        // Two neighbouring plots on the north side, the house to the west.
        for (std::int32_t i : city.plots->within({0.0, 15.5}, 15.0)) {
            // The first plot kept fills plot and any later one overwrites shop_plot, so the search
            // circle has to stay small enough to give two neighbours.
            if (city.plots->centre[static_cast<std::size_t>(i)].y < 0.0) continue;
            (plot < 0 ? plot : shop_plot) = i;
        }
        // The order in which within returns plots is not relied on. The ray test needs the house
        // to the west, because its ray travels east and must meet the house first.
        if (city.plots->centre[static_cast<std::size_t>(plot)].x > city.plots->centre[static_cast<std::size_t>(shop_plot)].x) {
            std::swap(plot, shop_plot);
        }
        home = house_on(city, plot);
        shop = house_on(city, shop_plot, City::COMMERCIAL);
    }
    // Needs a building that still stands: row gives -1 for one that is gone, which is no valid
    // index.
    glm::dvec2 centre(BuildingId id) const { return city.buildings.centre[static_cast<std::size_t>(city.buildings.row(id))]; }

    City city;
    // -1 means not found yet; the constructor's search tests for it to decide which of the two
    // plots to fill.
    std::int32_t plot = -1;
    std::int32_t shop_plot = -1;
    BuildingId home;
    BuildingId shop;
    FakeHook hook;
};

TEST_F(BuildingInfoTest, StatusFollowsWhatTheBuildingLacks) {
    ASSERT_NE(home.value(), 0);
    struct Case {
        int lacks;
        std::int64_t lacking_for;
        bool abandoned;
        const char* status;
        BuildingInfo::Tone tone;
    };
    // Missing garbage collection alone is a warning, while missing power stops the building. The
    // time left shrinks with lacking_for: the texts fit a limit of two months of 240, where 480 -
    // 300 = 180 rounds to one month and 480 - 100 = 380 to two. Once abandoned, the tone depends
    // on whether anything is still missing.
    const Case cases[] = {
        {0, 0, false, "Working", BuildingInfo::OK},
        {bit(Utility::POWER) | bit(Utility::GARBAGE), 300, false,
         "Not working: no power and garbage. Abandoned in about 1 month.", BuildingInfo::BAD},
        {bit(Utility::GARBAGE), 100, false, "No garbage. Abandoned in about 2 months.", BuildingInfo::WARN},
        {0, 0, true, "Abandoned. Everyone left, but its services are back: people return soon.", BuildingInfo::WARN},
        {bit(Utility::WATER), 0, true,
         "Abandoned: no water. Everyone left. Bring them back within about 4 months or it is pulled down.",
         BuildingInfo::BAD},
    };
    for (const Case& c : cases) {
        hook.lacks = c.lacks;
        hook.lacking_for = c.lacking_for;
        hook.abandoned = c.abandoned;
        // The fake is passed twice because it plays both parts: the utilities and levels, and the
        // abandoned status.
        const auto card = BuildingInfo::describe(city, home, hook, &hook);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->status, c.status);
        EXPECT_EQ(card->tone, c.tone) << c.status;
        // Nobody has moved out of the city's households here, so "Empty" has to come from the
        // abandoned flag and not from a count.
        if (c.abandoned) {
            EXPECT_EQ(card->people_text, "Empty");
        }
    }
}

TEST_F(BuildingInfoTest, TheCardNamesTheBuildingAndItsNeeds) {
    const auto card = BuildingInfo::describe(city, home, hook);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Homes, level 1");
    EXPECT_EQ(card->kind, "Low density residential");
    // The card counts the rows after the households caught up with the new home.
    std::int64_t people = 0;
    for (std::int64_t r : city.households.rows_of(home)) people += city.households.count[static_cast<std::size_t>(r)];
    // Capped at the house's 4 homes, so the text can't claim more homes lived in than there are.
    const std::int64_t lived_in = std::min<std::int64_t>(city.households.households_in(home), 4);
    EXPECT_GT(people, 0);
    EXPECT_EQ(card->people, people);
    EXPECT_EQ(card->people_text,
              std::to_string(people) + " people, " + std::to_string(lived_in) + " of 4 homes lived in");
    EXPECT_EQ(card->happiness, -1);
    // Stops the test before the indexing below if the list is shorter. The road comes first and
    // the utilities follow, garbage last.
    ASSERT_EQ(card->needs.size(), 5u);
    EXPECT_EQ(card->needs[0].label, "Road");
    EXPECT_TRUE(card->needs[0].ok);
    EXPECT_EQ(card->needs[4].label, "Garbage");
    const auto shop_card = BuildingInfo::describe(city, shop, hook);
    ASSERT_TRUE(shop_card);
    EXPECT_EQ(shop_card->title, "Shops, level 1");
    // No one has been given a job yet, so the filled side is 0 while the total comes from the
    // city.
    EXPECT_EQ(shop_card->people_text, "0 of " + std::to_string(city.jobs(shop)) + " jobs filled");
    EXPECT_FALSE(BuildingInfo::describe(city, BuildingId(999), hook));
}

TEST_F(BuildingInfoTest, NextLevelAsksTheLevellingScore) {
    struct Case {
        int level;
        double land, score;
        int lacks;
        const char* text;
    };
    // Each shortfall adds its own phrase, land before utilities, joined by "and". The score needed
    // rises with the level: 0.5 is too low to leave level 2. At level 3 even zeros don't matter,
    // as there is nothing further to reach.
    const Case cases[] = {
        {1, 1.0, 1.0, 0, "Ready to level up"},
        {1, 0.2, 1.0, 0, "Needs higher land value to level up"},
        // A shop short of goods scores low: it is not ready, whatever its land.
        {2, 1.0, 0.5, 0, "Needs more city services to level up"},
        {1, 0.1, 1.0, bit(Utility::POWER), "Needs higher land value and every utility to level up"},
        {3, 0.0, 0.0, 0, "Top level"},
    };
    const auto r = static_cast<std::size_t>(city.buildings.row(shop));
    for (const Case& c : cases) {
        // The level is written straight into the building's row, so no growth has to run. The row
        // index stays valid through the loop because nothing is built or removed.
        city.buildings.level[r] = static_cast<std::uint8_t>(c.level);
        hook.land_value = c.land;
        hook.score = c.score;
        hook.lacks = c.lacks;
        const auto card = BuildingInfo::describe(city, shop, hook);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->next_level, c.text);
        EXPECT_DOUBLE_EQ(card->land, c.land);
    }
}

// Without a hook of its own the card asks the building levels themselves.
TEST_F(BuildingInfoTest, TheDefaultHookReadsTheLevelsScores) {
    const std::int32_t row = city.buildings.row(shop);
    city.buildings.level[static_cast<std::size_t>(row)] = 1;
    CityLevels levels;
    double score = 0.2;
    // Captures score by reference, so setting it in the loop below changes what the levels report
    // without adding another hook.
    levels.service_hooks.push_back([&score](City&, std::int32_t) { return score; });
    const BuildingInfoHook linked(&levels);
    struct Case {
        const BuildingInfoHook* hook;
        double score;
        bool short_of_services;
    };
    // The first two rows share the score 0.2: the neutral hook has no levels to ask and finds no
    // shortage, the linked one does.
    const Case cases[] = {
        {&BuildingInfoHook::neutral(), 0.2, false},
        {&linked, 0.2, true},
        {&linked, 0.3, false},  // exactly the threshold of level 2
    };
    for (const Case& c : cases) {
        score = c.score;
        const auto card = BuildingInfo::describe(city, shop, *c.hook);
        ASSERT_TRUE(card);
        EXPECT_DOUBLE_EQ(card->land, CityLevels::land(city, row));
        // The land value comes from the city and is not set here, so the expected wording is
        // worked out from the threshold. LAND_FOR is indexed by the level to be reached, 2 for a
        // level 1 shop.
        const bool short_land = card->land < CityLevels::LAND_FOR[2];
        EXPECT_EQ(card->next_level.find("more city services") != std::string::npos, c.short_of_services) << card->next_level;
        EXPECT_EQ(card->next_level.find("higher land value") != std::string::npos, short_land) << card->next_level;
    }
}

TEST_F(BuildingInfoTest, PicksTheFirstBoxTheRayEnters) {
    // Plan positions have y to the north, while rays live in a space with y up, so a plan point
    // (x, y) becomes (x, height, -y).
    const glm::dvec2 h = centre(home);
    const glm::dvec2 s = centre(shop);
    // Straight down onto the house.
    const glm::dvec3 down{0.0, -1.0, 0.0};
    EXPECT_EQ(BuildingInfo::pick(city, h, {h.x, 50.0, -h.y}, down), home);
    // The result is the distance along the ray to the top of the box, which stands ROOF above the
    // building's height.
    EXPECT_NEAR(BuildingInfo::hit(city, city.buildings.row(home), {h.x, 50.0, -h.y}, down),
                50.0 - city.buildings.height[static_cast<std::size_t>(city.buildings.row(home))] - BuildingInfo::ROOF,
                1e-5);
    // From inside the box.
    EXPECT_DOUBLE_EQ(BuildingInfo::hit(city, city.buildings.row(home), {h.x, 1.0, -h.y}, down), 0.0);
    // Level, from the west at roof height: the house comes first, then the shop.
    const glm::dvec3 east = glm::normalize(glm::dvec3{1.0, 0.0, 0.0});
    // The ground point is the shop's centre, yet the house is picked: the nearest box along the
    // ray wins, not the one at the ground point.
    EXPECT_EQ(BuildingInfo::pick(city, s, {-60.0, 3.0, -h.y}, east), home);
    // No ground under the ray: nothing.
    EXPECT_EQ(BuildingInfo::pick(city, std::nullopt, {h.x, 50.0, -h.y}, down), BuildingId::none());
    // Beside both.
    EXPECT_EQ(BuildingInfo::pick(city, glm::dvec2(h.x, 40.0), {h.x, 50.0, -40.0}, down), BuildingId::none());
}

TEST_F(BuildingInfoTest, AtFindsTheZonedBoxUnderAPoint) {
    EXPECT_EQ(BuildingInfo::at(city, centre(home)), home);
    EXPECT_EQ(BuildingInfo::at(city, centre(shop)), shop);
    // South of the street, where the fixture builds nothing: the answer is none, not the nearest
    // building.
    EXPECT_EQ(BuildingInfo::at(city, {0.0, -40.0}), BuildingId::none());
}

}  // namespace
}  // namespace quarrow
