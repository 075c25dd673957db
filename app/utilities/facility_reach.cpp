#include "app/utilities/facility_reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_rect.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/route_search.hpp"
#include "knotwork/vehicle_class.hpp"

namespace quarrow {
namespace {

// Added to the distance from a change to a door, for the rounding of
// straight lines.
constexpr double SLACK = 1.0;

double distance_to(const PlanRect& box, glm::dvec2 p) {
    const double dx = std::max({box.min.x - p.x, 0.0, p.x - box.max.x});
    const double dy = std::max({box.min.y - p.y, 0.0, p.y - box.max.y});
    return std::hypot(dx, dy);
}

// The links that changed from one graph to the next, worked out once for
// every FacilityReach that follows them (the garbage cover's, the
// services'). Main thread only.
void changed_links(const std::shared_ptr<const knotwork::RouteGraph>& before,
                   const std::shared_ptr<const knotwork::RouteGraph>& after, std::vector<knotwork::RouteGraph::Link>& gone,
                   std::vector<knotwork::RouteGraph::Link>& made) {
    struct Last {
        std::weak_ptr<const knotwork::RouteGraph> before;
        std::weak_ptr<const knotwork::RouteGraph> after;
        std::vector<knotwork::RouteGraph::Link> gone;
        std::vector<knotwork::RouteGraph::Link> made;
    };
    thread_local Last last;
    if (last.before.lock() != before || last.after.lock() != after) {
        knotwork::RouteGraph::changed_links(*before, *after, last.gone, last.made);
        last.before = before;
        last.after = after;
    }
    gone = last.gone;
    made = last.made;
}

}  // namespace

void FacilityReach::clear() { kept_.clear(); }

void FacilityReach::follow_roads(const City& city) {
    if (city.road_runs() == roads_seen_) return;
    const std::optional<std::vector<PlanRect>> boxes = city.road_changes_since(roads_seen_);
    const std::shared_ptr<const knotwork::RouteGraph> before = graph_;
    graph_ = city.network.route_graph();
    if (!boxes || !before) {
        for (auto& entry : kept_) make_stale(entry.second);
        return;
    }
    gone_.clear();
    made_.clear();
    if (before != graph_) changed_links(before, graph_, gone_, made_);
    if (boxes->empty() && gone_.empty() && made_.empty()) return;
    for (auto& entry : kept_) {
        Kept& k = entry.second;
        if (k.stale) continue;
        // A change near the door may give the facility another access node.
        const bool door = std::any_of(boxes->begin(), boxes->end(), [&](const PlanRect& box) {
            return distance_to(box, k.door) <= TrafficDemand::REACH + SLACK;
        });
        if (k.any_change || !k.settled || (door && TrafficDemand::road_node(city, k.door) != k.reach.origin) ||
            !follow(*graph_, k)) {
            make_stale(k);
        }
    }
}

void FacilityReach::make_stale(Kept& k) {
    k.stale = true;
    k.costs = {};
}

bool FacilityReach::follow(const knotwork::RouteGraph& graph, Kept& k) {
    const std::uint32_t who = knotwork::vehicle_bit(k.site.vehicle);
    // A change that starts at no node of the reach changes nothing in it: a
    // link from farther than the range adds more than the range.
    const auto touches = [&](const knotwork::RouteGraph::Link& l) {
        return (l.allow & who) != 0 && k.costs.contains(l.tail);
    };
    if (std::none_of(gone_.begin(), gone_.end(), touches) && std::none_of(made_.begin(), made_.end(), touches)) {
        return true;
    }
    thread_local knotwork::RouteSearch search;
    if (!search.follow(graph, graph.index_of(k.reach.origin), gone_, made_, who, k.site.range, k.costs)) return false;
    ++follows_;

    // The entries whose cost is void, as (cost, node) like the list's order.
    void_.clear();
    std::size_t same = 0;
    for (const std::int32_t v : search.settled()) {
        const auto it = k.costs.find(graph.node_id(v).value());
        if (it == k.costs.end()) continue;
        void_.emplace_back(it->second, it->first);
        if (it->second == search.cost(v)) ++same;
    }
    for (const std::int64_t id : search.unsettled()) void_.emplace_back(k.costs.at(id), id);
    std::sort(void_.begin(), void_.end());
    void_.erase(std::unique(void_.begin(), void_.end()), void_.end());
    if (same == search.settled().size() && same == void_.size()) return true;  // settled again as it was

    // The kept entries and the new ones, merged by cost, then node id: the
    // runs of kept entries between the places of the void and the new ones
    // copied whole.
    fresh_.clear();
    for (const std::int32_t v : search.settled()) fresh_.emplace_back(graph.node_id(v), search.cost(v));
    const Distances& old = k.reach.nodes;
    std::size_t at = 0;  // the next kept entry to copy
    // Where an entry of that cost and node stands or would stand, from at on.
    const auto place = [&old, &at](double d, std::int64_t id) {
        const auto it = std::lower_bound(old.begin() + static_cast<std::ptrdiff_t>(at), old.end(), std::pair{d, id},
                                         [](const std::pair<knotwork::NodeId, double>& e, std::pair<double, std::int64_t> key) {
                                             return e.second < key.first || (e.second == key.first && e.first.value() < key.second);
                                         });
        return static_cast<std::size_t>(it - old.begin());
    };
    merged_.clear();
    merged_.reserve(old.size() + fresh_.size());
    std::size_t r = 0;
    std::size_t j = 0;
    while (r < void_.size() || j < fresh_.size()) {
        const std::size_t gone_at = r < void_.size() ? place(void_[r].first, void_[r].second) : old.size();
        const std::size_t new_at = j < fresh_.size() ? place(fresh_[j].second, fresh_[j].first.value()) : old.size();
        const std::size_t to = std::min(gone_at, new_at);
        merged_.insert(merged_.end(), old.begin() + static_cast<std::ptrdiff_t>(at), old.begin() + static_cast<std::ptrdiff_t>(to));
        at = to;
        if (new_at <= gone_at && j < fresh_.size()) {
            merged_.push_back(fresh_[j++]);
        } else {
            ++at;  // the void entry
            ++r;
        }
    }
    merged_.insert(merged_.end(), old.begin() + static_cast<std::ptrdiff_t>(at), old.end());
    for (const std::int64_t id : search.unsettled()) k.costs.erase(id);
    for (const auto& [id, d] : fresh_) k.costs[id.value()] = d;
    // What changed, without the entries settled again as they were.
    Reach& reach = k.reach;
    reach.out.clear();
    reach.in.clear();
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < void_.size() || b < fresh_.size()) {
        const bool take_out = b == fresh_.size() ||
                              (a < void_.size() && std::pair{void_[a].first, void_[a].second} <
                                                        std::pair{fresh_[b].second, fresh_[b].first.value()});
        if (a < void_.size() && b < fresh_.size() && void_[a].first == fresh_[b].second &&
            void_[a].second == fresh_[b].first.value()) {
            ++a;
            ++b;
        } else if (take_out) {
            reach.out.emplace_back(knotwork::NodeId(void_[a].second), void_[a].first);
            ++a;
        } else {
            reach.in.push_back(fresh_[b++]);
        }
    }
    reach.was = reach.stamp;
    // Copied back, so that the buffers keep their room from one reach to the next.
    k.reach.nodes.assign(merged_.begin(), merged_.end());
    k.reach.stamp = ++stamps_;
    return true;
}

void FacilityReach::search(const City& city, Kept& k) {
    ++searches_;
    const Site& site = k.site;
    k.door = site.centre + site.front * (site.size.y / 2.0);
    // FacilitySite::node_of, telling apart the fall-back to the nearest node
    // of the whole graph (which any change may move).
    k.reach.origin = TrafficDemand::road_node(city, k.door);
    k.any_change = !k.reach.origin;
    if (k.any_change) k.reach.origin = TrafficDemand::nearest_node(city, k.door);
    k.reach.nodes.clear();
    k.reach.was = 0;
    k.reach.out.clear();
    k.reach.in.clear();
    k.costs.clear();
    k.settled = false;
    if (!k.reach.origin) return;
    k.reach.nodes = FacilitySite::road_distances(city, k.reach.origin, site.range, site.vehicle);
    k.settled = site.range >= 0.0 && knotwork::valid_vehicle(site.vehicle) && graph_->index_of(k.reach.origin) >= 0;
    if (!k.settled) return;
    k.costs.reserve(k.reach.nodes.size());
    for (const auto& [id, d] : k.reach.nodes) k.costs.emplace(id.value(), d);
}

const FacilityReach::Reach& FacilityReach::of(const City& city, std::int64_t id, const Site& site) {
    follow_roads(city);
    auto it = kept_.find(id);
    if (it != kept_.end() && it->second.site == site && !it->second.stale) return it->second.reach;
    // Every kept reach is up to date with graph_, the one searched.
    std::shared_ptr<const knotwork::RouteGraph> now = city.network.route_graph();
    if (now != graph_) {
        for (auto& entry : kept_) make_stale(entry.second);
        graph_ = std::move(now);
    }
    Kept k;
    k.site = site;
    search(city, k);
    if (it == kept_.end()) {
        k.reach.stamp = ++stamps_;
        it = kept_.emplace(id, std::move(k)).first;
    } else {
        const Reach& was = it->second.reach;
        k.reach.stamp = was.origin == k.reach.origin && was.nodes == k.reach.nodes ? was.stamp : ++stamps_;
        it->second = std::move(k);
    }
    return it->second.reach;
}

}  // namespace quarrow
