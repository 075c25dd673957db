#pragma once
// Small junctions on a flat map for the junction control tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

// The node at p (0 when there is none).
inline std::int64_t node_at(const City& city, glm::dvec2 p) {
    const std::vector<knotwork::NodeId> near = city.nodes_near(p, 1.0);
    return near.empty() ? 0 : near.front().value();
}

// The segment at the node whose far end lies nearest to p.
inline std::int64_t arm(const City& city, std::int64_t node, glm::dvec2 p) {
    std::int64_t best = 0;
    double best_d = std::numeric_limits<double>::max();
    for (const knotwork::SegmentId s : city.node_segments(knotwork::NodeId(node))) {
        const std::vector<knotwork::NodeId> ends = city.segment_ends(s);
        const knotwork::NodeId far = ends.at(0).value() == node ? ends.at(1) : ends.at(0);
        const double d = glm::distance(city.node_position(far), p);
        if (d < best_d) {
            best = s.value();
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
    knotwork::NodeControl graph_control() const { return city.network.get_node(knotwork::NodeId(node))->control; }
    std::int64_t graph_flags() const { return city.network.get_node(knotwork::NodeId(node))->flags; }

    City& city;
    std::int64_t node = 0;
    std::int64_t east = 0;
    std::int64_t west = 0;
    std::int64_t north = 0;
    std::int64_t south = 0;
};

// Replaces the controls with one node holding a saved kind and rule.
inline void load_node(CityJunctionControls& controls, std::int64_t node, const char* kind, const Json& rule) {
    Json row{{"node", node}, {"kind", kind}};
    if (!rule.is_null()) row["rule"] = rule;
    const std::optional<CityJunctionControls> saved = CityJunctionControls::from_dict(Json{{"nodes", Json::array({row})}});
    ASSERT_TRUE(saved.has_value()) << row.dump();
    controls.load_from(*saved);
}

inline Json move(std::int64_t from, std::int64_t to) { return Json::array({from, to}); }

}  // namespace quarrow::junction_fixtures
