#pragma once
// Small junctions on a flat map for the junction control tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/junction/city_junction_controls.hpp"

namespace quarrow::junction_fixtures {

using Kind = CityJunctionControls::Kind;
using Json = CityJunctionControls::Json;
using Arrows = std::vector<std::string>;

inline void road(City& city, glm::dvec2 a, glm::dvec2 b, const char* type = "") {
    const std::vector<glm::dvec2> line{a, b};
    const City::EditResult r = city.add_road(line, type);
    ASSERT_TRUE(r.ok) << r.error;
}

// The node at p (none when there is none).
inline knotwork::NodeId node_at(const City& city, glm::dvec2 p) {
    const std::vector<knotwork::NodeId> near = city.nodes_near(p, 1.0);
    return near.empty() ? knotwork::NodeId::none() : near.front();
}

// The segment at the node whose far end lies nearest to p.
inline knotwork::SegmentId arm(const City& city, knotwork::NodeId node, glm::dvec2 p) {
    knotwork::SegmentId best;
    double best_d = std::numeric_limits<double>::max();
    for (const knotwork::SegmentId s : city.node_segments(node)) {
        const std::vector<knotwork::NodeId> ends = city.segment_ends(s);
        const knotwork::NodeId far = ends.at(0) == node ? ends.at(1) : ends.at(0);
        const double d = glm::distance(city.node_position(far), p);
        if (d < best_d) {
            best = s;
            best_d = d;
        }
    }
    return best;
}

// A crossing at the origin of an east-west road and a north-south road, each
// 100 m each way, and the arm of each direction.
struct Crossing {
    explicit Crossing(City& city, const char* east_west = "", const char* north_south = "") : city(city) {
        road(city, {-100.0, 0.0}, {100.0, 0.0}, east_west);
        road(city, {0.0, -100.0}, {0.0, 100.0}, north_south);
        node = node_at(city, {0.0, 0.0});
        east = arm(city, node, {100.0, 0.0});
        west = arm(city, node, {-100.0, 0.0});
        north = arm(city, node, {0.0, 100.0});
        south = arm(city, node, {0.0, -100.0});
    }
    knotwork::NodeControl graph_control() const { return city.network.get_node(node)->control; }
    std::int64_t graph_flags() const { return city.network.get_node(node)->flags; }

    City& city;
    knotwork::NodeId node;
    knotwork::SegmentId east;
    knotwork::SegmentId west;
    knotwork::SegmentId north;
    knotwork::SegmentId south;
};

// Replaces the controls with one node holding a saved kind and rule.
inline void load_node(CityJunctionControls& controls, knotwork::NodeId node, const char* kind, const Json& rule) {
    Json row{{"node", node.value()}, {"kind", kind}};
    if (!rule.is_null()) row["rule"] = rule;
    const std::unique_ptr<CityJunctionControls> saved = CityJunctionControls::from_dict(Json{{"layout", CityJunctionControls::LAYOUT}, {"nodes", Json::array({row})}});
    ASSERT_NE(saved, nullptr) << row.dump();
    controls.load_from(*saved);
}

inline Json move(knotwork::SegmentId from, knotwork::SegmentId to) { return Json::array({from.value(), to.value()}); }

}  // namespace quarrow::junction_fixtures
