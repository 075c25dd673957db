/*
 * Answers how far two road nodes are apart on foot and what share of commuters walks it. The share
 * is worked out from distance_on, which routes on the network only on a cache miss and stores
 * failures as -1. The cache does not record which network it was filled from, so it must be
 * cleared before the roads differ.
 */
#include "app/traffic/city_walk.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/route_graph.hpp"

namespace quarrow {
namespace {

// A node the graph does not know stands at the origin.
glm::dvec2 plan_position(const knotwork::RouteGraph& graph, knotwork::NodeId id) {
    const int32_t v = graph.index_of(id);
    return v >= 0 ? graph.position(v) : glm::dvec2(0.0);
}

double plan_distance(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    const std::shared_ptr<const knotwork::RouteGraph> graph = network.route_graph();
    return glm::distance(plan_position(*graph, a), plan_position(*graph, b));
}

}  // namespace

void CityWalk::bind(City& city) {
    // Only the distances go; walkers and transit stay until the next trip-table build.
    city.changed.connect([this] { clear(); });
}

double CityWalk::distance_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    if (a == b) return 0.0;
    // Ordering the pair lets both directions share one entry.
    const std::pair<knotwork::NodeId, knotwork::NodeId> key{std::min(a, b), std::max(a, b)};
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    // The walking route of the query {a, b, MAX_WALK, boarding nothing} is
    // found only when it walks the whole way: its one leg's length.
    double metres = -1.0;
    // A walk cannot be shorter than the straight line, so a farther pair is refused without a
    // route search.
    if (plan_distance(network, a, b) <= MAX_WALK) {
        if (const std::optional<double> walked = network.walk_length(a, b, MAX_WALK)) metres = *walked;
    }
    cache_.emplace(key, metres);
    return metres;
}

double CityWalk::distance(const City& city, knotwork::NodeId a, knotwork::NodeId b) {
    return distance_on(city.network, a, b);
}

double CityWalk::share_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    const double d = distance_on(network, a, b);
    // Tested first, because -1 in the formula would give a share just above WALK_SHARE. A walk of
    // 200 m gives 0.5 x (1 - 200 / 500) = 0.3.
    if (d < 0.0) return 0.0;
    return WALK_SHARE * (1.0 - d / MAX_WALK);
}

double CityWalk::share(const City& city, knotwork::NodeId a, knotwork::NodeId b) {
    return share_on(city.network, a, b);
}

double CityWalk::car_estimate_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    return plan_distance(network, a, b) * CAR_DETOUR;
}

}  // namespace quarrow
