// The field overlay as the game shows it: the main scene's own overlay over a
// small town on a flat and on a hilly map, drawn offscreen.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/city_terrain.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/fields/city_field_sources.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/main/main_app.hpp"
#include "app/main/main_scene.hpp"
#include "engine/scene/mesh.hpp"
#include "tests/app/main/offscreen_game.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using glm::dvec2;

class MainSceneFieldOverlay : public quarrow::testing::OffscreenGame<::testing::TestWithParam<bool>> {
protected:
    MainSceneFieldOverlay() : OffscreenGame("main_scene_field_overlay") {}
    void SetUp() override {
        OffscreenGame::SetUp();
        ASSERT_FALSE(city().terrain.flat());
    }

    // A town of three streets each way, 150 m apart, round c: houses, shops
    // along the middle street and works in one corner. Answers the streets built.
    int town(dvec2 c) {
        int built = 0;
        for (const double d : {-150.0, 0.0, 150.0}) {
            built += road(c + dvec2(-160.0, d), c + dvec2(160.0, d)) ? 1 : 0;
            built += road(c + dvec2(d, -160.0), c + dvec2(d, 160.0)) ? 1 : 0;
        }
        for (const std::int32_t plot : city().plots->within(c, 220.0)) {
            if (city().plot_building(plot)) continue;
            const dvec2 at = city().plots->centre[static_cast<std::size_t>(plot)] - c;
            City::Zone z = City::RESIDENTIAL;
            City::BuildingOrder order;
            order.homes = 6;
            if (at.x > 60.0 && at.y > 60.0) {
                z = City::INDUSTRIAL;
                order = {};
                order.jobs = 40;
            } else if (std::abs(at.y) < 20.0) {
                z = City::COMMERCIAL;
                order = {};
                order.jobs = 20;
            }
            const std::int32_t one[] = {plot};
            (void)city().paint_zone(one, z);
            (void)city().add_building(plot, order);
        }
        return built;
    }
};

TEST_P(MainSceneFieldOverlay, LandValueAndNoiseOverASmallTown) {
    const bool hilly = GetParam();
    City& c = city();
    c.add_money(10'000'000);
    FieldOverlay* overlay = scene().field_overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parent(), &scene());
    EXPECT_FALSE(overlay->visible());
    EXPECT_EQ(overlay->field(), -1);
    if (!hilly) {
        c.set_terrain(CityTerrain{});
        frames(1);
    }
    // The scene hands the overlay the terrain: a sheet over the hills, or
    // one quad on the flat map.
    EXPECT_EQ(overlay->mesh()->surface(0).positions.size(), hilly ? 52u * 52u * 6u : 6u);

    // A town where the streets fit, near the map's middle.
    dvec2 centre{0.0, 0.0};
    bool placed = false;
    for (const dvec2 at : {dvec2(0, 0), dvec2(-300, 0), dvec2(300, 0), dvec2(0, -300), dvec2(0, 300),
                           dvec2(-300, -300), dvec2(300, 300), dvec2(-300, 300), dvec2(300, -300)}) {
        if (town(at) == 6) {
            centre = at;
            placed = true;
            break;
        }
        while (scene().history.undo()) {
        }
    }
    ASSERT_TRUE(placed);
    ASSERT_GT(c.buildings.count(), 20u);
    // The fields' sources from the town, and long enough for them to spread.
    CityFieldSources::rebuild(c);
    const int land = c.fields.index("land_value");
    const int noise = c.fields.index("noise");
    for (int k = 0; k < 120; ++k) {
        c.fields.step(land);
        c.fields.step(noise);
    }
    EXPECT_GT(c.fields.value(land, centre), 0);
    EXPECT_GT(c.fields.value(noise, centre), 0);

    look(centre, 0.6, 0.95, 700.0);
    const std::string map = hilly ? "hilly" : "flat";
    for (const int f : {land, noise}) {
        overlay->show_field(f);
        EXPECT_TRUE(overlay->visible());
        EXPECT_EQ(overlay->field(), f);
        const int before = overlay->refreshes();
        frames(2);
        // The simulation steps one field a tick: at most one write a frame.
        EXPECT_LE(overlay->refreshes() - before, 2);
        picture(map + "_" + c.fields.def(f).name);
    }
    // Close by the town's south-west corner, where the land value fades out.
    overlay->show_field(land);
    look(centre - dvec2(180.0, 180.0), 0.6, 0.8, 180.0);
    picture(map + "_land_value_close");
    // Hidden again: nothing drawn over the map.
    overlay->show_field(-1);
    EXPECT_FALSE(overlay->visible());
    frames(1);
    picture(map + "_none");
}

INSTANTIATE_TEST_SUITE_P(Maps, MainSceneFieldOverlay, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hilly" : "Flat"); });

}  // namespace
}  // namespace quarrow
