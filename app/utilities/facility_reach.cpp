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

}  // namespace

void FacilityReach::clear() { kept_.clear(); }

void FacilityReach::Kept::mark(std::span<const glm::dvec2> settled, double range) {
    // Settled nodes lie within the range in a straight line; a square a
    // little wider holds them, in cells of at least CELL metres and at most
    // MAX_SIDE a side.
    constexpr double CELL = 32.0;
    constexpr double MAX_SIDE = 256.0;
    const double half = range + 2.0 * SLACK;
    side = 0;
    cells.clear();
    if (!std::isfinite(half) || half < 0.0) return;
    cell = std::max(CELL, 2.0 * half / MAX_SIDE);
    side = static_cast<std::int32_t>(std::ceil(2.0 * half / cell)) + 1;
    corner = from - glm::dvec2(half);
    cells.assign((static_cast<std::size_t>(side) * static_cast<std::size_t>(side) + 63) / 64, 0);
    const auto at = [this](double v) {
        return static_cast<std::int32_t>(std::clamp(std::floor(v / cell), 0.0, static_cast<double>(side - 1)));
    };
    for (const glm::dvec2 p : settled) {
        const std::size_t bit =
            static_cast<std::size_t>(at(p.y - corner.y)) * static_cast<std::size_t>(side) + static_cast<std::size_t>(at(p.x - corner.x));
        cells[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

bool FacilityReach::Kept::holds_any(const PlanRect& box, double slack) const {
    if (side == 0) return true;
    const auto at = [this](double v) { return std::floor(v / cell); };
    const double last = static_cast<double>(side - 1);
    const double x0 = std::max(at(box.min.x - slack - corner.x), 0.0);
    const double x1 = std::min(at(box.max.x + slack - corner.x), last);
    const double y0 = std::max(at(box.min.y - slack - corner.y), 0.0);
    const double y1 = std::min(at(box.max.y + slack - corner.y), last);
    if (!(x0 <= x1 && y0 <= y1)) return false;
    for (auto y = static_cast<std::size_t>(y0); y <= static_cast<std::size_t>(y1); ++y) {
        for (auto x = static_cast<std::size_t>(x0); x <= static_cast<std::size_t>(x1); ++x) {
            const std::size_t bit = y * static_cast<std::size_t>(side) + x;
            if ((cells[bit / 64] >> (bit % 64)) & 1U) return true;
        }
    }
    return false;
}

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
            return k.holds_any(box, SLACK);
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
        std::vector<glm::dvec2>& at = settled_scratch_;
        k.reach.nodes = FacilitySite::road_distances(city, k.reach.origin, site.range, site.vehicle, &at);
        k.mark(at, site.range);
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
