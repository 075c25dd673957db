// The water view as the game shows it: the main scene's own water layer over
// a hilly map with pumps, pipes and outflows, drawn offscreen.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/water_layer.hpp"
#include "app/main/main_app.hpp"
#include "app/main/main_scene.hpp"
#include "tests/app/main/offscreen_game.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using glm::dvec2;

// The game offscreen on the start map of seed 1, as the player sees it.
class MainSceneWater : public quarrow::testing::OffscreenGame<> {
protected:
    MainSceneWater() : OffscreenGame("main_scene_water") {}
    void SetUp() override {
        OffscreenGame::SetUp();
        ASSERT_FALSE(city().terrain.flat());
    }

    bool place(std::string_view kind, dvec2 p) {
        return scene().history.run([&] { return city().utilities.place(city(), kind, p); }).ok;
    }
    bool pipe(dvec2 a, dvec2 b) {
        return scene().history.run([&] { return city().utilities.place_line(city(), CityWater::PIPE, a, b); }).ok;
    }
    // Houses of `homes` homes on every free plot within r of p, at most n.
    int houses(dvec2 p, double r, int n, std::int32_t homes) {
        int built = 0;
        for (const std::int32_t plot : city().plots->within(p, r)) {
            if (built >= n || city().plot_building(plot)) continue;
            const std::int32_t one[] = {plot};
            (void)city().paint_zone(one, City::RESIDENTIAL);
            City::BuildingOrder order;
            order.homes = homes;
            if (city().add_building(plot, order)) ++built;
        }
        return built;
    }
    // Water on the city's land nearest p on a 10 m lattice, farther than
    // `apart` from every point of `away`.
    std::optional<dvec2> water_near(dvec2 p, double reach, const std::vector<dvec2>& away = {}, double apart = 0.0) {
        std::optional<dvec2> best;
        for (double x = p.x - reach; x <= p.x + reach; x += 10.0) {
            for (double y = p.y - reach; y <= p.y + reach; y += 10.0) {
                const dvec2 q{x, y};
                if (!city().terrain.is_water(x, y) || !city().terrain.is_active(x, y)) continue;
                if (std::any_of(away.begin(), away.end(), [&](dvec2 a) { return glm::distance(a, q) < apart; })) continue;
                if (!best || glm::distance(q, p) < glm::distance(*best, p)) best = q;
            }
        }
        return best;
    }
};

TEST_F(MainSceneWater, TheWaterViewOverAHillyMapWithPumpsPipesAndOutflows) {
    City& c = city();
    ASSERT_TRUE(c.progression.mark_reached("hamlet"));  // water and sewage are needed from here
    c.add_money(1'000'000);
    WaterLayer* layer = scene().water_layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parent(), &scene());
    EXPECT_FALSE(layer->visible());

    // Open water near the centre (20 m out from the nearest), and a street
    // running inland from it.
    const std::optional<dvec2> edge = water_near({0.0, 0.0}, 1000.0);
    ASSERT_TRUE(edge);
    const dvec2 inland = glm::normalize(-*edge);
    const std::optional<dvec2> shore = water_near(*edge - inland * 20.0, 10.0);
    ASSERT_TRUE(shore);
    const dvec2 across{-inland.y, inland.x};
    double start = 0.0;
    for (double s = 30.0; s <= 300.0 && start == 0.0; s += 10.0) {
        if (road(*shore + inland * s, *shore + inland * (s + 260.0))) start = s;
    }
    ASSERT_GT(start, 0.0) << "no room for a street inland of " << shore->x << "," << shore->y;
    const dvec2 head = *shore + inland * start;
    const dvec2 middle = head + inland * 130.0;
    // A cross street joined at its middle, and a street of its own beyond it.
    const bool crossed = road(middle - across * 120.0, middle + across * 120.0);
    std::optional<dvec2> apart;
    for (const double side : {-220.0, 220.0}) {
        const dvec2 a = head + across * side + inland * 40.0;
        if (!apart && road(a, a + inland * 200.0)) apart = a + inland * 100.0;
    }
    ASSERT_TRUE(apart);
    // Two pumps and an outflow on the water, a pipe up to the street.
    ASSERT_TRUE(place(CityWater::PUMP, *shore));
    ASSERT_TRUE(pipe(*shore + inland * 2.0, head));
    std::vector<dvec2> standing{*shore};
    for (const std::string_view kind : {CityWater::PUMP, CityWater::OUTFLOW}) {
        const std::optional<dvec2> at = water_near(*shore, 35.0, standing, 21.0);
        ASSERT_TRUE(at) << kind;
        ASSERT_TRUE(place(kind, *at)) << kind;
        standing.push_back(*at);
    }
    // A pump far from every road and pipe: alone.
    std::vector<dvec2> near_roads = standing;
    for (double t = 0.0; t <= start + 300.0; t += 10.0) near_roads.push_back(*shore + inland * t);
    const std::optional<dvec2> alone = water_near(*shore, 400.0, near_roads, 120.0);
    ASSERT_TRUE(alone);
    ASSERT_TRUE(place(CityWater::PUMP, *alone));
    // Houses needing 2 x 60 units each: 2,400 units of water and 1,600 of
    // sewage serve the first twenty or so; the rest of the street goes without.
    const int built = houses(middle, 160.0, 40, 60);
    EXPECT_GE(built, 20);
    // And houses on the street of its own, which reaches no water at all.
    EXPECT_GE(houses(*apart, 100.0, 10, 4), 4);
    c.buildings_changed.emit();

    // The player picks the water view.
    layer->show_view(true);
    EXPECT_TRUE(layer->visible());
    frames(2);
    CityWater& w = c.water;
    EXPECT_FALSE(w.stale());
    EXPECT_TRUE(w.joined(0));
    EXPECT_FALSE(w.wet_segments().empty());
    EXPECT_FALSE(w.joined(w.facility_count() - 1));
    std::size_t lacking_water = 0;
    std::size_t lacking_sewage_only = 0;
    for (const BuildingId id : c.building_ids()) {
        const std::uint8_t bits = w.served_bits(id);
        if ((bits & CityWater::HAS_WATER) == 0) ++lacking_water;
        if (bits == CityWater::HAS_WATER) ++lacking_sewage_only;
    }
    EXPECT_GT(lacking_water, 0u);
    EXPECT_GT(lacking_sewage_only, 0u);
    EXPECT_GT(layer->mesh()->surface_count(), 0u);

    const double yaw = std::atan2(inland.x, inland.y);
    look(*shore + inland * (start * 0.5 + 70.0), yaw, 1.0, 300.0);
    // The information views grey the map under them.
    CityLook::set_map_saturation(0.35);
    frames(1);
    picture("water_view");
    look(middle, yaw, 0.9, 140.0);
    picture("water_view_close");
    // Close by a house that has water and no sewage, beside those without water.
    for (const BuildingId id : c.building_ids()) {
        if (w.served_bits(id) != CityWater::HAS_WATER) continue;
        look(c.buildings.centre[static_cast<std::size_t>(c.buildings.row(id))], yaw, 0.8, 70.0);
        break;
    }
    picture("water_view_houses");
    CityLook::set_map_saturation(1.0);

    // Laying pipes shows the pipes alone; the water view off, nothing.
    layer->show_view(false);
    ASSERT_TRUE(scene().tool.set_place_kind(CityWater::PIPE));
    frames(1);
    EXPECT_TRUE(layer->pipes_on());
    EXPECT_TRUE(layer->visible());
    picture("pipes_alone");
    scene().tool.cancel();
    scene().tool.set_mode(RoadTool::ROAD);
    frames(1);
    EXPECT_FALSE(layer->pipes_on());
    EXPECT_FALSE(layer->visible());
    (void)crossed;
}

}  // namespace
}  // namespace quarrow
