// Nothing a player uses for the first time makes the graphics driver build
// code mid-game: the game opened as it starts, each tool, mode and view used
// once, and the renderer counting the kinds of draw it had not met before
// (DrawKind) in every frame from the first use on.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/tool/road_tool.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/main/main_scene.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "tests/app/main/offscreen_game.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

using glm::dvec2;

struct FirstUse {
    const char* name;
    bool town;  // on two crossing streets, built before
    std::function<void(MainScene&, dvec2 cross)> use;
    int frames = 10;
};

void PrintTo(const FirstUse& u, std::ostream* os) { *os << u.name; }

class MainFirstUse : public quarrow::testing::OffscreenGame<::testing::TestWithParam<FirstUse>> {
protected:
    MainFirstUse() : OffscreenGame("main_first_use") {}

    // The frames' new kinds of draw.
    std::size_t counted_frames(int n) {
        std::size_t kinds = 0;
        for (int i = 0; i < n; ++i) {
            app_->step(FRAME);
            kinds += app_->renderer().stats().new_draw_kinds;
        }
        return kinds;
    }
};

dvec2 town_start(const City& c) {
    const knotwork::NodeId out = c.outside_node();
    const auto stub = c.network.get_segment(c.network.get_node(out)->segments.at(0));
    return c.node_position(stub->a == out ? stub->b : stub->a);
}

knotwork::NodeId node_at(const City& c, dvec2 p) {
    const std::vector<knotwork::NodeId> n = c.nodes_near(p, 1.0);
    return n.empty() ? knotwork::NodeId{} : n.front();
}

TEST_P(MainFirstUse, DrawsNoKindItHadNotPreparedAtStart) {
    const FirstUse& u = GetParam();
    const dvec2 inner = town_start(city());
    const dvec2 cross = inner + dvec2(0.0, 60.0);
    if (u.town) {
        ASSERT_TRUE(road({cross.x - 90.0, cross.y}, {cross.x + 90.0, cross.y}));
        ASSERT_TRUE(road(inner, {cross.x, cross.y + 90.0}));
    }
    look(cross, -0.38, 0.95, 260.0);
    frames(5);
    u.use(scene(), cross);
    EXPECT_EQ(counted_frames(u.frames), 0u) << u.name;
    picture(u.name);
}

const FirstUse USES[] = {
    {"road_draft", false,
     [](MainScene& s, dvec2 c) {
         s.tool.set_mode(RoadTool::ROAD);
         (void)s.tool.tap(c + dvec2(-40.0, 30.0));
         s.tool.move(c + dvec2(40.0, 40.0));
         (void)s.tool.tap(c + dvec2(40.0, 40.0));
     }},
    {"zone_lots", true, [](MainScene& s, dvec2) { s.tool.set_mode(RoadTool::ZONE); }},
    {"land_mode", false, [](MainScene& s, dvec2) { s.set_land_mode(true); }},
    {"land_value_view", true, [](MainScene& s, dvec2) { s.show_field(s.city.fields.index("land_value")); }},
    {"water_view", true, [](MainScene& s, dvec2) { s.show_field(s.water_view()); }},
    {"traffic_view", true, [](MainScene& s, dvec2) { s.set_traffic_view(true); }},
    {"junction_control", true,
     [](MainScene& s, dvec2 c) { (void)s.set_junction_control(node_at(s.city, c), CityJunctionControls::STOP); }},
    {"power_plant", true,
     [](MainScene& s, dvec2 c) {
         for (const char* m : {"hamlet", "village"}) (void)s.city.progression.mark_reached(m);
         s.tool.set_mode(RoadTool::PLACE);
         ASSERT_TRUE(s.tool.set_place_kind("power.coal"));
         (void)s.tool.tap(c + dvec2(45.0, 35.0));
         EXPECT_EQ(s.city.utilities.footprints().size(), 1u) << s.tool.place_why;
     }},
    // The designer opens once the traffic is worked out, on a worker.
    {"junction_designer", true,
     [](MainScene& s, dvec2 c) { (void)s.open_junction(node_at(s.city, c)); }, 240},
};

INSTANTIATE_TEST_SUITE_P(Uses, MainFirstUse, ::testing::ValuesIn(USES),
                         [](const ::testing::TestParamInfo<FirstUse>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace quarrow
