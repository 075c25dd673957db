#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/junction_prompt.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

// Every tool the toolbar lets the player pick answers a map tap, in the
// game's own scene: with a message on the status line, or with an action
// (a draft, a pick, an edit) the player sees.
TEST_F(MainSceneTest, EveryToolAnswersATapWithAnActionOrAMessage) {
    open();
    City& city = scene_->city;
    city.set_terrain(CityTerrain());
    ASSERT_TRUE(road({-100.0, 0.0}, {100.0, 0.0}));
    ASSERT_TRUE(road({0.0, 0.0}, {0.0, 100.0}));
    const std::vector<knotwork::NodeId> tee = city.nodes_near({0.0, 0.0}, 1.0);
    ASSERT_EQ(tee.size(), 1u);
    for (const char* key : {"tool.junction", "road.upgrade", "transport.bus", "road.four_lane"}) {
        const CityProgression::Milestone* m = city.progression.unlocked_by(key);
        ASSERT_NE(m, nullptr) << key;
        (void)city.progression.mark_reached(m->id);
    }
    // The first building kind of the game's own registry that may stand
    // beside the street (pumps and outflows stand on water), open.
    std::string kind;
    for (const FacilityKind& k : city.utilities.kinds()) {
        if (!k.line && kind.empty() && city.utilities.can_place(city, k.id, {-50.0, 30.0}).empty()) kind = k.id;
    }
    ASSERT_FALSE(kind.empty());
    if (const auto k = city.utilities.kind(kind); !k->unlock.empty()) {
        (void)city.progression.mark_reached(city.progression.unlocked_by(k->unlock)->id);
    }
    city.money = 100000;
    auto* o = scene_->rig()->orbit();
    o->target = {0.0, -20.0, 0.0, 1.2, 160.0};
    o->snap();
    frame(0.0);
    const auto screen = [&](glm::dvec2 p) {
        const auto at = scene_->rig()->project_sim(p.x, p.y, city.terrain.surface_at(p.x, p.y));
        EXPECT_TRUE(at.has_value());
        return at.value_or(glm::vec2(0.0f));
    };
    RoadTool& tool = scene_->tool;
    const std::string junction = "Junction " + std::to_string(tee.front().value()) + " \u00b7 Give way (auto)";

    struct Case {
        int mode;
        glm::dvec2 at;
        std::string said;  // "" where the answer is an action without words
    };
    const std::vector<Case> cases{
        {RoadTool::ROAD, {40.0, 60.0}, ""},
        {RoadTool::CURVE, {40.0, 60.0}, ""},
        {RoadTool::UPGRADE, {40.0, 0.0}, ""},
        {RoadTool::JUNCTION, {0.0, 0.0}, ""},  // the junction panel opens
        {RoadTool::ROUNDABOUT, {0.0, 0.0}, "Roundabout built for $6000"},
        {RoadTool::ZONE, {40.0, 16.0}, ""},
        {RoadTool::PLACE, {-50.0, 30.0}, ""},
        {RoadTool::LINE, {0.0, 0.0}, "Pick a line first, or tap New line"},
        {RoadTool::BULLDOZE, {-40.0, 0.0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode == RoadTool::PLACE) {
            scene_->toolbar()->tap_kind(kind);
        } else {
            scene_->toolbar()->tap_tool(c.mode);
        }
        ASSERT_EQ(tool.mode, c.mode);
        tool.road_type = "road4";
        scene_->show("");
        const std::size_t steps = scene_->history.undo_count();
        scene_->tapped(screen(c.at));
        const std::string& said = scene_->hud().status_text();
        const bool panel = scene_->junction_prompt()->visible();
        if (c.mode == RoadTool::JUNCTION) {
            EXPECT_TRUE(panel);
            EXPECT_EQ(scene_->junction_prompt()->title_text(), junction);
        }
        const bool acted = scene_->history.undo_count() > steps || tool.busy() || tool.removing() || panel;
        EXPECT_TRUE(acted || !said.empty());
        EXPECT_EQ(said, c.said) << tool.place_why;
        tool.cancel();
    }
    EXPECT_DOUBLE_EQ(city.road_length_by_type()["road4"], 100.0);  // the upgraded east arm
    EXPECT_EQ(city.junction_controls.kind_of(tee.front()), CityJunctionControls::ROUNDABOUT);
    EXPECT_EQ(city.utilities.footprints().size(), 1u);  // the placed building
}

}  // namespace
}  // namespace quarrow
