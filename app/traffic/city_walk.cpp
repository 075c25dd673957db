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
glm::dvec2 plan_position(const knotwork::CityNetwork& network, knotwork::NodeId id) {
    const std::optional<knotwork::CityNetwork::NodeInfo> n = network.get_node(id);
    return n ? glm::dvec2(n->position) : glm::dvec2(0.0);
}

}  // namespace

void CityWalk::bind(City& city) {
    city.changed.connect([this] { clear(); });
}

double CityWalk::distance_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    if (a == b) return 0.0;
    const std::pair<knotwork::NodeId, knotwork::NodeId> key{std::min(a, b), std::max(a, b)};
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    double metres = -1.0;
    if (glm::distance(plan_position(network, a), plan_position(network, b)) <= MAX_WALK) {
        knotwork::CityNetwork::RouteQuery q;
        q.origin = a;
        q.destination = b;
        q.max_walk = MAX_WALK;
        q.board_at = std::vector<knotwork::NodeId>{NO_BOARD};
        const knotwork::CityNetwork::Route route = network.find_route(q);
        if (route.found && route.legs.size() == 1 && route.legs.front().kind == knotwork::CityNetwork::LEG_WALK) {
            metres = route.length;
        }
    }
    cache_.emplace(key, metres);
    return metres;
}

double CityWalk::distance(const City& city, knotwork::NodeId a, knotwork::NodeId b) {
    return distance_on(city.network, a, b);
}

double CityWalk::share_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    const double d = distance_on(network, a, b);
    if (d < 0.0) return 0.0;
    return WALK_SHARE * (1.0 - d / MAX_WALK);
}

double CityWalk::share(const City& city, knotwork::NodeId a, knotwork::NodeId b) {
    return share_on(city.network, a, b);
}

double CityWalk::car_estimate_on(const knotwork::CityNetwork& network, knotwork::NodeId a, knotwork::NodeId b) {
    return glm::distance(plan_position(network, a), plan_position(network, b)) * CAR_DETOUR;
}

}  // namespace quarrow
