#include "app/utilities/facility_reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_rect.hpp"
#include "app/traffic/traffic_demand.hpp"

namespace quarrow {
namespace {

// Added to every distance the tests below compare, for the rounding of the
// searches' sums against straight lines.
constexpr double SLACK = 1.0;

double distance_to(const PlanRect& box, glm::dvec2 p) {
    const double dx = std::max({box.min.x - p.x, 0.0, p.x - box.max.x});
    const double dy = std::max({box.min.y - p.y, 0.0, p.y - box.max.y});
    return std::hypot(dx, dy);
}

// Whether a position of `at` (by ascending x) lies in the box grown by SLACK.
bool holds_any(const std::vector<glm::dvec2>& at, const PlanRect& box) {
    auto it = std::lower_bound(at.begin(), at.end(), box.min.x - SLACK,
                               [](const glm::dvec2& p, double x) { return p.x < x; });
    for (; it != at.end() && it->x <= box.max.x + SLACK; ++it) {
        if (it->y >= box.min.y - SLACK && it->y <= box.max.y + SLACK) return true;
    }
    return false;
}

}  // namespace

void FacilityReach::clear() { kept_.clear(); }

void FacilityReach::follow_roads(const City& city) {
    if (city.road_runs() == roads_seen_) return;
    const std::optional<std::vector<PlanRect>> boxes = city.road_changes_since(roads_seen_);
    if (!boxes) {
        kept_.clear();
        return;
    }
    if (boxes->empty()) return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    absl::erase_if(kept_, [&](const auto& entry) {
        const Kept& k = entry.second;
        if (k.bound == inf) return true;
        return std::any_of(boxes->begin(), boxes->end(), [&](const PlanRect& box) {
            if (distance_to(box, k.door) <= TrafficDemand::REACH + SLACK) return true;
            if (distance_to(box, k.from) > k.bound + SLACK) return false;
            return holds_any(k.settled, box);
        });
    });
}

const FacilityReach::Reach& FacilityReach::of(const City& city, std::int64_t id, const Site& site) {
    follow_roads(city);
    auto it = kept_.find(id);
    if (it != kept_.end() && it->second.site == site) return it->second.reach;
    ++searches_;
    Kept k;
    k.site = site;
    k.door = site.centre + site.front * (site.size.y / 2.0);
    // FacilitySite::node_of, telling apart the fall-back to the nearest node
    // of the whole graph (which any change may move).
    k.reach.origin = TrafficDemand::road_node(city, k.door);
    const bool fallback = !k.reach.origin;
    if (fallback) k.reach.origin = TrafficDemand::nearest_node(city, k.door);
    if (k.reach.origin) {
        k.from = city.node_position(k.reach.origin);
        k.reach.nodes = FacilitySite::road_distances(city, k.reach.origin, site.range, site.vehicle, &k.settled);
        std::sort(k.settled.begin(), k.settled.end(),
                  [](const glm::dvec2& a, const glm::dvec2& b) { return a.x < b.x; });
    }
    k.bound = fallback ? std::numeric_limits<double>::infinity() : site.range;
    if (it == kept_.end()) {
        it = kept_.emplace(id, std::move(k)).first;
    } else {
        it->second = std::move(k);
    }
    return it->second.reach;
}

}  // namespace quarrow
