// The HUD widgets and map-side panels as the main scene wires them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/city_look.hpp"
#include "app/traffic/city_parking.hpp"
#include "app/main/main_scene.hpp"
#include "app/services/city_happiness.hpp"
#include "app/ui/build_confirm.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/land_overlay.hpp"
#include "app/ui/land_prompt.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/speed_control.hpp"
#include "app/ui/top_strip.hpp"
#include "app/ui/ui_kit.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using engine::Key;
using quarrow::testing::MainSceneTest;

TEST_F(MainSceneTest, TheTopStripLeadsTheTopRowAndIsFedOnlyWhenAFigureMoves) {
    open();
    TopStrip* strip = scene_->top_strip();
    ASSERT_NE(strip, nullptr);
    MainHud& hud = scene_->hud();
    EXPECT_EQ(strip->parent(), hud.top);
    EXPECT_EQ(strip->index_in_parent(), 0u);
    EXPECT_EQ(hud.strip_slot, strip);
    EXPECT_EQ(strip->money()->text(), TopStrip::money_text(scene_->city.money));
    EXPECT_EQ(strip->population()->text(), "0");
    EXPECT_EQ(strip->happiness()->text(), TopStrip::NONE);
    EXPECT_FLOAT_EQ(strip->progress(), 0.0f);  // no one lives here yet; the first milestone is ahead

    // Paused, nothing moves: the strip is not fed again.
    scene_->sim.set_speed(0);
    frame(0.1);
    strip->money()->set_text("unchanged");
    scene_->city.economy_changed.emit();
    frame(0.1);
    EXPECT_EQ(strip->money()->text(), "unchanged");

    // Money moves: the strip follows at the frame's end.
    scene_->city.money += 1234;
    scene_->city.economy_changed.emit();
    EXPECT_EQ(strip->money()->text(), "unchanged");
    frame(0.1);
    EXPECT_EQ(strip->money()->text(), TopStrip::money_text(scene_->city.money));
}

// The happiness figure is the city's score: a dash until the households'
// first whole cohort pass has been scored, then the percentage, which the
// house's card shows too.
TEST_F(MainSceneTest, TheHappinessFigureFollowsTheHouseholdsScore) {
    open();
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    City& city = scene_->city;
    scene_->sim.set_speed(0);
    frame(0.1);
    EXPECT_EQ(scene_->top_strip()->happiness()->text(), TopStrip::NONE);
    // A van brings a household to the house.
    (void)city.households.arrive(street_home, 1);
    ASSERT_GT(city.population(), 0);
    for (int i = 0; i < 3 && CityHappiness::score(city) < 0; ++i) scene_->sim.tick();
    const std::int64_t score = CityHappiness::score(city);
    ASSERT_GE(score, 0);
    city.economy_changed.emit();
    frame(0.1);
    EXPECT_EQ(scene_->top_strip()->happiness()->text(), std::to_string(score) + "%");
    scene_->tool.set_mode(RoadTool::NONE);
    BuildingCard* card = scene_->building_card();
    card->show_building(street_home);
    ASSERT_TRUE(card->visible());
    EXPECT_NE(card->people_label()->text().find(". Happiness "), std::string::npos) << card->people_label()->text();
}

TEST_F(MainSceneTest, SpaceAndTheNumberKeysGoThroughTheSpeedControl) {
    open();
    SpeedControl* speed = scene_->speed_control();
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->sim(), &scene_->sim);
    EXPECT_EQ(speed->parent(), scene_->hud().top);  // 1280 px: in the top row
    press(Key::Num2);
    EXPECT_EQ(scene_->sim.speed, 2);
    EXPECT_EQ(speed->resume_speed(), 2);
    press(Key::Space);
    EXPECT_EQ(speed->speed(), 0);
    press(Key::Space);
    EXPECT_EQ(scene_->sim.speed, 2);
}

TEST_F(MainSceneTest, AMilestoneBringsANoticeAndAStatusLine) {
    open();
    const auto& all = scene_->city.progression.milestones;
    ASSERT_FALSE(all.empty());
    const auto& first = all.front();
    scene_->city.progression.milestone_reached.emit(0);
    Notices* n = scene_->notices();
    ASSERT_EQ(n->count(), 1);
    EXPECT_EQ(n->title(0), "Milestone: " + first.name);
    const std::string body = n->text(0);
    EXPECT_NE(body.find("Population " + UiKit::thousands(first.population) + ". Reward $" +
                        UiKit::thousands(first.reward) + "."),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("Unlocked: ") != std::string::npos, !first.unlocks.empty()) << body;
    EXPECT_EQ(scene_->hud().status_text(), "Milestone reached: " + first.name);

    // A new city clears the notices.
    scene_->new_city();
    EXPECT_EQ(n->count(), 0);
}

TEST_F(MainSceneTest, LandModeTakesTapsOffersTilesAndBuysThem) {
    open();
    City& city = scene_->city;
    scene_->hud().set_menu_open(true);
    scene_->tool.set_mode(RoadTool::ROAD);
    scene_->land_button()->toggled.emit(true);
    ASSERT_TRUE(scene_->land_mode());
    EXPECT_FALSE(scene_->hud().is_open(MainHud::MENU));
    EXPECT_TRUE(scene_->land_done()->visible());
    EXPECT_TRUE(scene_->land_overlay()->visible());
    EXPECT_GT(scene_->land_overlay()->piece_count(), 0u);
    const auto sale = CityProgression::tiles_for_sale(city.terrain);
    ASSERT_FALSE(sale.empty());
    // No milestone yet: the first tile for sale says what opens land.
    EXPECT_EQ(scene_->hud().status_text(), city.progression.tile_check(city.terrain, city.money, sale[0]).reason);

    // A tap on the map asks about its tile and never reaches the tool.
    const std::size_t segments = city.segment_count();
    scene_->tapped({640.0f, 400.0f});
    EXPECT_TRUE(scene_->land_prompt()->visible());
    EXPECT_FALSE(scene_->tool.busy());
    EXPECT_EQ(city.segment_count(), segments);

    // Once a milestone opens land and the money is there, a tile is bought.
    ASSERT_TRUE(city.progression.mark_reached(city.progression.milestones.front().id));
    city.money = 1'000'000;
    const auto price = city.progression.tile_price(city.terrain);
    const auto bought = scene_->buy_land(sale[0]);
    EXPECT_TRUE(bought.ok) << bought.reason;
    EXPECT_EQ(city.money, 1'000'000 - price);
    ASSERT_EQ(scene_->notices()->count(), 1);
    EXPECT_EQ(scene_->notices()->title(0), "Land bought: $" + UiKit::thousands(price));
    // The land allowed is used up: the next buy is refused with its reason.
    const auto again = scene_->buy_land(CityProgression::tiles_for_sale(city.terrain).at(0));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(scene_->hud().status_text(), again.reason);

    scene_->land_done()->pressed.emit();
    EXPECT_FALSE(scene_->land_mode());
    EXPECT_FALSE(scene_->land_button()->is_pressed());
    EXPECT_FALSE(scene_->land_done()->visible());
    EXPECT_FALSE(scene_->land_overlay()->visible());
}

TEST_F(MainSceneTest, OnAFlatMapLandModeSaysThereIsNoLand) {
    open();
    scene_->city.set_terrain(CityTerrain());
    scene_->set_land_mode(true);
    EXPECT_EQ(scene_->hud().status_text(), "This map has no land to buy");
    scene_->tapped({640.0f, 400.0f});
    EXPECT_EQ(scene_->land_prompt()->text(), "This map has no land to buy");
}

TEST_F(MainSceneTest, ATapWithoutAToolOpensTheBuildingCard) {
    open();
    City& city = scene_->city;
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    const std::int32_t plot = street_plot;
    const BuildingId home = street_home;
    auto* o = scene_->rig()->orbit();
    o->target = {0.0, -15.5, 0.0, 1.2, 120.0};
    o->snap();
    frame(0.0);
    const glm::dvec2 c = city.plots->centre[static_cast<std::size_t>(plot)];
    const auto at = scene_->rig()->project_sim(c.x, c.y, city.terrain.surface_at(c.x, c.y));
    ASSERT_TRUE(at.has_value());

    scene_->tool.set_mode(RoadTool::NONE);
    scene_->tapped(*at);
    BuildingCard* card = scene_->building_card();
    EXPECT_TRUE(card->visible());
    EXPECT_EQ(card->building(), home);
    EXPECT_EQ(card->parent(), scene_->hud().card_holder);
    scene_->tapped(*at + glm::vec2(0.0f, 300.0f));  // open ground: the card closes
    EXPECT_FALSE(card->visible());

    scene_->tapped(*at);
    ASSERT_TRUE(card->visible());
    scene_->tool.set_mode(RoadTool::ROAD);
    scene_->update_stats();  // a tool in hand closes the card
    EXPECT_FALSE(card->visible());
}

// The card of the game's own scene hears the models that exist: the
// construction sites answer a site's progress, and the building levels their
// own services score.
TEST_F(MainSceneTest, TheBuildingCardAsksTheSitesAndTheLevelsOfTheGame) {
    open();
    City& city = scene_->city;
    city.set_terrain(CityTerrain());
    plots_fixtures::lay_road(city, {{-400.0, 0.0}, {400.0, 0.0}}, "road6");
    BuildingCard* card = scene_->building_card();

    // A house 40 ticks into its 100.
    std::int32_t plot = -1;
    for (const std::int32_t i : city.plots->within({0.0, 15.5}, 15.0)) {
        if (city.plots->centre[static_cast<std::size_t>(i)].y > 0.0) plot = i;
    }
    ASSERT_GE(plot, 0);
    const std::int32_t one[] = {plot};
    ASSERT_TRUE(city.paint_zone(one, City::RESIDENTIAL).ok);
    const BuildingId site = city.add_site(plot, plots_fixtures::house(), 100);
    ASSERT_GT(site.value(), 0);
    city.construction.sites.at(site).done = 40;
    card->show_building(site);
    ASSERT_TRUE(card->visible());
    EXPECT_EQ(card->status_label()->text(), "Being built (40%)");

    // A dense shop without kerb parking at the road's end, on good land:
    // levelling scores its services 0.1 against the 0.3 of level 2.
    const BuildingId shop = city.buildings.add({.centre = {390.0, 14.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0},
                                                .height = 6.0, .zone = City::COMMERCIAL, .jobs = 10,
                                                .density = City::HIGH});
    city.buildings_changed.emit();
    const int land = city.fields.index("land_value");
    city.fields.add_source(land, {390.0, 14.0}, 5000);
    city.fields.step(land);
    city.tick_count += CityParking::EVERY;  // the parking sees the new shop
    const std::int32_t row = city.buildings.row(shop);
    ASSERT_LT(scene_->sim.levels.services(city, row), CityLevels::SERVICES_FOR[2]);
    ASSERT_GE(CityLevels::land(city, row), CityLevels::LAND_FOR[2]);
    card->show_building(shop);
    ASSERT_TRUE(card->visible());
    EXPECT_EQ(card->status_label()->text(), "Working");
    EXPECT_EQ(card->next_label()->text(), "Needs more city services to level up");
}

// The card of the game's own scene asks the city's utility register: a house
// whose power check fails shows the missing power, is not working, and needs
// every utility to level up; once the check passes it works again.
TEST_F(MainSceneTest, TheBuildingCardAsksTheCitysUtilityRegister) {
    open();
    City& city = scene_->city;
    house_by_street();
    ASSERT_FALSE(HasFatalFailure());
    bool powered = false;
    city.utilities.register_check(CityUtilities::POWER, [&powered](const City&, BuildingId) { return powered; });
    BuildingCard* card = scene_->building_card();
    card->show_building(street_home);
    ASSERT_TRUE(card->visible());
    std::vector<std::string> needs;
    for (const auto& n : card->needs()->children()) needs.push_back(static_cast<engine::ui::Label*>(n.get())->text());
    // Water and sewage are registered too, and met on the flat map.
    EXPECT_EQ(needs, (std::vector<std::string>{"Road", "No power", "Water", "Sewage", "Garbage"}));
    EXPECT_EQ(card->status_label()->text().rfind("Not working: no power. Abandoned in ", 0), 0u)
        << card->status_label()->text();
    EXPECT_NE(card->next_label()->text().find("every utility"), std::string::npos) << card->next_label()->text();

    powered = true;
    card->show_building(street_home);
    EXPECT_EQ(card->status_label()->text(), "Working");
    city.utilities.unregister(CityUtilities::POWER);
}

// The game's own view asks the city what a building is going through: a
// house being built is left to its site until it is finished.
TEST_F(MainSceneTest, TheViewLeavesAHouseBeingBuiltToItsSite) {
    open();
    City& city = scene_->city;
    city.set_terrain(CityTerrain());
    plots_fixtures::lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
    const std::int32_t plot[] = {0};
    ASSERT_TRUE(city.paint_zone(plot, City::RESIDENTIAL).ok);
    const BuildingId site = city.add_site(0, plots_fixtures::house(), 100);
    ASSERT_GT(site.value(), 0);
    const auto bodies = [this] {
        int n = 0;
        for (int k = 0; k < BuildingModels::KEYS; ++k) n += scene_->view()->body(k)->drawn_count();
        return n;
    };
    frame(0.016);
    EXPECT_EQ(bodies(), 0);
    EXPECT_GT(scene_->view()->site_boxes()->drawn_count(), 0);
    city.construction.sites.at(site).done = city.construction.sites.at(site).total - 1;
    ASSERT_EQ(city.construction.step(city), std::vector<BuildingId>{site});
    frame(0.016);
    EXPECT_EQ(bodies(), 1);
}

TEST_F(MainSceneTest, TheBuildConfirmationBuildsTheDraft) {
    open();
    BuildConfirm* bc = scene_->build_confirm();
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->parent(), scene_->hud_layer());
    const std::size_t start = scene_->city.segment_count();
    scene_->tool.set_mode(RoadTool::ROAD);
    (void)scene_->tool.tap({-40.0, 30.0});
    (void)scene_->tool.tap({40.0, 30.0});
    ASSERT_TRUE(scene_->tool.pending);
    frame(0.0);
    EXPECT_TRUE(bc->strip()->visible());
    bc->yes_button()->pressed.emit();
    EXPECT_EQ(scene_->city.segment_count(), start + 1);
    EXPECT_FALSE(scene_->tool.pending);
}

TEST_F(MainSceneTest, ClosingTheLegendGivesTheMapItsColourBack) {
    open();
    LegendPill* pill = scene_->legend_pill();
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->visible());
    const float notices_top = scene_->hud().last_layout().notices.top;
    pill->show_legend("Noise", {engine::ui::Color(0, 0, 1), engine::ui::Color(0, 1, 0), engine::ui::Color(1, 0, 0)});
    CityLook::set_map_saturation(0.35);
    scene_->layout_hud();
    EXPECT_FLOAT_EQ(scene_->hud().last_layout().notices.top, notices_top + 54.0f);
    pill->close_button()->pressed.emit();
    EXPECT_FALSE(pill->visible());
    EXPECT_DOUBLE_EQ(CityLook::map_saturation(), 1.0);
    EXPECT_FLOAT_EQ(scene_->hud().last_layout().notices.top, notices_top);
}

}  // namespace
}  // namespace quarrow
