#include "app/city/view/junction_markers.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "engine/scene/scene_tree.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {
namespace {

using glm::dvec2;
using Controls = CityJunctionControls;
using Markers = JunctionMarkers;

// Roads from the origin out to the four points of the compass, each of its
// own type ("" the default street); the roads' far ends are the arms.
struct Cross {
    City city;
    knotwork::NodeId centre;

    explicit Cross(const std::vector<std::string>& types, const std::vector<dvec2>& ends = {{60, 0}, {-60, 0}, {0, 60}, {0, -60}}) {
        city.money = 1'000'000;
        for (std::size_t i = 0; i < types.size(); ++i) {
            const City::EditResult r = city.add_road(std::vector<dvec2>{{0.0, 0.0}, ends[i]}, types[i]);
            EXPECT_TRUE(r.ok) << types[i] << ": " << r.error;
        }
        const auto near = city.nodes_near({0.0, 0.0}, 1.0);
        if (!near.empty()) centre = near.front();
    }
    Markers::Counts draw(knotwork::TrafficMeshBuffer* into = nullptr) const {
        knotwork::TrafficMeshBuffer b;
        Markers::Counts c;
        Markers::draw_node(into ? *into : b, city, centre, c);
        return c;
    }
    void set(Controls::Kind k) { EXPECT_TRUE(city.set_junction_control(centre, k).ok); }
};

bool same(const Markers::Counts& a, const Markers::Counts& b) {
    return a.signals == b.signals && a.give_way == b.give_way && a.stop == b.stop && a.roundabout == b.roundabout;
}

// What stands at a junction by its control and its roads: nothing where no
// control is in force, a post for each entering arm of a signalled
// junction, a sign for each minor arm of a priority junction, an island at
// a roundabout.
TEST(JunctionMarkersDraw, FurnitureFollowsTheControlAndTheArms) {
    struct Case {
        const char* what;
        std::vector<std::string> types;
        std::vector<dvec2> ends;
        Controls::Kind kind;  // AUTO: as the city chooses
        Markers::Counts want;
    };
    const std::vector<dvec2> cross{{60, 0}, {-60, 0}, {0, 60}, {0, -60}};
    const std::vector<dvec2> tee{{60, 0}, {-60, 0}, {0, 60}};
    const std::vector<Case> cases{
        {"three highways", {"highway", "highway", "highway"}, tee, Controls::AUTO, {}},
        {"two streets", {"", ""}, {{60, 0}, {-60, 0}}, Controls::AUTO, {}},
        {"a street tee gives way", {"", "", ""}, tee, Controls::AUTO, {.give_way = 1}},
        // The one-way arm leads away from the junction: no one enters from it.
        {"signals, one exit-only arm", {"", "", "", "oneway2"}, cross, Controls::SIGNALS, {.signals = 3}},
        {"give way on 4/4/2/2 lanes", {"road4", "road4", "", ""}, cross, Controls::GIVE_WAY, {.give_way = 2}},
        {"stop on four streets", {"", "", "", ""}, cross, Controls::STOP, {.stop = 2}},
        {"roundabout", {"", "", "", ""}, cross, Controls::ROUNDABOUT, {.roundabout = 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Cross c(k.types, k.ends);
        ASSERT_TRUE(c.centre);
        if (k.kind != Controls::AUTO) c.set(k.kind);
        const Markers::Counts got = c.draw();
        EXPECT_TRUE(same(got, k.want)) << got.signals << " " << got.give_way << " " << got.stop << " " << got.roundabout;
    }
}

// The minor arms of a priority junction: the rule's major road when it has
// one, else all but the two arms with the most lanes, the earlier arm first
// among equals; the signs stand beside those arms, 2.5 m past the
// junction's edge and 0.8 m past the arm's kerb.
TEST(JunctionMarkersDraw, SignsStandOnTheMinorArms) {
    Cross wide({"road4", "road4", "", ""});
    ASSERT_TRUE(wide.centre);
    const auto arms = wide.city.network.get_control_arms(wide.centre);
    ASSERT_EQ(arms.size(), 4u);
    const std::vector<bool> minor = Markers::minor_arms(wide.city, wide.centre);
    for (std::size_t i = 0; i < arms.size(); ++i) {
        EXPECT_EQ(minor[i], arms[i].in + arms[i].out == 2) << i;
    }

    Cross equal({"", "", "", ""});
    EXPECT_EQ(Markers::minor_arms(equal.city, equal.centre), (std::vector<bool>{false, false, true, true}));

    // Where the signs stand: the plates' centres.
    wide.set(Controls::GIVE_WAY);
    knotwork::TrafficMeshBuffer b;
    (void)wide.draw(&b);
    const double half = wide.city.node_width(wide.centre) / 2.0;
    EXPECT_DOUBLE_EQ(half, 7.0);
    for (std::size_t i = 0; i < arms.size(); ++i) {
        if (!minor[i]) continue;
        const dvec2 d = arms[i].direction, side(d.y, -d.x);
        const dvec2 p = d * (half + 2.5) + side * (wide.city.segment_width(arms[i].segment) / 2.0 + 0.8);
        // A post's top (2.0 m) at p: some vertex of the buffer within 0.1 m of it.
        const bool found = std::any_of(b.vertices.begin(), b.vertices.end(), [&](const glm::vec3& v) {
            return std::abs(v.y - 2.0f) < 1e-4f && glm::distance(dvec2(v.x, -v.z), p) < 0.1;
        });
        EXPECT_TRUE(found) << "arm " << i;
    }
}

// A roundabout at a node whose widest road is 7 m wide: the island's radius
// is its least, 2.5 m, the kerb ring's 3.1 m; on a wide junction the island
// grows with it. Both stand on the carriageway (0.2 m up on a flat map),
// the kerb 0.06 m above it, the island 0.35 m high.
TEST(JunctionMarkersDraw, RoundaboutIslandAndKerb) {
    struct Case {
        std::string type;
        double island, kerb;
    };
    for (const Case& k : {Case{"", 2.5, 3.1}, Case{"road6", 21.0 / 2.0 * 0.45, 21.0 / 2.0 * 0.45 + 0.6}}) {
        Cross c({k.type, k.type, k.type, k.type});
        c.set(Controls::ROUNDABOUT);
        knotwork::TrafficMeshBuffer b;
        ASSERT_EQ(c.draw(&b).roundabout, 1);
        double kerb = 0.0, island = 0.0;
        for (const glm::vec3& v : b.vertices) {
            const double r = glm::length(glm::dvec2(v.x, v.z));
            if (std::abs(v.y - 0.26f) < 1e-4f) kerb = std::max(kerb, r);
            if (std::abs(v.y - 0.55f) < 1e-4f) island = std::max(island, r);
        }
        EXPECT_NEAR(kerb, k.kerb, 1e-4) << k.type;
        EXPECT_NEAR(island, k.island, 1e-4) << k.type;
    }
}

// Bound to a city the markers follow its controls and roads, once a frame
// however many changes came.
TEST(JunctionMarkersBind, RebuildsOnceAFrameOnControlAndRoadChanges) {
    Cross c({"", "", "", ""});
    engine::SceneTree tree;
    auto scene = std::make_unique<engine::Node>("S");
    Markers* markers = scene->add<Markers>();
    tree.change_scene(std::move(scene));
    EXPECT_EQ(markers->name(), "JunctionMarkers");
    markers->bind(c.city);
    EXPECT_EQ(markers->rebuilds(), 1);
    EXPECT_EQ(markers->counts().give_way, 2);  // the city's own choice at four streets

    c.set(Controls::SIGNALS);
    c.set(Controls::STOP);
    EXPECT_EQ(markers->rebuilds(), 1);  // not before the frame's end
    tree.frame(0.016);
    EXPECT_EQ(markers->rebuilds(), 2);
    EXPECT_EQ(markers->counts().stop, 2);
    EXPECT_GT(markers->mesh()->triangle_count(), 0u);

    // A road at a second crossing: the rebuild draws both.
    ASSERT_TRUE(c.city.add_road(std::vector<dvec2>{{30.0, -40.0}, {30.0, 40.0}}).ok);
    tree.frame(0.016);
    EXPECT_EQ(markers->rebuilds(), 3);
    EXPECT_EQ(markers->counts().stop + markers->counts().give_way, 4);
    tree.frame(0.016);
    EXPECT_EQ(markers->rebuilds(), 3);
}

}  // namespace
}  // namespace quarrow
