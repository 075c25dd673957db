#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_lines_view.hpp"
#include "app/city/view/junction_markers.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/city_toolbar.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

// The game's own start-up puts the junction markers on the map: a
// roundabout the player sets with the road tool stands there at the end of
// the frame. The bus-line view shows only while the tool draws lines.
TEST_F(MainSceneTest, ARoundaboutSetWithTheRoadToolIsDrawnAndLinesShowInLineMode) {
    open();
    City& city = scene_->city;
    city.set_terrain(CityTerrain());
    ASSERT_TRUE(road({-100.0, 0.0}, {100.0, 0.0}));
    ASSERT_TRUE(road({0.0, 0.0}, {0.0, 100.0}));
    for (const char* key : {"tool.junction", "transport.bus"}) {
        const CityProgression::Milestone* m = city.progression.unlocked_by(key);
        ASSERT_NE(m, nullptr) << key;
        (void)city.progression.mark_reached(m->id);
    }
    city.money = 100000;
    auto* o = scene_->rig()->orbit();
    o->target = {0.0, -20.0, 0.0, 1.2, 160.0};
    o->snap();
    frame(0.0);
    JunctionMarkers* markers = scene_->junction_markers();
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->counts().give_way, 1);  // the tee's own choice: a sign on its minor arm
    EXPECT_EQ(markers->counts().roundabout, 0);

    scene_->toolbar()->tap_tool(RoadTool::ROUNDABOUT);
    const auto at = scene_->rig()->project_sim(0.0, 0.0, 0.0);
    ASSERT_TRUE(at.has_value());
    scene_->tapped(*at);
    EXPECT_EQ(scene_->hud().status_text(), "Roundabout built for $6000");
    const int before = markers->rebuilds();
    frame(0.016);
    EXPECT_EQ(markers->rebuilds(), before + 1);
    EXPECT_EQ(markers->counts().roundabout, 1);
    EXPECT_EQ(markers->counts().give_way, 0);
    EXPECT_GT(markers->mesh()->triangle_count(), 0u);

    CityLinesView* lines = scene_->lines_view();
    ASSERT_NE(lines, nullptr);
    EXPECT_FALSE(lines->visible());
    scene_->toolbar()->tap_tool(RoadTool::LINE);
    EXPECT_TRUE(lines->visible());
    scene_->toolbar()->tap_tool(RoadTool::ROAD);
    EXPECT_FALSE(lines->visible());
}

}  // namespace
}  // namespace quarrow
