#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/srgb.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_palette.hpp"
#include "knotwork/traffic_polyline.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

// This program's sanitizer options are set in city_look_render_test.cpp.

namespace quarrow {
namespace {

using glm::dvec2;
using glm::vec3;
using knotwork::TrafficPalette;
using quarrow::testing::expect_levels;
using quarrow::testing::show;
using M = CityRoadMesh;
using Line = std::vector<dvec2>;

// A small town on the flat map: a grid of two-lane streets, a four-lane
// avenue below it, a one-way street, a curved road, a raised road that
// bridges the avenue on piers and a road that dips under it through a tunnel.
class CityRoadMeshRender : public ::testing::Test {
protected:
    static constexpr double AVENUE_Y = -60.0;
    static constexpr double BRIDGE_X = 200.0;
    static constexpr double TUNNEL_X = 60.0;

    void SetUp() override {
        CityLook::set_map_saturation(1.0);
        lay_out_town();
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(glm::ivec2(1280, 720));
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();

        auto scene = std::make_unique<engine::Node>("Town");
        for (auto& light : CityLook::lights()) lights_.push_back(scene->add_child(std::move(light)));
        env_ = CityLook::environment();
        scene->add<engine::WorldEnvironment>(env_);
        add(*scene, "Ground", M::ground(City::MAP_HALF, 50.0));
        add(*scene, "Roads", M::build(city_));
        camera_ = scene->add<engine::Camera>("Camera");
        camera_->fov = 40.0f;
        camera_->near = 1.0f;
        camera_->make_current();
        tree_.render_settings().msaa = 4;
        tree_.change_scene(std::move(scene));
        tree_.frame(0.0);
    }

    void TearDown() override { CityLook::set_map_saturation(1.0); }

    std::int64_t road(const Line& line, std::string_view type = "road2", int level = 0) {
        const City::EditResult r = city_.add_road(line, type, RoadLevel{level});
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok && !r.segments.empty() ? r.segments.front().value() : 0;
    }

    void lay_out_town() {
        for (const double y : {0.0, 100.0, 200.0}) road({{-300, y}, {0, y}});
        for (const double x : {-300.0, -200.0, -100.0, 0.0}) road({{x, 0}, {x, 200}});
        road({{-100, 0}, {-100, AVENUE_Y}});
        avenue_ = road({{320, AVENUE_Y}, {-320, AVENUE_Y}}, "road4");
        // The bridge: ramps up from ground roads at both ends.
        road({{BRIDGE_X, -280}, {BRIDGE_X, -200}});
        road({{BRIDGE_X, 120}, {BRIDGE_X, 180}});
        bridge_ = road({{BRIDGE_X, -200}, {BRIDGE_X, 120}}, "road2", 1);
        // The tunnel, the same way down and up again.
        road({{TUNNEL_X, -260}, {TUNNEL_X, -180}});
        road({{TUNNEL_X, 60}, {TUNNEL_X, 120}});
        tunnel_ = road({{TUNNEL_X, -180}, {TUNNEL_X, 60}}, "road2", -1);
        // A one-way street off the avenue's west end.
        one_way_ = road({{-320, -140}, {-160, -140}}, "oneway2");
        const City::EditResult curve = city_.add_curve({.a = {0, 200}, .c0 = {100, 280}, .c1 = {200, 260}, .b = {BRIDGE_X, 180}});
        EXPECT_TRUE(curve.ok) << curve.error;
        ASSERT_TRUE(city_.segment_separated(knotwork::SegmentId(bridge_)));
        ASSERT_TRUE(city_.segment_separated(knotwork::SegmentId(tunnel_)));
        ASSERT_FALSE(city_.segment_separated(knotwork::SegmentId(avenue_)));
    }

    void add(engine::Node& parent, const char* name, const M::Built& built) {
        auto mesh = engine::Mesh::create();
        ASSERT_TRUE(built.lit.commit_to(*mesh, CityLook::map_lit())) << name;
        ASSERT_TRUE(built.unlit.commit_to(*mesh, CityLook::map_unlit())) << name;
        auto* node = parent.add<engine::MeshInstance>(name);
        node->set_mesh(std::move(mesh));
    }

    engine::Image draw(vec3 eye, vec3 target, const std::string& name) {
        camera_->set_transform(engine::Transform3D::looking_at(eye, target));
        CityLook::fog(*env_, glm::length(eye - target));
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        checks_.keep(img, name + ".png");
        return img;
    }

    glm::u8vec4 at(const engine::Image& img, dvec2 p, double h) {
        const vec3 w = knotwork::TrafficMeshBuffer::to3(float(p.x), float(p.y), float(h));
        if (const auto c = quarrow::testing::pixel_at(img, *camera_, w)) return *c;
        ADD_FAILURE() << "point off screen: " << p.x << ", " << p.y << " at " << h;
        return {};
    }

    // The level of each channel of a lit surface of colour col facing along
    // normal, in shadow or not.
    vec3 lit(const knotwork::Color& col, vec3 normal = {0, 1, 0}, bool shadowed = false) const {
        return quarrow::testing::lit_levels(col, *env_, lights_, normal, shadowed);
    }

    static vec3 unlit(const knotwork::Color& col) { return vec3(col) * 255.0f; }

    // The bridge's height where it crosses the avenue.
    double deck_height() const {
        double top = 0.0;
        for (const glm::dvec3& p : city_.segment_points(knotwork::SegmentId(bridge_))) top = std::max(top, p.z);
        return top;
    }

    // Where a segment's lane lines lie: its line from the first point, and
    // the start trim (the plain one, or the junction's there).
    struct Lane {
        knotwork::TrafficPolyline pl;
        double trim;
        // A point s metres along the line and d to its left.
        dvec2 point(double s, double d) const {
            const glm::dvec4 pose = pl.pose_at(s);
            return dvec2(pose.x, pose.y) + dvec2(-pose.w, pose.z) * d;
        }
    };
    Lane lane(std::int64_t id) const {
        const Line& line = city_.segment_line(knotwork::SegmentId(id));
        double trim = M::END_TRIM;
        for (const knotwork::NodeId node : city_.nodes_near(line.front(), 0.5)) {
            if (city_.node_segments(node).size() >= 3) trim = city_.node_width(node) / 2 + M::JUNCTION_TRIM;
        }
        return {knotwork::TrafficPolyline(line), trim};
    }
    // The segment of the given road type along which p lies.
    std::int64_t segment_at(dvec2 p) const {
        for (const knotwork::SegmentId id : city_.segments_near(p, 1.0)) {
            const Line& line = city_.segment_line(id);
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const dvec2 d = line[i + 1] - line[i];
                const double t = std::clamp(glm::dot(p - line[i], d) / glm::dot(d, d), 0.0, 1.0);
                if (glm::distance(line[i] + d * t, p) < 0.5) return id.value();
            }
        }
        ADD_FAILURE() << "no segment at " << p.x << ", " << p.y;
        return 0;
    }

    City city_;
    std::int64_t avenue_ = 0, bridge_ = 0, tunnel_ = 0, one_way_ = 0;
    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    engine::SceneTree tree_;
    std::vector<engine::DirectionalLight*> lights_;
    std::shared_ptr<engine::Environment> env_;
    engine::Camera* camera_ = nullptr;
    quarrow::testing::FrameChecks checks_;
};

// Unlit markings read exactly; lit surfaces within the light's rounding and
// the blend of the multisampled edges nearby.
constexpr float EXACT = 1.5f;
constexpr float LIT = 3.0f;

TEST_F(CityRoadMeshRender, TheWholeTownFromAbove) {
    const engine::Image img = draw({330, 150, 330}, {-20, 0, -10}, "city_roads");
    // Asphalt on the grid, the avenue, the bridge's deck and the curve;
    // grass between the streets.
    expect_levels(at(img, {-150, 100 + 1.75}, M::H_ROAD), lit(TrafficPalette::ASPHALT), 6.0f, "grid street");
    expect_levels(at(img, {100, AVENUE_Y + 5.25}, M::H_ROAD), lit(TrafficPalette::ASPHALT), 6.0f, "avenue");
    const double deck = deck_height();
    expect_levels(at(img, {BRIDGE_X - 1.75, -60 + 30}, deck + M::H_ROAD), lit(TrafficPalette::ASPHALT), 6.0f,
                "bridge deck");
    const auto grass = at(img, {-150, 50}, 0.0);
    expect_levels(grass, lit(TrafficPalette::GROUND), 6.0f, "ground");
}

TEST_F(CityRoadMeshRender, AStreetShowsPavementAsphaltAndADashedCentreLine) {
    const std::int64_t street = segment_at({-150, 100});
    const Lane l = lane(street);
    ASSERT_GT(l.trim, M::END_TRIM);  // it starts at a junction
    const dvec2 mid = l.point(l.pl.length() / 2, 0);
    const engine::Image img = draw({float(mid.x) + 14, 26, float(-mid.y) + 24}, {float(mid.x), 0, float(-mid.y)},
                                   "city_roads_street");
    const int middle = int((l.pl.length() / 2 - l.trim) / (M::DASH + M::GAP));
    for (int k = middle - 1; k <= middle + 1; ++k) {
        SCOPED_TRACE(::testing::Message() << "dash " << k);
        const double s = l.trim + k * (M::DASH + M::GAP);
        expect_levels(at(img, l.point(s + M::DASH / 2, 0), M::H_MARK), unlit(TrafficPalette::MARK), EXACT, "dash");
        expect_levels(at(img, l.point(s + M::DASH + M::GAP / 2, 0), M::H_ROAD), lit(TrafficPalette::ASPHALT), LIT,
                    "gap");
        for (const double side : {1.0, -1.0}) {
            expect_levels(at(img, l.point(s, side * 1.75), M::H_ROAD), lit(TrafficPalette::ASPHALT), LIT, "lane");
            expect_levels(at(img, l.point(s, side * 4.5), M::H_PAVE), lit(TrafficPalette::PAVE), LIT, "pavement");
            expect_levels(at(img, l.point(s, side * 7.0), 0.0), lit(TrafficPalette::GROUND), LIT, "verge");
        }
    }
}

TEST_F(CityRoadMeshRender, TheAvenueHasASolidCentreBetweenDashedLaneLines) {
    const std::int64_t avenue = segment_at({100, AVENUE_Y});
    const Lane l = lane(avenue);
    // Between the tunnel and the bridge, clear of both.
    const double s0 = std::abs(l.pl.points().front().x - 130.0);
    const dvec2 mid = l.point(s0, 0);
    const engine::Image img = draw({float(mid.x) + 10, 34, float(-mid.y) + 30}, {float(mid.x), 0, float(-mid.y)},
                                   "city_roads_avenue");
    for (double s = s0 - 12.0; s <= s0 + 12.0; s += 2.0)
        expect_levels(at(img, l.point(s, 0), M::H_MARK), unlit(TrafficPalette::MARK), EXACT, "solid centre line");
    // The dashes of the lane lines 3.5 m either side, from the start trim.
    const double first = l.trim + std::floor((s0 - l.trim) / (M::DASH + M::GAP)) * (M::DASH + M::GAP);
    for (const double d : {3.5, -3.5}) {
        SCOPED_TRACE(::testing::Message() << "line at " << d);
        expect_levels(at(img, l.point(first + M::DASH / 2, d), M::H_MARK), unlit(TrafficPalette::MARK), EXACT, "dash");
        expect_levels(at(img, l.point(first + M::DASH + M::GAP / 2, d), M::H_ROAD), lit(TrafficPalette::ASPHALT), LIT,
                    "gap");
        for (const double lane_d : {1.75, 5.25})
            expect_levels(at(img, l.point(first, std::copysign(lane_d, d)), M::H_ROAD), lit(TrafficPalette::ASPHALT),
                        LIT, "lane");
    }
}

TEST_F(CityRoadMeshRender, AOneWayStreetHasArrowsInBothLanes) {
    const Lane l = lane(one_way_);
    const dvec2 mid = l.point(l.trim + M::ARROW_FIRST + M::ARROW_EVERY / 2, 0);
    const engine::Image img = draw({float(mid.x), 30, float(-mid.y) + 30}, {float(mid.x), 0, float(-mid.y)},
                                   "city_roads_one_way");
    for (int k = 0; k < 2; ++k) {
        const double s = l.trim + M::ARROW_FIRST + k * M::ARROW_EVERY;
        SCOPED_TRACE(::testing::Message() << "arrow at " << s);
        for (const double d : {1.75, -1.75}) {
            expect_levels(at(img, l.point(s, d), M::H_MARK), unlit(TrafficPalette::MARK), EXACT, "arrow");
            // Beside its middle, and past its tip, the lane shows.
            expect_levels(at(img, l.point(s, d + 0.9), M::H_ROAD), lit(TrafficPalette::ASPHALT), LIT, "beside");
            expect_levels(at(img, l.point(s + M::ARROW_LEN, d), M::H_ROAD), lit(TrafficPalette::ASPHALT), LIT, "ahead");
        }
    }
}

TEST_F(CityRoadMeshRender, TheBridgeCarriesItsRoadOnPiersOverTheAvenue) {
    const double deck = deck_height();
    ASSERT_GT(deck, M::PIER_MIN);
    const Lane l = lane(bridge_);
    // A pier where the bridge stands at full height, seen from the sunny
    // side, where the deck above keeps the sun off it.
    const double pier_s = M::PIER_FIRST + 3 * M::PIER_EVERY;
    const dvec2 pier = l.point(pier_s, 0);
    const engine::Image img = draw({float(BRIDGE_X) - 40, 14, float(-pier.y) - 22},
                                   {float(BRIDGE_X), float(deck) * 0.5f, float(-pier.y) + 8}, "city_roads_bridge");
    const vec3 west{-1, 0, 0};
    const double shaft = (M::PIER_ACROSS * (city_.segment_width(knotwork::SegmentId(bridge_)) + 2 * M::PAVE)) / 2;
    expect_levels(at(img, pier + dvec2(-shaft, 0), deck * 0.4), lit(TrafficPalette::TRUNK, west, true), LIT, "pier");
    // The deck's side below the pavement, and the parapet above it.
    const double edge = (city_.segment_width(knotwork::SegmentId(bridge_)) + 2 * M::PAVE) / 2;
    expect_levels(at(img, l.point(pier_s + 6, 0) + dvec2(-edge, 0), deck - 0.5), lit(TrafficPalette::ISLAND, west), LIT,
                "deck side");
    expect_levels(at(img, l.point(pier_s + 6, 0) + dvec2(-edge, 0), deck + M::H_PAVE + 0.5),
                lit(TrafficPalette::BUILDING, west), LIT, "parapet");
    // Between two piers the ground shows under the deck.
    const dvec2 between = l.point(pier_s + M::PIER_EVERY / 2, 0);
    const auto under = at(img, between + dvec2(-shaft, 0), 1.0);
    EXPECT_GT(int(under.g), int(under.r) + 10) << "no grass under the bridge: " << show(under);
}

TEST_F(CityRoadMeshRender, TheTunnelHasAPortalWithADarkMouthAtEachEnd) {
    const Lane l = lane(tunnel_);
    // Where the road passes -0.3 m: 3 m into the 10 % ramp.
    const dvec2 portal = l.point(3.0 + M::PORTAL_POST, 0);
    const dvec2 out = l.point(0, 0);
    const dvec2 dir = glm::normalize(portal - out);
    const dvec2 eye = out - dir * 26.0 + dvec2(6, 0);
    const engine::Image img = draw({float(eye.x), 9, float(-eye.y)}, {float(portal.x), 2.5f, float(-portal.y)},
                                   "city_roads_tunnel");
    // Dark inside the mouth, portal concrete above it, asphalt before it.
    const auto mouth = at(img, portal, 2.5);
    EXPECT_LT(int(mouth.r) + mouth.g + mouth.b, 3 * 50) << "mouth " << show(mouth);
    const dvec2 face = l.point(3.0, 0);
    expect_levels(at(img, face, M::PORTAL_AT + (M::PORTAL_OPEN + M::PORTAL_H) / 2), lit(TrafficPalette::LOT, {float(-dir.x), 0, float(dir.y)}),
                LIT, "lintel");
    expect_levels(at(img, l.point(-0.0 + 0.5, 1.75), M::H_ROAD), lit(TrafficPalette::ASPHALT), 8.0f, "ramp");
    // The other end has its own portal.
    std::size_t dark = 0;
    const M::Built built = M::build(city_);
    for (std::size_t i = 0; i < built.lit.vertices.size(); i += 3)
        dark += built.lit.colors[i] == TrafficPalette::LAMP_BACK;
    EXPECT_EQ(dark, 4u);
}

}  // namespace
}  // namespace quarrow
