#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_lines_view.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/city/view/junction_markers.hpp"
#include "app/main/main_app.hpp"
#include "tests/app/main/grown_scene.hpp"
#include "tests/app/main/offscreen_game.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using quarrow::testing::GrownScene;

// The grown city in the game's own window, offscreen: its traffic, its
// junction furniture and its bus line as the player sees them, each view
// kept as a picture.
class MainTrafficRender : public quarrow::testing::OffscreenGame<> {
protected:
    MainTrafficRender() : OffscreenGame("main_traffic") {}
};

TEST_F(MainTrafficRender, VehiclesCongestionMixJunctionsAndTheBusLine) {
    GrownScene grown(scene());
    grown.grow(2000);
    ASSERT_FALSE(HasFatalFailure());
    CityFlows& flows = scene().flows;
    flows.ensure_fresh();
    ASSERT_TRUE(scene().city.traffic && scene().city.traffic->is_assigned());
    CityTrafficView* view = scene().traffic_view();
    ASSERT_NE(view, nullptr);

    // Street level in the homes' quarter, then from above: the vehicles
    // come with the region the camera's view gives them.
    look({-60.0, 40.0}, -0.6, 0.35, 70.0);
    frames(30);
    EXPECT_GT(view->vehicle_instances(), 0);
    EXPECT_LE(view->vehicle_instances(), CityFlows::MAX_VEHICLES);
    picture("vehicles_street");
    look({0.0, 80.0}, -0.3, 1.2, 180.0);
    frames(10);
    EXPECT_GT(view->vehicle_instances(), 0);
    picture("vehicles_above");

    view->set_congestion_visible(true);
    look({0.0, 120.0}, -0.3, 1.0, 420.0);
    EXPECT_GT(view->overlay_triangles(), 0u);
    picture("congestion");
    view->set_mode(CityTrafficView::VEHICLES);
    frames(1);
    EXPECT_GT(view->overlay_triangles(), 0u);
    picture("vehicle_mix");
    view->set_congestion_visible(false);

    // The junctions the grown city controls, close up.
    const JunctionMarkers& markers = *scene().junction_markers();
    EXPECT_EQ(markers.counts().roundabout, 1);
    EXPECT_GE(markers.counts().signals, 4);
    look({0.0, 80.0}, -0.5, 0.5, 45.0);
    picture("signals");
    look({120.0, 80.0}, -0.5, 0.6, 45.0);
    picture("roundabout");

    // The bus line shows in the tool's line mode.
    scene().tool.set_mode(RoadTool::LINE);
    frames(2);
    EXPECT_TRUE(scene().lines_view()->visible());
    EXPECT_EQ(scene().lines_view()->stops(), 5);
    look({0.0, 0.0}, -0.2, 0.9, 320.0);
    picture("bus_line");
}

}  // namespace
}  // namespace quarrow
