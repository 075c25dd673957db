/*
 * Draws the controls of a city's junctions as a single mesh. A change signal from the bound city
 * marks due_, whose callback runs rebuild(); that passes one buffer through draw_node() for each
 * node and installs the result as a new mesh. draw_node() chooses the furniture from the control
 * in force and asks minor_arms() which entries have to yield. Both are static and read only the
 * city they are given, so they work without a bound instance. Until bind() has stored a city,
 * rebuild() just installs an empty mesh.
 */
#include "app/city/view/junction_markers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "app/city/city.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_terrain_mesh.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {

namespace {

using Controls = CityJunctionControls;
using glm::dvec2;

constexpr double ISLAND_SHARE = 0.45;  // of half the junction's width
constexpr double ISLAND_MIN_R = 2.5;   // m
constexpr double KERB_WIDTH = 0.6;     // m beyond the island
constexpr float KERB_LIFT = 0.06f;
constexpr float ISLAND_HEIGHT = 0.35f;
constexpr int ROUND_SIDES = 20;
constexpr double KERB_AWAY = 2.5;      // m past the junction's edge along the arm
constexpr double SIDE_AWAY = 0.8;      // m past the arm's kerb

float as_float(double v) { return static_cast<float>(v); }

}  // namespace

JunctionMarkers::JunctionMarkers() : engine::MeshInstance("JunctionMarkers"), material_(knotwork::TrafficPalette::lit()) {
    set_mesh(engine::Mesh::create());
}

void JunctionMarkers::bind(City& city) {
    city_ = &city;
    // Drops the connections to a city bound earlier, so that its changes no longer mark this node.
    links_.clear();
    for (auto* s : {&city.changed, &city.controls_changed, &city.terrain_changed}) {
        links_.push_back(s->connect_scoped([this] { due_.mark(); }));
    }
    // The first junction's markers draw without a stall.
    if (engine::SceneTree* t = tree()) t->prepare_draw(material_, {}, cast_shadow != engine::ShadowCasting::Off);
    rebuild();
}

std::vector<bool> JunctionMarkers::minor_arms(const City& city, knotwork::NodeId node) {
    const auto arms = city.network.get_control_arms(node);
    std::vector<bool> minor(arms.size(), false);
    const Controls::Rule* rule = city.junction_controls.rule(node);
    // A rule with an empty major list is treated like no rule at all: the lane counts below
    // decide.
    if (rule != nullptr && !rule->major.empty()) {
        for (std::size_t i = 0; i < arms.size(); ++i) {
            minor[i] = std::find(rule->major.begin(), rule->major.end(), arms[i].segment.value()) == rule->major.end();
        }
        return minor;
    }
    std::vector<std::size_t> order(arms.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps arms with equal lane totals in arm order, so ties resolve the same way
    // on each rebuild. Totals of 2, 4, 2, 2 give the order 1, 0, 2, 3, and arms 2 and 3 become
    // minor.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return arms[a].in + arms[a].out > arms[b].in + arms[b].out;
    });
    // Starts at the third-ranked arm, so a node with two arms or fewer has no minor arm here.
    for (std::size_t k = 2; k < order.size(); ++k) minor[order[k]] = true;
    return minor;
}

void JunctionMarkers::draw_node(knotwork::TrafficMeshBuffer& b, const City& city, knotwork::NodeId node,
                                Counts& counts) {
    const Controls::Kind kind = city.junction_controls.effective(node);
    if (kind == Controls::NONE || kind == Controls::AUTO) return;
    const dvec2 c = city.node_position(node);
    const double ground = city.terrain.height_at(c);
    const double half = city.node_width(node) / 2.0;

    if (kind == Controls::ROUNDABOUT) {
        // On the carriageway's surface, which the roads draw above the
        // ground (and lift again on hills): from the bare ground the kerb
        // would lie under the asphalt.
        const double road = ground + CityRoadMesh::H_ROAD + (city.terrain.flat() ? 0.0 : CityTerrainMesh::DRAPE_LIFT);
        // A junction 16 m wide has half = 8 and an island radius of 3.6 m; at 8 m wide the share
        // gives only 1.8 m, so the 2.5 m minimum applies.
        const double r = std::max(half * ISLAND_SHARE, ISLAND_MIN_R);
        // A full disc, not a ring: the island drawn over its middle leaves only the outer
        // KERB_WIDTH to be seen.
        b.disc(as_float(c.x), as_float(c.y), as_float(r + KERB_WIDTH), as_float(road) + KERB_LIFT, ROUND_SIDES, KERB);
        b.frustum(as_float(c.x), as_float(c.y), as_float(r), as_float(r), as_float(road), ISLAND_HEIGHT, ROUND_SIDES,
                  ISLAND);
        ++counts.roundabout;
        return;
    }

    const auto arms = city.network.get_control_arms(node);
    const bool signals = kind == Controls::SIGNALS;
    const std::vector<bool> minor = signals ? std::vector<bool>(arms.size(), false) : minor_arms(city, node);
    for (std::size_t i = 0; i < arms.size(); ++i) {
        const auto& arm = arms[i];
        // Without lanes into the junction nobody on this arm needs a sign. Signals stand at each
        // remaining arm, signs at the minor ones only.
        if (arm.in <= 0 || (!signals && !minor[i])) continue;
        const dvec2 d = arm.direction;
        // The arm's direction turned by a quarter. With half = 6, an 8 m wide arm and d = (1, 0),
        // the post stands at c + (8.5, -4.8), clear of both the junction and the carriageway.
        const dvec2 side(d.y, -d.x);
        const dvec2 p = c + d * (half + KERB_AWAY) + side * (city.segment_width(arm.segment) / 2.0 + SIDE_AWAY);
        // Sampled at the post, not at the junction's centre, so that on a slope each post starts
        // at its own ground.
        const float h = as_float(city.terrain.height_at(p));
        if (signals) {
            b.box(as_float(p.x - 0.12), as_float(p.y - 0.12), 0.24f, 0.24f, 3.2f, POST, h);
            b.box(as_float(p.x - 0.3), as_float(p.y - 0.3), 0.6f, 0.6f, 1.1f, HEAD, h + 3.0f);
            // The head reaches 0.3 m from p, so moving the lamp 0.32 m towards the junction lets
            // it stick out of the head when the arm runs along an axis.
            const dvec2 lamp = p - d * 0.32;
            b.frustum(as_float(lamp.x), as_float(lamp.y), 0.16f, 0.16f, h + 3.3f, 0.2f, 8, LAMP);
            ++counts.signals;
            continue;
        }
        const bool stop = kind == Controls::STOP;
        const int sides = stop ? 8 : 3;
        // The octagon turns by half of its 45 degree corner step, whatever the arm. The triangle's
        // angle comes to the heading of d: d = (0, 1) gives -pi/2 + pi = pi/2.
        const double rot = stop ? std::numbers::pi / 8.0 : std::atan2(-d.y, -d.x) + std::numbers::pi;
        b.box(as_float(p.x - 0.07), as_float(p.y - 0.07), 0.14f, 0.14f, 2.0f, POST, h);
        b.frustum(as_float(p.x), as_float(p.y), 0.55f, 0.55f, h + 1.8f, 0.12f, sides, PLATE, as_float(rot));
        // Begins where the plate ends (1.8 + 0.12 = 1.92); its smaller radius leaves a rim of the
        // plate's colour.
        b.frustum(as_float(p.x), as_float(p.y), 0.32f, 0.32f, h + 1.92f, 0.03f, sides, PLATE_FACE, as_float(rot));
        ++(stop ? counts.stop : counts.give_way);
    }
}

void JunctionMarkers::rebuild() {
    due_.clear();
    ++rebuilds_;
    counts_ = {};
    knotwork::TrafficMeshBuffer b;
    if (city_ != nullptr) {
        for (const knotwork::NodeId node : city_->node_ids()) draw_node(b, *city_, node, counts_);
    }
    auto mesh = engine::Mesh::create();
    // With nothing to draw, the mesh stays empty but is still installed, which removes the markers
    // of the previous rebuild.
    if (!b.is_empty()) (void)b.commit_to(*mesh, material_);
    set_mesh(std::move(mesh));
}

}  // namespace quarrow
