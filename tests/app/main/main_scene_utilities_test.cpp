// The utilities and decline as the main scene shows them: the notices of
// decline's warnings, the building card's utility lines and the toolbar's
// utility rows.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/view/city_problem_icons.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/utilities/city_garbage.hpp"
#include "app/utilities/city_power.hpp"
#include "app/utilities/city_water.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/notice_toast.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

constexpr UtilitySet POWER{Utility::POWER}, WATER{Utility::WATER}, GARBAGE{Utility::GARBAGE};

// Each problem kind warns at most once within 240 ticks; a tick count that
// went back warns again.
TEST_F(MainSceneTest, DeclineWarningsBecomeOneNoticePerProblemEvery240Ticks) {
    open();
    City& city = scene_->city;
    Notices* n = scene_->notices();
    struct Case {
        std::int64_t tick;
        UtilitySet lacks;
        const char* title;  // the new notice, or none
    };
    const Case cases[] = {
        {1000, POWER | WATER, "No power"},  // the first lacking utility names it
        {1000, POWER, nullptr},
        {1001, WATER, "No water"},           // another kind has its own gap
        {1239, POWER, nullptr},
        {1240, POWER, "No power"},
        {1300, GARBAGE, "Garbage piling up"},
        {1300, UtilitySet(1 << 6), nullptr},  // nothing a badge shows
        {500, POWER, "No power"},             // the clock went back
        {739, POWER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        n->clear();
        city.tick_count = c.tick;
        city.decline.warned.emit(BuildingId(1), c.lacks);
        if (c.title == nullptr) {
            EXPECT_EQ(n->count(), 0);
            continue;
        }
        ASSERT_EQ(n->count(), 1);
        EXPECT_EQ(n->title(0), c.title);
        const int cell = CityProblemIcons::icon_for(c.lacks);
        EXPECT_EQ(n->toast(0)->body(), CityProblemIcons::warning(cell).text);
        EXPECT_NE(n->toast(0)->icon(), nullptr);  // the badge's icon
    }
}

// The scene's own clock: a house that never gets power warns after a month.
TEST_F(MainSceneTest, AHouseWithoutPowerForAMonthBringsTheNoPowerNotice) {
    open();
    City& city = scene_->city;
    city.utilities.register_check(Utility::POWER, [](const City&, BuildingId) { return false; });
    house_by_street();
    ASSERT_GT(city.building_count(), 0u);
    scene_->notices()->clear();
    const std::int64_t start = city.tick_count;
    while (city.tick_count < start + 240) scene_->sim.tick();
    ASSERT_GE(scene_->notices()->count(), 1);
    EXPECT_EQ(scene_->notices()->title(0), "No power");
    // The first building's badge is red by now.
    const auto problems = CityProblemIcons::problems(city);
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems.front().warned);
    EXPECT_EQ(problems.front().cell, 0);
}


// The lines of a needs row, in order.
std::vector<std::string> needs(const BuildingCard& card) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < card.needs()->child_count(); ++i) {
        if (const auto* l = dynamic_cast<const engine::ui::Label*>(card.needs()->child(i))) out.push_back(l->text());
    }
    return out;
}

// The card of a house that goes without power: its utility lines, its
// status while it declines, then its shell's, found again by its place.
TEST_F(MainSceneTest, TheCardFollowsAHouseWithoutPowerIntoItsShellAndBack) {
    open();
    City& city = scene_->city;
    bool powered = false;
    // Power cut by hand; the other utilities as the game's stores answer them.
    city.utilities.register_check(Utility::POWER, [&](const City&, BuildingId) { return powered; });
    house_by_street();
    scene_->tool.set_mode(RoadTool::NONE);
    BuildingCard* card = scene_->building_card();
    card->show_building(street_home);
    const auto run = [&](std::int64_t ticks) {
        const std::int64_t until = city.tick_count + ticks;
        while (city.tick_count < until) scene_->sim.tick();
        frame(0.0);
    };
    run(300);
    EXPECT_EQ(city.decline.missing_for(street_home), 300);
    EXPECT_EQ(card->status_label()->text(), "Not working: no power. Abandoned in about 1 month.");
    std::vector<std::string> lines{"Road"};
    for (const auto& [u, label] : {std::pair{Utility::POWER, "No power"}, std::pair{Utility::WATER, "Water"},
                                   std::pair{Utility::SEWAGE, "Sewage"}, std::pair{Utility::GARBAGE, "Garbage"}}) {
        if (city.utilities.registered(u)) lines.push_back(label);
    }
    EXPECT_EQ(needs(*card), lines);
    run(180);
    ASSERT_NE(card->building(), street_home);
    const BuildingId shell = card->building();
    EXPECT_TRUE(city.decline.is_abandoned(shell));
    EXPECT_EQ(card->status_label()->text(),
              "Abandoned: no power. Everyone left. Bring them back within about 4 months or it is pulled down.");
    EXPECT_EQ(card->people_label()->text(), "Empty");
    powered = true;
    run(1);
    EXPECT_EQ(card->status_label()->text(), "Abandoned. Everyone left, but its services are back: people return soon.");
    run(119);
    EXPECT_FALSE(city.decline.is_abandoned(card->building()));
    EXPECT_NE(card->building(), shell);
    EXPECT_EQ(card->status_label()->text(), "Working");
    EXPECT_EQ(city.decline.total_recovered, 1);
    EXPECT_EQ(city.homes(card->building()), plots_fixtures::house().homes);
}


// The toolbar's Power, Water and Waste rows: each group lists the kinds its
// store registered, in the registry's order, and nothing else; a utility
// store without kinds gets no group. The power kinds open with the village.
TEST_F(MainSceneTest, TheUtilityRowsListTheirStoresKindsFromTheRegistry) {
    open();
    City& city = scene_->city;
    CityToolbar* bar = scene_->toolbar();
    struct Row {
        const char* group;
        std::string_view prefix;
    };
    for (const Row row : {Row{"power", CityPower::PREFIX}, Row{"water", CityWater::PREFIX},
                          Row{"waste", CityGarbage::PREFIX}}) {
        SCOPED_TRACE(row.group);
        std::vector<std::string> want, shown;
        for (const FacilityKind& k : city.utilities.kinds()) {
            if (k.id.substr(0, k.id.find('.')) == row.prefix) want.push_back(k.id);
        }
        for (const FacilityKind& k : city.utilities.kinds()) {
            if (CityToolbar::place_group(city.services, k.id) == row.group) shown.push_back(k.id);
        }
        EXPECT_EQ(shown, want);
        EXPECT_EQ(bar->group_chip(row.group) != nullptr, !want.empty());
        for (const std::string& id : want) EXPECT_NE(bar->kind_chip(id), nullptr) << id;
    }
    // The power row as the player meets it: the plants and the line, faded
    // until the village opens them.
    for (const char* id : {"power.coal", "power.wind", "power.gas", "power.solar", "power.line"}) {
        ASSERT_NE(bar->kind_chip(id), nullptr) << id;
    }
    scene_->tool.set_mode(RoadTool::PLACE);
    bar->tap_place_group("power");
    bar->refresh();
    EXPECT_EQ(bar->current_place_group(), "power");
    EXPECT_TRUE(bar->kind_chip("power.coal")->is_visible_in_tree());
    EXPECT_FALSE(bar->kind_chip("service.clinic") && bar->kind_chip("service.clinic")->is_visible_in_tree());
    EXPECT_LT(bar->kind_chip("power.coal")->opacity(), 1.0f);
    for (const char* m : {"hamlet", "village"}) ASSERT_TRUE(city.progression.mark_reached(m)) << m;
    bar->refresh();
    EXPECT_EQ(bar->kind_chip("power.coal")->opacity(), 1.0f);
    bar->tap_kind("power.coal");
    EXPECT_EQ(scene_->tool.place_kind, "power.coal");
    EXPECT_EQ(scene_->tool.mode, RoadTool::PLACE);
}

}  // namespace
}  // namespace quarrow
