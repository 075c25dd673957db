#pragma once
#include <cstdint>

#include <glm/vec2.hpp>

namespace quarrow {

class City;

// The trip table of the traffic assignment. For now it holds the access
// helpers: from which road a building at a point is reached, and the road
// node its trips start from.
struct TrafficDemand {
    // The farthest a building looks for its road, metres.
    static constexpr double REACH = 40.0;

    // The nearest segment within REACH of p that is not a footpath (the lower
    // id on equal distances), 0 when none.
    static std::int64_t road_segment(const City& city, glm::dvec2 p);
    // The end node of road_segment nearer to p (the lower id on a tie), 0
    // without a segment.
    static std::int64_t road_node(const City& city, glm::dvec2 p);
    // road_node, else the nearest node of the whole road graph (the lower id
    // on a tie), 0 when there is no node.
    static std::int64_t nearest_node(const City& city, glm::dvec2 p);
};

}  // namespace quarrow
