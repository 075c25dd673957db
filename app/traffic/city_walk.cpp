#include "app/traffic/city_walk.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {
namespace {

// A node the graph does not know stands at the origin.
glm::dvec2 plan_position(const knotwork::CityNetwork& network, std::int64_t id) {
    const std::optional<knotwork::CityNetwork::NodeInfo> n = network.get_node(knotwork::NodeId(id));
    return n ? glm::dvec2(n->position) : glm::dvec2(0.0);
}

}  // namespace

double CityWalk::distance_on(const knotwork::CityNetwork& network, std::int64_t a, std::int64_t b) {
    if (a == b) return 0.0;
    const std::pair<std::int64_t, std::int64_t> key{std::min(a, b), std::max(a, b)};
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    double metres = -1.0;
    if (glm::distance(plan_position(network, a), plan_position(network, b)) <= MAX_WALK) {
        knotwork::CityNetwork::RouteQuery q;
        q.origin = knotwork::NodeId(a);
        q.destination = knotwork::NodeId(b);
        q.max_walk = MAX_WALK;
        q.board_at = std::vector<knotwork::NodeId>{knotwork::NodeId(NO_BOARD)};
        const knotwork::CityNetwork::Route route = network.find_route(q);
        if (route.found && route.legs.size() == 1 && route.legs.front().kind == knotwork::CityNetwork::LEG_WALK) {
            metres = route.length;
        }
    }
    cache_.emplace(key, metres);
    return metres;
}

double CityWalk::distance(const City& city, std::int64_t a, std::int64_t b) { return distance_on(city.network, a, b); }

double CityWalk::share_on(const knotwork::CityNetwork& network, std::int64_t a, std::int64_t b) {
    const double d = distance_on(network, a, b);
    if (d < 0.0) return 0.0;
    return WALK_SHARE * (1.0 - d / MAX_WALK);
}

double CityWalk::share(const City& city, std::int64_t a, std::int64_t b) { return share_on(city.network, a, b); }

double CityWalk::car_estimate_on(const knotwork::CityNetwork& network, std::int64_t a, std::int64_t b) {
    return glm::distance(plan_position(network, a), plan_position(network, b)) * CAR_DETOUR;
}

}  // namespace quarrow
