#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/facility_layer.hpp"
#include "app/city/city_plots.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "tests/app/city/view/render/map_pixels.hpp"
#include "tests/app/city/view/render/map_render.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

// This program's sanitizer options are set in city_look_render_test.cpp.

namespace quarrow {
namespace {

using glm::dvec2;
using glm::vec3;
using quarrow::testing::show;
using M = CityRoadMesh;
using Line = std::vector<dvec2>;

using quarrow::testing::looks_like_asphalt;
using quarrow::testing::looks_like_dark;
using quarrow::testing::looks_like_marking;
using quarrow::testing::looks_like_water;

// A facility's colour in the slope test: a strong pink that neither grass,
// earth, rock, water nor sky shows.
constexpr std::uint32_t PINK = 0xd0287c;
bool looks_pink(glm::u8vec4 c) { return c.r > c.g + 70 && c.b > c.g + 30; }
bool looks_leafy(glm::u8vec4 c) { return c.g > c.r + 8 && c.g > c.b + 8; }
constexpr dvec2 SLOPE_BOX{24.0, 16.0};  // frontage, depth
constexpr double SLOPE_HEIGHT = 12.0;
constexpr double SLOPE_AWAY = 70.0;  // the camera's distance from the box's front face, m

// The first dry spot of the map, scanning 40 m apart, where the
// corners of the box facing downhill differ by 4 to 12 m and the ground
// falls away in front of it, so that a level camera sees its front face.
std::optional<FacilityStore::Footprint> on_a_slope(const CityTerrain& t) {
    for (double y = -4800.0; y <= 4800.0; y += 40.0) {
        for (double x = -4800.0; x <= 4800.0; x += 40.0) {
            const dvec2 c(x, y);
            const double e = 4.0;
            const dvec2 down = -glm::normalize(dvec2(t.height_at(x + e, y) - t.height_at(x - e, y),
                                                     t.height_at(x, y + e) - t.height_at(x, y - e)) +
                                               dvec2(1e-12));
            const auto corners = CityPlots::corners(c, down, SLOPE_BOX);
            double lo = 1e9, hi = -1e9;
            bool dry = true;
            for (const dvec2 k : corners) {
                lo = std::min(lo, t.height_at(k));
                hi = std::max(hi, t.height_at(k));
                dry = dry && !t.is_water(k.x, k.y);
            }
            if (!dry || hi - lo < 4.0 || hi - lo > 12.0) continue;
            // The sight line from the camera stays above the ground.
            bool clear = true;
            for (double s = SLOPE_BOX.y / 2.0 + 1.0; s <= SLOPE_BOX.y / 2.0 + SLOPE_AWAY; s += 2.0) {
                const dvec2 p = c + down * s;
                clear = clear && t.height_at(p) < lo + 0.5 && !t.is_water(p.x, p.y);
            }
            if (!clear) continue;
            return FacilityStore::Footprint{
                .centre = c, .front = down, .size = SLOPE_BOX, .height = SLOPE_HEIGHT, .color = PINK};
        }
    }
    return std::nullopt;
}


// A generated hilly map (seed 1) drawn through the city view: a street grid
// on the flat middle of the owned land, a curved road off it, a raised road
// that bridges the river in the north-west and a road that passes under the
// hill in the south-west through a tunnel.
class CityViewRender : public quarrow::testing::MapRender {
protected:
    static constexpr glm::ivec2 SIZE{960, 600};
    // Across the river, which runs south-west to north-east: along x + y = -300.
    static constexpr dvec2 BRIDGE_A{-600.0, 300.0};
    static constexpr dvec2 BRIDGE_B{-925.0, 625.0};
    // Under the hill, north to south along x = -760.
    static constexpr dvec2 TUNNEL_A{-760.0, 20.0};
    static constexpr dvec2 TUNNEL_B{-760.0, -520.0};

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        BuildingModels::set_quality(BuildingModels::MEDIUM);
        city_.set_terrain(CityTerrain::generate(1));
        lay_out();
        engine::Node* scene = open(SIZE);
        ASSERT_NE(scene, nullptr);
        camera_->near = 1.0f;
        view_ = scene->add<CityView>();
        start();
        view_->bind(city_, tool_);
        tree_.frame(0.0);
    }
    void TearDown() override { CityLook::set_map_saturation(1.0); }

    std::int64_t road(const Line& line, std::string_view type = "road2", int level = 0) {
        const City::EditResult r = city_.add_road(line, type, RoadLevel{level});
        EXPECT_TRUE(r.ok) << r.error << " from " << line.front().x << ", " << line.front().y;
        return r.ok && !r.segments.empty() ? r.segments.front().value() : 0;
    }

    void lay_out() {
        for (const double y : {0.0, 100.0, 200.0}) road({{0, y}, {300, y}});
        for (const double x : {0.0, 100.0, 200.0, 300.0}) road({{x, 0}, {x, 200}});
        avenue_ = road({{-300, -100}, {300, -100}}, "road4");
        road({{0, 0}, {0, -100}});
        const City::EditResult curve =
            city_.add_curve({.a = {300, 200}, .c0 = {420, 260}, .c1 = {500, 120}, .b = {460, 0}});
        EXPECT_TRUE(curve.ok) << curve.error;
        if (curve.ok) curve_ = knotwork::id_values(curve.segments);
        road({{-300, -100}, BRIDGE_A});
        bridge_ = road({BRIDGE_A, BRIDGE_B}, "road2", 1);
        road({TUNNEL_A + dvec2(40, 30), TUNNEL_A});
        tunnel_ = road({TUNNEL_A, TUNNEL_B}, "road2", -1);
        road({TUNNEL_B, TUNNEL_B + dvec2(40, -30)});
    }

    vec3 ground(dvec2 p, double lift = 0.0) const {
        return {float(p.x), float(city_.terrain.surface_at(p.x, p.y) + lift), float(-p.y)};
    }
    // A point of a ground road at the height its carriageway is drawn.
    vec3 on_road(dvec2 p, double layer = M::H_ROAD) const {
        return ground(p, layer + CityTerrainMesh::DRAPE_LIFT);
    }
    // Counts what the pixels of the world points show: in the frame, and
    // of the kind asked.
    template <class Kind>
    std::pair<int, int> count(const engine::Image& img, const std::vector<vec3>& points, Kind kind,
                              const char* what, bool report = true) const {
        int seen = 0, hits = 0;
        for (const vec3& w : points) {
            const auto c = at(img, w);
            if (!c) continue;
            ++seen;
            if (kind(*c)) {
                ++hits;
            } else if (report) {
                std::printf("%s: not at %.1f, %.1f, %.1f: %s\n", what, w.x, w.y, w.z, show(*c).c_str());
            }
        }
        return {seen, hits};
    }
    // The middle of the river, which runs along (1, 1) at that signed distance.
    dvec2 river_at(double along) const {
        const CityTerrain::WaterPlan plan = CityTerrain::water_plan(1);
        const dvec2 dir = CityTerrain::DIRS[static_cast<std::size_t>(plan.river_dir)];
        return dvec2(-dir.y, dir.x) * plan.river_offset + dir * along;
    }

    City city_;
    CityHistory history_{city_};
    RoadTool tool_{city_, history_};
    std::int64_t avenue_ = 0, bridge_ = 0, tunnel_ = 0;
    std::vector<std::int64_t> curve_;
    CityView* view_ = nullptr;
};

TEST_F(CityViewRender, TheOverviewShowsTheRiverTheStreetsAndTheirRoads) {
    ASSERT_TRUE(city_.segment_separated(knotwork::SegmentId(bridge_)));
    ASSERT_TRUE(city_.segment_separated(knotwork::SegmentId(tunnel_)));
    look({200, 900, 1400}, {-300, 0, -200});
    const engine::Image img = draw("city_view_overview");
    // The river's middle line, away from the bridge, is water.
    std::vector<vec3> river;
    for (double s = -900.0; s <= 300.0; s += 50.0) {
        const dvec2 p = river_at(s);
        if (city_.terrain.is_water(p.x, p.y) && std::abs(s + 220.0) > 60.0) river.push_back(ground(p));
    }
    const auto [seen, water] = count(img, river, looks_like_water, "river");
    EXPECT_GE(seen, 10);
    EXPECT_EQ(water, seen);
}

TEST_F(CityViewRender, AStreetShowsAsphaltWithADashedCentreLine) {
    // The grid's middle street, from the south.
    look(ground({150, 68}, 26.0), ground({150, 100}));
    const engine::Image img = draw("city_view_street");
    std::vector<vec3> centre, lanes;
    for (double x = 130.0; x <= 170.0; x += 0.5) centre.push_back(on_road({x, 100.0}, M::H_MARK));
    for (double x = 130.0; x <= 170.0; x += 2.0)
        for (const double d : {1.75, -1.75}) lanes.push_back(on_road({x, 100.0 + d}));
    const auto [seen, marks] = count(img, centre, looks_like_marking, "centre line", false);
    EXPECT_EQ(seen, int(centre.size()));
    // Dashes as long as their gaps.
    EXPECT_GT(marks, seen / 3);
    EXPECT_LT(marks, seen * 2 / 3);
    const auto [lane_seen, asphalt] = count(img, lanes, looks_like_asphalt, "lane");
    EXPECT_EQ(lane_seen, int(lanes.size()));
    EXPECT_EQ(asphalt, lane_seen);
}

TEST_F(CityViewRender, TheCurvedRoadIsAsphaltAllAlong) {
    ASSERT_FALSE(curve_.empty());
    look(ground({380, 40}, 120.0), ground({420, 150}));
    const engine::Image img = draw("city_view_curve");
    std::vector<vec3> lanes;
    for (const std::int64_t seg : curve_) {
        const Line& line = city_.segment_line(knotwork::SegmentId(seg));
        for (std::size_t i = 1; i + 1 < line.size(); ++i) {
            const dvec2 dir = glm::normalize(line[i + 1] - line[i - 1]);
            for (const double d : {1.75, -1.75}) lanes.push_back(on_road(line[i] + dvec2(-dir.y, dir.x) * d));
        }
    }
    const auto [seen, asphalt] = count(img, lanes, looks_like_asphalt, "curve");
    EXPECT_GE(seen, 8);
    EXPECT_EQ(asphalt, seen);
}

TEST_F(CityViewRender, TheRaisedRoadBridgesTheRiver) {
    // Over the river's middle, seen from upstream on the southern bank.
    const dvec2 mid = river_at(-220.0);
    const dvec2 along = glm::normalize(BRIDGE_B - BRIDGE_A);
    const dvec2 across(along.y, -along.x);
    look(ground(mid - across * 110.0 - along * 40.0, 110.0), ground(mid, 5.0));
    const engine::Image img = draw("city_view_bridge");
    // The deck: asphalt at its height where it crosses the water.
    std::vector<vec3> deck, water;
    for (const glm::dvec3& p : M::densify3(city_.segment_points(knotwork::SegmentId(bridge_)), 4.0)) {
        const dvec2 q(p.x, p.y);
        if (!city_.terrain.is_water(q.x, q.y)) continue;
        EXPECT_GT(p.z, city_.terrain.surface_at(q.x, q.y) + M::PIER_MIN) << "the deck stands clear of the water";
        for (const double d : {1.75, -1.75}) {
            const dvec2 lane = q + across * d;
            deck.push_back({float(lane.x), float(p.z + M::H_ROAD + CityTerrainMesh::DRAPE_LIFT), float(-lane.y)});
        }
    }
    // Upstream of the deck the river shows.
    for (double s = 20.0; s <= 60.0; s += 10.0)
        for (double t = -30.0; t <= 30.0; t += 15.0) {
            const dvec2 p = mid - across * s + along * t;
            if (city_.terrain.is_water(p.x, p.y) && city_.terrain.height_at(p) < -1.0) water.push_back(ground(p));
        }
    const auto [deck_seen, asphalt] = count(img, deck, looks_like_asphalt, "deck");
    EXPECT_GE(deck_seen, 20);
    EXPECT_EQ(asphalt, deck_seen);
    const auto [water_seen, wet] = count(img, water, looks_like_water, "river");
    EXPECT_GE(water_seen, 5);
    EXPECT_EQ(wet, water_seen);
}

TEST_F(CityViewRender, TheTunnelOpensWithADarkMouthIntoTheHill) {
    // From the north, down the ramp toward the northern portal.
    look(ground(TUNNEL_A + dvec2(8.0, 40.0), 12.0), ground(TUNNEL_A + dvec2(0.0, -20.0), 2.0));
    const engine::Image img = draw("city_view_tunnel");
    std::vector<vec3> mouth;
    for (const glm::dvec3& p : M::densify3(city_.segment_points(knotwork::SegmentId(tunnel_)), 0.5)) {
        if (glm::distance(dvec2(p.x, p.y), TUNNEL_A) > 40.0) break;
        mouth.push_back({float(p.x), float(p.z + 2.5), float(-p.y)});
    }
    const auto [seen, dark] = count(img, mouth, looks_like_dark, "inside the tunnel (else the hill or the ramp)");
    EXPECT_GE(seen, 10);
    EXPECT_GE(dark, 3);
    // Before the portal, the ramp is asphalt.
    const auto ramp = at(img, on_road(TUNNEL_A + dvec2(1.75, 0.0)));
    ASSERT_TRUE(ramp);
    EXPECT_TRUE(looks_like_asphalt(*ramp)) << show(*ramp);
}

TEST_F(CityViewRender, ARoadBeingDrawnShowsItsGhostAndHandles) {
    tool_.set_mode(quarrow::RoadTool::ROAD);
    (void)tool_.tap({100.0, 300.0});
    tool_.move(dvec2{240.0, 300.0});
    ASSERT_GE(tool_.preview_line().size(), 2u);
    look(ground({170, 150}, 150.0), ground({170, 300}));
    const engine::Image img = draw("city_view_ghost");
    // The ghost lies over the grass, lighter than it, along its whole length.
    std::vector<vec3> ghost;
    for (double x = 120.0; x <= 220.0; x += 10.0) ghost.push_back(on_road({x, 300.0}, M::H_PREVIEW));
    const auto grass = at(img, ground({170, 330}));
    ASSERT_TRUE(grass);
    const auto [seen, light] = count(
        img, ghost, [&](glm::u8vec4 c) { return int(c.r) + c.g + c.b > int(grass->r) + grass->g + grass->b + 60; },
        "ghost");
    EXPECT_EQ(seen, int(ghost.size()));
    EXPECT_EQ(light, seen);
    EXPECT_GT(view_->drawn_handle_radius(), CityView::HANDLE_MIN);
}

// The box stands on the lowest of its corners and reaches its height above
// it: its front face shows from just above the ground at the low corner up to
// its top, and nothing of it shows beside its sides or above its lid. The
// park tree beside it shows its leaves.
TEST_F(CityViewRender, AFacilityOnAHillStandsOnItsLowestCornerToItsHeight) {
    const auto world = [](dvec2 p, double h) { return vec3(float(p.x), float(h), float(-p.y)); };
    std::optional<FacilityStore::Footprint> found = on_a_slope(city_.terrain);
    ASSERT_TRUE(found.has_value()) << "no slope for the box";
    FacilityStore::Footprint f = *found;
    const dvec2 axis = CityPlots::axis(f.front);
    const dvec2 tree_at = f.centre + f.front * (SLOPE_BOX.y / 2.0 + 8.0) + axis * (SLOPE_BOX.x / 2.0 + 6.0);
    f.trees = {tree_at};
    const std::vector<FacilityStore::Footprint> footprints{f};
    auto* layer = tree_.current_scene()->add<FacilityLayer>();
    FacilityLayer::fill(*layer, *layer->trees(), city_, footprints);

    const CityTerrain& t = city_.terrain;
    double base = 1e9, top_corner = -1e9;
    for (const dvec2 k : CityPlots::corners(f.centre, f.front, f.size)) {
        base = std::min(base, t.height_at(k));
        top_corner = std::max(top_corner, t.height_at(k));
    }
    ASSERT_GT(top_corner - base, 4.0);
    EXPECT_DOUBLE_EQ(FacilityLayer::base_of(city_, f), base);

    const dvec2 face = f.centre + f.front * (SLOPE_BOX.y / 2.0);
    const double eye_h = base + SLOPE_HEIGHT / 2.0;
    const dvec2 eye = face + f.front * SLOPE_AWAY;
    look(world(eye, eye_h), world(face, eye_h));
    const engine::Image img = draw("facility_layer_slope");

    const auto expect = [&](dvec2 p, double h, bool pink, const char* what) {
        const auto c = at(img, world(p, h));
        ASSERT_TRUE(c.has_value()) << what;
        EXPECT_EQ(looks_pink(*c), pink) << what << " at " << p.x << ", " << p.y << ", " << h << ": " << show(*c);
    };
    // Across the face, from just above its ground to just under the lid.
    for (const double s : {-0.4, -0.2, 0.0, 0.2, 0.4}) {
        const dvec2 p = face + axis * (s * SLOPE_BOX.x) + f.front * 0.05;
        const double ground = t.height_at(p);
        expect(p, std::max(base, ground) + 0.6, true, "the face above the ground");
        expect(p, base + SLOPE_HEIGHT - 0.6, true, "the face under the lid");
        expect(p, base + SLOPE_HEIGHT + 1.5, false, "above the lid");
    }
    // Beside the sides, at half height.
    for (const double side : {-1.0, 1.0}) {
        for (const auto& [d, pink, what] : {std::tuple{SLOPE_BOX.x / 2.0 - 1.0, true, "inside a side"},
                                            std::tuple{SLOPE_BOX.x / 2.0 + 1.5, false, "beside a side"}}) {
            const dvec2 p = face + axis * (side * d);
            expect(p, std::max(eye_h, t.height_at(p) + 1.0), pink, what);
        }
    }
    // The tree's crown, 2.5 to 4 m above its ground at scale 0.8 to 1.2.
    const auto leaves = at(img, world(tree_at + f.front * 1.0, t.height_at(tree_at) + 3.2));
    ASSERT_TRUE(leaves.has_value());
    EXPECT_TRUE(looks_leafy(*leaves)) << show(*leaves);

    // From the side and above: the uphill ground rises over the box's foot
    // and its lid lies level at the height above the low corner.
    const dvec2 side = f.centre + axis * 60.0 + f.front * 20.0;
    look(world(side, base + 35.0), world(f.centre, base + 4.0));
    const engine::Image above = draw("facility_layer_slope_side");
    const auto lid = at(above, world(f.centre, base + SLOPE_HEIGHT * 1.04));
    ASSERT_TRUE(lid.has_value());
    EXPECT_TRUE(looks_pink(*lid)) << show(*lid);
}

}  // namespace
}  // namespace quarrow
