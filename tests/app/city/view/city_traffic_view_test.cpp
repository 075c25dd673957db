#include "app/city/view/city_traffic_view.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/city/view/city_vehicle_layer.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {
namespace {

using glm::dvec2;
using View = CityTrafficView;
using Buffer = knotwork::TrafficMeshBuffer;
using VehicleState = knotwork::CityTraffic::VehicleState;

// A flat map with a street along x from -100 to 100 m.
struct Street {
    City city;
    knotwork::SegmentId id;
    Street() {
        const City::EditResult r = city.add_road(std::vector<dvec2>{{-100.0, 0.0}, {100.0, 0.0}});
        EXPECT_TRUE(r.ok) << r.error;
        if (!r.segments.empty()) id = r.segments.front();
    }
};

// The spread across the strip (plan y) of the vertices at that height.
double width_at(const Buffer& b, float h) {
    double lo = 1e9, hi = -1e9;
    for (const glm::vec3& v : b.vertices) {
        if (std::abs(v.y - h) > 1e-4f) continue;
        lo = std::min(lo, double(-v.z));
        hi = std::max(hi, double(-v.z));
    }
    return hi - lo;
}

TEST(CityTrafficViewOverlay, CongestionLevelsAreClampedToTheirFourColours) {
    Street s;
    struct Case {
        int level;
        std::size_t colour;
    };
    for (const Case& k : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
        const Buffer b = View::overlay(s.city, {{s.id, k.level}});
        ASSERT_FALSE(b.is_empty());
        for (const auto& c : b.colors) EXPECT_EQ(c, View::LEVEL_COLORS[k.colour]) << k.level;
        // The road's width less 0.6 m, at 0.3 m.
        EXPECT_NEAR(width_at(b, 0.3f), 7.0 - 0.6, 1e-4);
    }
    EXPECT_EQ(View::LEVEL_COLORS[0], knotwork::hex(0x3aa56b));
    EXPECT_EQ(View::LEVEL_COLORS[3], knotwork::hex(0xd8403f));
    // Without an assignment there is nothing to draw.
    EXPECT_TRUE(View::overlay(s.city, {}).is_empty());
    EXPECT_TRUE(View::vehicle_overlay(s.city, {}).is_empty());
}

// The mix strip runs from 30 % of the road (less 0.6 m) empty to all of it
// at capacity; the lorry strip is the lorries' share of it, at least 0.6 m.
TEST(CityTrafficViewOverlay, TheMixStripWidensWithTheLoadAndTheLorryStripWithTheirShare) {
    Street s;
    struct Case {
        double ratio, trucks;
        double mix, lorries;  // widths; 0: no lorry strip
    };
    const double w = 7.0 - 0.6;
    for (const Case& k : {Case{0.0, 0.0, 0.3 * w, 0.0}, Case{0.5, 0.5, 0.65 * w, 0.325 * w},
                          Case{1.0, 0.01, w, 0.6}, Case{3.0, 1.0, w, w}}) {
        const Buffer b = View::vehicle_overlay(s.city, {{s.id, CityFlows::Mix{k.ratio, k.trucks}}});
        EXPECT_NEAR(width_at(b, 0.3f), k.mix, 1e-4) << k.ratio;
        if (k.lorries > 0.0) {
            EXPECT_NEAR(width_at(b, 0.33f), k.lorries, 1e-4) << k.trucks;
        } else {
            EXPECT_EQ(std::count(b.colors.begin(), b.colors.end(), View::TRUCK_COLOR), 0);
        }
    }
}

// On a raised road the congestion strip lies on the deck; the mix strip
// keeps to the ground below.
TEST(CityTrafficViewOverlay, OnABridgeCongestionLiesOnTheDeckAndTheMixOnTheGround) {
    City city;
    const City::EditResult r = city.add_road(std::vector<dvec2>{{-200.0, 0.0}, {200.0, 0.0}}, "road2", RoadLevel::RAISED);
    ASSERT_TRUE(r.ok) << r.error;
    const knotwork::SegmentId id = r.segments.front();
    ASSERT_TRUE(city.segment_separated(id));
    const double deck = RoadTypes::level_height(RoadLevel::RAISED);
    const auto height_mid = [](const Buffer& b) {
        double top = -1e9;
        for (const glm::vec3& v : b.vertices) {
            if (std::abs(v.x) < 20.0f) top = std::max(top, double(v.y));
        }
        return top;
    };
    EXPECT_NEAR(height_mid(View::overlay(city, {{id, 1}})), deck + 0.3, 0.05);
    EXPECT_NEAR(height_mid(View::vehicle_overlay(city, {{id, CityFlows::Mix{0.5, 0.0}}})), 0.3, 1e-4);
}

VehicleState vehicles(int n, double height = 0.0) {
    VehicleState s;
    for (int i = 0; i < n; ++i) {
        s.ids.push_back(1000 + i);
        s.positions.emplace_back(i * 2.0, 0.0, height);
        s.previous_positions.emplace_back(i * 2.0 - 1.0, 0.0, height);
        s.kinds.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? knotwork::VehicleKind::LORRY : knotwork::VehicleKind::CAR));
        s.headings.push_back(0.5f);
        s.previous_headings.push_back(0.25f);
    }
    return s;
}

TEST(CityTrafficViewLayer, AtMostTheCapWithStablePaints) {
    const VehicleState s = vehicles(450, 3.0);
    const View::State l = View::layer_state(s, CityFlows::MAX_VEHICLES);
    ASSERT_EQ(l.kinds.size(), 400u);
    for (const auto* list : {&l.paints}) EXPECT_EQ(list->size(), 400u);
    EXPECT_EQ(l.positions.size(), 400u);
    EXPECT_EQ(l.heights.size(), 400u);
    EXPECT_EQ(l.previous_heights.size(), 400u);
    for (std::size_t i = 0; i < 400; ++i) {
        EXPECT_EQ(l.paints[i], (s.ids[i] * 7) % 251) << i;
    }
    EXPECT_EQ(l.positions[10], dvec2(20.0, 0.0));
    EXPECT_EQ(l.previous_positions[10], dvec2(19.0, 0.0));
    EXPECT_FLOAT_EQ(l.heights[10], 3.0f);
    EXPECT_TRUE(View::layer_state(VehicleState{}, 400).kinds.empty());

    // Drawn: 400 of 450.
    View view;
    City city;
    CityFlows flows(city);
    flows.state = s;
    view.bind(flows);
    view.refresh();
    EXPECT_EQ(view.vehicle_instances(), 400);
}

// A layer that hands its own counts to the upload, as an override may.
struct OpenLayer : CityVehicleLayer {
    using CityVehicleLayer::apply;
    float kind_height(int k, std::size_t r) const { return buffers_[std::size_t(k)][r * STRIDE_COLOR + 7]; }
    float shadow_height(std::size_t r) const { return shadow_buffer_[r * STRIDE_PLAIN + 7]; }
    void set_kind_height(int k, std::size_t r, float h) { buffers_[std::size_t(k)][r * STRIDE_COLOR + 7] = h; }
};

// A vehicle more than 2.5 m off the ground (a deck, a tunnel) is drawn at
// its own height, one nearer the ground on the ground (lifted on hills as
// the roads are); its shadow just above it.
TEST(CityVehicleLayerHeights, OffTheGroundOnlyBeyondTheGradeClearance) {
    City hills;
    hills.set_terrain(CityTerrain::generate(1));
    const City flat;
    struct Case {
        const City* city;
        double above;  // the vehicle's height over the ground
        bool own;      // drawn at its own height
    };
    for (const Case& k : {Case{&flat, 6.0, true}, Case{&flat, 1.0, false}, Case{&flat, -8.0, true},
                          Case{&hills, 6.0, true}, Case{&hills, 1.0, false}}) {
        const dvec2 p(0.5, 0.4);  // the ground is read under the vehicle, not its shadow
        const double ground = k.city->terrain.flat() ? 0.0 : k.city->terrain.height_at(p);
        const double lift = k.city->terrain.flat() ? 0.0 : CityTerrainMesh::DRAPE_LIFT;
        VehicleState s;
        s.ids = {7};
        s.positions = {{p.x, p.y, ground + k.above}};
        s.previous_positions = s.positions;
        s.kinds = {static_cast<std::uint8_t>(knotwork::VehicleKind::CAR)};
        s.headings = s.previous_headings = {0.0f};
        OpenLayer layer;
        layer.terrain = &k.city->terrain;
        layer.update_from_state(View::layer_state(s, 400), 1.0);
        const double want = (k.own ? ground + k.above : ground) + lift;
        EXPECT_NEAR(layer.kind_height(knotwork::VehicleKind::CAR, 0), want, 1e-3) << k.above;
        EXPECT_NEAR(layer.shadow_height(0), want + knotwork::TrafficVehicleLayer::SHADOW_H, 1e-3);
    }
}

// Each kind's heights go to its own instances in state order and no
// further than the count the upload is given.
TEST(CityVehicleLayerHeights, KindsTakeTheirVehiclesHeightsWithinTheirCounts) {
    const City flat;
    VehicleState s = vehicles(6, 0.0);
    for (std::size_t i = 0; i < 6; ++i) s.positions[i].z = s.previous_positions[i].z = 5.0 + double(i);
    OpenLayer layer;
    layer.terrain = &flat.terrain;
    layer.update_from_state(View::layer_state(s, 400), 1.0);
    // Lorries are vehicles 0 and 3, cars 1, 2, 4 and 5.
    EXPECT_FLOAT_EQ(layer.kind_height(knotwork::VehicleKind::LORRY, 1), 8.0f);
    EXPECT_FLOAT_EQ(layer.kind_height(knotwork::VehicleKind::CAR, 2), 9.0f);
    std::array<int, knotwork::VehicleKind::COUNT> counts{};
    counts[knotwork::VehicleKind::CAR] = 1;  // fewer than the buffer holds
    layer.set_kind_height(knotwork::VehicleKind::CAR, 0, -1.0f);
    layer.set_kind_height(knotwork::VehicleKind::CAR, 3, -1.0f);
    layer.apply(counts, 6, 0);
    EXPECT_EQ(layer.kind_mesh(knotwork::VehicleKind::CAR)->visible_instance_count(), 1);
    EXPECT_FLOAT_EQ(layer.kind_height(knotwork::VehicleKind::CAR, 0), 6.0f);
    EXPECT_FLOAT_EQ(layer.kind_height(knotwork::VehicleKind::CAR, 3), -1.0f);  // past the count: untouched
}

// The culling box spans the map and reaches over its highest deck on its
// highest hill and under its deepest tunnel.
TEST(CityVehicleLayerHeights, TheCullingBoxHoldsEveryDeckAndTunnel) {
    City hills;
    hills.set_terrain(CityTerrain::generate(1));
    const auto& h = hills.terrain.height_cache();
    const double top = *std::max_element(h.begin(), h.end()) + RoadTypes::level_height(RoadLevel::HIGH) + 3.6;
    const double bottom = *std::min_element(h.begin(), h.end()) + RoadTypes::level_height(RoadLevel::TUNNEL);
    CityVehicleLayer layer;
    for (const City* c : std::vector<const City*>{nullptr, &hills}) {
        layer.terrain = c ? &c->terrain : nullptr;
        layer.fit_cull_box();
        std::vector<engine::InstancedMesh*> meshes{layer.shadow_mesh(), layer.siren_mesh()};
        for (int k = 0; k < knotwork::VehicleKind::COUNT; ++k) meshes.push_back(layer.kind_mesh(k));
        for (const engine::InstancedMesh* m : meshes) {
            ASSERT_TRUE(m->custom_aabb.has_value());
            const engine::Aabb& b = *m->custom_aabb;
            EXPECT_FLOAT_EQ(b.min.x, -5000.0f);
            EXPECT_FLOAT_EQ(b.max.z, 5000.0f);
            EXPECT_LE(b.min.y, -20.0f);
            EXPECT_GE(b.max.y, 140.0f);
            if (c != nullptr) {
                EXPECT_GE(b.max.y, top);
                EXPECT_LE(b.min.y, bottom);
            }
        }
    }
}

// The overlay is built when shown, in the mode set meanwhile, and rebuilt
// once at the end of a frame of changes while shown; hidden it does nothing.
TEST(CityTrafficViewBind, OverlayRebuildsOnShowModeAndChangesOnceAFrame) {
    Street s;
    CityFlows flows(s.city);
    engine::SceneTree tree;
    auto scene = std::make_unique<engine::Node>("S");
    View* view = scene->add<View>();
    tree.change_scene(std::move(scene));
    EXPECT_EQ(view->name(), "Traffic");
    EXPECT_EQ(view->overlay_node()->name(), "Congestion");
    EXPECT_EQ(view->overlay_node()->cast_shadow, engine::ShadowCasting::Off);
    EXPECT_FLOAT_EQ(view->vehicles()->position().y, 0.2f);
    view->bind(flows);
    EXPECT_FALSE(view->congestion_visible());
    EXPECT_EQ(view->overlay_rebuilds(), 0);

    // Hidden: marks and a mode change only record.
    s.city.changed.emit();
    view->set_mode(View::VEHICLES);
    tree.frame(0.016);
    EXPECT_EQ(view->overlay_rebuilds(), 0);

    view->set_congestion_visible(true);
    EXPECT_EQ(view->overlay_rebuilds(), 1);
    EXPECT_EQ(view->mode(), View::VEHICLES);
    EXPECT_EQ(view->overlay_triangles(), 0u);  // no assignment yet
    s.city.changed.emit();
    flows.flows_changed.emit();
    EXPECT_EQ(view->overlay_rebuilds(), 1);  // not before the frame's end
    tree.frame(0.016);
    EXPECT_EQ(view->overlay_rebuilds(), 2);
    tree.frame(0.016);
    EXPECT_EQ(view->overlay_rebuilds(), 2);
    view->set_mode(View::VEHICLES);  // the same mode
    EXPECT_EQ(view->overlay_rebuilds(), 2);
    view->set_mode(View::CONGESTION);
    EXPECT_EQ(view->overlay_rebuilds(), 3);
    view->set_congestion_visible(false);
    s.city.changed.emit();
    tree.frame(0.016);
    EXPECT_EQ(view->overlay_rebuilds(), 3);
}

}  // namespace
}  // namespace quarrow
