#include "app/traffic/traffic_demand.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/road_snapper.hpp"

namespace quarrow {

std::int64_t TrafficDemand::road_segment(const City& city, glm::dvec2 p) {
    std::int64_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::int64_t id : city.segments_near(p, REACH)) {
        if (city.segment_type(id).footpath) continue;
        const double d = RoadSnapper::distance_to_line(city.segment_line(id), p);
        if (d < best_d) {
            best_d = d;
            best = id;
        }
    }
    return best_d <= REACH ? best : 0;
}

std::int64_t TrafficDemand::road_node(const City& city, glm::dvec2 p) {
    const std::int64_t s = road_segment(city, p);
    if (s == 0) return 0;
    const std::vector<std::int64_t> ends = city.segment_ends(s);
    if (ends.size() != 2) return 0;
    const double da = glm::distance(city.node_position(ends[0]), p);
    const double db = glm::distance(city.node_position(ends[1]), p);
    if (da != db) return da < db ? ends[0] : ends[1];
    return std::min(ends[0], ends[1]);
}

std::int64_t TrafficDemand::nearest_node(const City& city, glm::dvec2 p) {
    if (const std::int64_t n = road_node(city, p); n != 0) return n;
    std::int64_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::int64_t id : city.node_ids()) {  // ascending: the lower id stays on a tie
        const double d = glm::distance(city.node_position(id), p);
        if (d < best_d) {
            best_d = d;
            best = id;
        }
    }
    return best;
}

}  // namespace quarrow
