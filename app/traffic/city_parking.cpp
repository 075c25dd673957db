/*
 * Rates parking for the shops at each road node and turns a shortage into lost jobs, seconds of
 * delay and extra car trips. A change in the city only sets a dirty flag; the queries that take a
 * city go through ensure, which runs update when one is due and otherwise leaves the earlier areas
 * in place. The areas, the lost jobs and the stored cruise rows are mutable state shared by these
 * const queries, and updates_ ties the stored rows to the areas they came from.
 */
#include "app/traffic/city_parking.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {

// Both signals only mark the areas, so a burst of edits costs nothing until a query comes. The
// callbacks hold this object's address.
void CityParking::bind(City& city) {
    city_ = &city;
    city.changed.connect([this] { mark(); });
    city.buildings_changed.connect([this] { mark(); });
}

void CityParking::clear() {
    areas_.clear();
    // Emptying counts as an update too, so cruise rows stored for the earlier areas no longer
    // match.
    ++updates_;
    lost_ = 0.0;
    dirty_ = true;
    last_tick_ = -1;
}

void CityParking::ensure(City& city) const {
    if (!dirty_) return;
    // A negative last_tick_ means nothing was computed since construction or clear, so the first
    // query does not wait. After an update at tick 100, a change at 105 shows from tick 124 on.
    const bool never = last_tick_ < 0;
    if (never || city.tick_count >= last_tick_ + EVERY || city.tick_count < last_tick_) update(city);
}

void CityParking::update(City& city) const {
    dirty_ = false;
    last_tick_ = city.tick_count;
    ++updates_;
    areas_.clear();
    absl::flat_hash_map<knotwork::NodeId, std::int64_t> node_jobs;
    node_jobs.reserve(city.node_ids().size());
    // The areas are summed by hash and put in node order once.
    absl::flat_hash_map<knotwork::NodeId, Area> summed;
    const CityBuildings& b = city.buildings;
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    for (std::size_t r = 0; r < b.count(); ++r) {
        const std::int32_t jobs = b.jobs[r];
        if (jobs <= 0) continue;
        const knotwork::NodeId node = nodes[r];
        if (!node) continue;
        // Counted before the commercial filter: jobs of other zones use up kerb space at the node
        // as well.
        node_jobs[node] += jobs;
        if (b.zone[r] != City::COMMERCIAL) continue;
        Area& a = summed[node];
        const auto density = static_cast<std::size_t>(std::clamp<int>(index(b.density[r]), 0, 2));
        a.need += jobs * NEED_PER_JOB;
        a.spaces += jobs * SPACES_PER_JOB[density];
        a.shop_jobs += jobs;
    }
    // Hash order is not stable, and a floating-point sum depends on its order. Sorting fixes the
    // order for lost_ and makes the end of the map the right hint.
    std::vector<std::pair<knotwork::NodeId, Area>> sorted(summed.begin(), summed.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [node, a] : sorted) areas_.emplace_hint(areas_.end(), node, a);
    for (auto& [node, a] : areas_) {
        // The shops get their share of the kerb by their jobs.
        a.spaces += kerb_spaces(city, node) * static_cast<double>(a.shop_jobs) / static_cast<double>(node_jobs[node]);
        // Ten low-density shop jobs need 10 spaces and bring 7. A kerb of 2 spaces at a node with
        // 20 jobs in all adds 2 x 10 / 20 = 1, so the ratio is 0.8 and 2 jobs are lost.
        a.ratio = a.need > 0.0 ? std::min(1.0, a.spaces / a.need) : 1.0;
    }
    // Growth asks for the lost jobs every tick: summed once, in node order.
    lost_ = 0.0;
    for (const auto& [node, a] : areas_) lost_ += static_cast<double>(a.shop_jobs) * (1.0 - a.ratio);
}

double CityParking::ratio_at(City& city, knotwork::NodeId node) const {
    ensure(city);
    const auto it = areas_.find(node);
    return it == areas_.end() ? 1.0 : it->second.ratio;
}

double CityParking::lost_jobs(City& city) const {
    ensure(city);
    return lost_;
}

int CityParking::short_areas(City& city) const {
    ensure(city);
    return static_cast<int>(std::count_if(areas_.begin(), areas_.end(), [](const auto& e) { return e.second.ratio < 1.0; }));
}

double CityParking::cruise_delay(City& city, knotwork::NodeId node) const {
    return (1.0 - ratio_at(city, node)) * CRUISE_SECONDS;
}

double CityParking::worst_delay(City& city) const {
    ensure(city);
    double worst = 0.0;
    for (const auto& [node, a] : areas_) worst = std::max(worst, (1.0 - a.ratio) * CRUISE_SECONDS);
    return worst;
}

std::vector<CityParking::TripRow> CityParking::cruise_rows(City& city) const {
    ensure(city);
    // The same areas on the same roads give the same rows.
    if (cruise_ && cruise_->updates == updates_ && cruise_->roads == city.network.stamp()) return cruise_->rows;
    std::vector<TripRow> rows;
    for (const auto& [node, a] : areas_) {
        if (a.need <= a.spaces) continue;
        const knotwork::NodeId to = nearest_neighbour(city, node);
        if (!to) continue;
        // With 10 spaces needed and 8 there, 2 x 0.5 gives 1 trip an hour in each direction.
        const double per = (a.need - a.spaces) * CRUISE_SHARE;
        rows.emplace_back(node, to, per, knotwork::CityNetwork::VEHICLE_CAR);
        rows.emplace_back(to, node, per, knotwork::CityNetwork::VEHICLE_CAR);
    }
    // The missing spaces depend on the areas and the neighbour on the roads, so the rows are kept
    // under both counters.
    cruise_ = Cruise{updates_, city.network.stamp(), rows};
    return rows;
}

double CityParking::ratio_at(knotwork::NodeId node) const { return city_ != nullptr ? ratio_at(*city_, node) : 1.0; }

double CityParking::lost_jobs(const City& city) const {
    // The hook hands the city read-only; the areas are the bound city's.
    return city_ != nullptr && city_ == &city ? lost_jobs(*city_) : 0.0;
}

double CityParking::kerb_spaces(const City& city, knotwork::NodeId node) {
    double spaces = 0.0;
    for (const knotwork::SegmentId s : city.node_segments(node)) {
        // Each end of a segment gets half its spaces, so the two nodes together count them once.
        // At 200 m and a kerb_parking of 10, this adds 200 x 0.5 x 10 / 100 = 10.
        spaces += knotwork::plan_length(city.segment_line(s)) * 0.5 * city.segment_type(s).kerb_parking / 100.0;
    }
    return spaces;
}

knotwork::NodeId CityParking::nearest_neighbour(const City& city, knotwork::NodeId node) {
    const glm::dvec2 at = city.node_position(node);
    knotwork::NodeId best;
    double best_d = 0.0;
    for (const knotwork::SegmentId s : city.node_segments(node)) {
        const std::vector<knotwork::NodeId> ends = city.segment_ends(s);
        // A loop would offer the node itself at distance 0 and win, giving trips that go nowhere.
        if (ends.size() < 2 || ends[0] == ends[1]) continue;
        const knotwork::NodeId other = ends[0] == node ? ends[1] : ends[0];
        const double d = glm::distance(at, city.node_position(other));
        if (!best || d < best_d || (d == best_d && other < best)) {
            best = other;
            best_d = d;
        }
    }
    return best;
}

}  // namespace quarrow
