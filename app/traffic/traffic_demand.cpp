/*
 * Turns commuters, goods, garbage trucks, cars looking for parking and bus lines into one table of
 * hourly trips between road nodes. The work has two stages: parts gathers what is needed from the
 * city, and with_walking works from that, a network, a walk and optional traffic without touching
 * the city itself. There the walkers come off first, then the bus riders, and the rest drive. The
 * walkers and the transit choice are left on the walk that was passed in. The remaining functions
 * tie buildings and points to road nodes.
 */
#include "app/traffic/traffic_demand.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/traffic/city_walk.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_transit.hpp"

namespace quarrow {

std::vector<TrafficDemand::TripRow> TrafficDemand::build(City& city, double per_worker) {
    return with_walking(parts(city, per_worker), city.walk, city.network, city.traffic.get());
}

// Takes the city by mutable reference because gathering has effects: goods are planned again, and
// households and parking may bring themselves up to date. The spare input is moved through so that
// its buffers can be used again.
TrafficDemand::Parts TrafficDemand::parts(City& city, double per_worker, CommuteInput spare) {
    Parts p;
    p.commute = commute_input(city, std::move(spare));
    p.edge = city.outside_node();
    p.per_worker = per_worker;
    p.rest = goods(city);
    const std::vector<TripRow> trucks = city.garbage.trips(city);
    p.rest.insert(p.rest.end(), trucks.begin(), trucks.end());
    const std::vector<TripRow> cruising = city.parking.cruise_rows(city);
    p.rest.insert(p.rest.end(), cruising.begin(), cruising.end());
    p.lines = line_setups(city);
    return p;
}

std::vector<CityLines::Setup> TrafficDemand::line_setups(const City& city) { return city.lines.setups(city); }

std::vector<TrafficDemand::TripRow> TrafficDemand::goods(City& city) {
    // The plan must come first, since rows only lists the legs it left behind.
    city.goods.plan(city);
    return city.goods.rows();
}

TrafficDemand::CommuteInput TrafficDemand::commute_input(City& city, CommuteInput in) {
    CityHouseholds& h = city.households;
    // Has to run before the columns are copied, as it may change them.
    h.ensure();
    // Assigning into the existing vectors reuses their capacity when a spare input was handed in.
    in.home.assign(h.home.begin(), h.home.end());
    in.job.assign(h.job.begin(), h.job.end());
    in.count.assign(h.count.begin(), h.count.end());
    // Every building's node, which covers the homes and job sites the rows
    // name (an id of no building has none).
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    in.nodes.assign(nodes.begin(), nodes.end());
    in.ids.assign(city.buildings.ids.begin(), city.buildings.ids.end());
    // A job outside the city starts at the outside connection's node.
    in.outside = city.outside_node();
    return in;
}

absl::flat_hash_map<BuildingId, knotwork::NodeId> TrafficDemand::CommuteInput::index() const {
    absl::flat_hash_map<BuildingId, knotwork::NodeId> out;
    // ids and nodes are matched by row, so only rows present in both are read.
    const std::size_t rows = std::min(ids.size(), nodes.size());
    out.reserve(rows + 1);
    for (std::size_t r = 0; r < rows; ++r) out.emplace(ids[r], nodes[r]);
    // Written last and by assignment, so the outside id maps to the outside node whatever the
    // building rows hold. Without a connection this is the none node, and commutes_from then drops
    // those jobs.
    out[CityHouseholds::OUTSIDE] = outside;
    return out;
}

// Groups household rows into one entry for each pair of nodes. Rows of 3 from A to B, 2 from A to
// C and 4 from A to B leave A with B: 7 and C: 2, destinations in the order first met.
TrafficDemand::CommuteTable TrafficDemand::commutes_from(const CommuteInput& in) {
    const absl::flat_hash_map<BuildingId, knotwork::NodeId> nodes = in.index();
    const auto node_of = [&nodes](BuildingId id) -> knotwork::NodeId {
        const auto it = nodes.find(id);
        return it == nodes.end() ? knotwork::NodeId::none() : it->second;
    };
    CommuteTable table;
    // (origin, destination) to its place in the origin's list.
    absl::flat_hash_map<std::pair<knotwork::NodeId, knotwork::NodeId>, std::size_t> where;
    const std::size_t rows = std::min({in.home.size(), in.job.size(), in.count.size()});
    for (std::size_t r = 0; r < rows; ++r) {
        // People without a job make no commute.
        if (in.job[r].is_none()) continue;
        const knotwork::NodeId o = node_of(in.home[r]);
        if (!o) continue;
        const knotwork::NodeId d = node_of(in.job[r]);
        // Home and job at the same node need no road, so these commuters appear neither as drivers
        // nor as walkers.
        if (!d || d == o) continue;
        std::vector<Commute>& list = table[o];
        // Keeps a position rather than a pointer, because the list may move in memory as it grows.
        // Entries are only appended, so positions stay valid.
        const auto [it, fresh] = where.try_emplace({o, d}, list.size());
        if (fresh) list.push_back({d, 0});
        list[it->second].commuters += in.count[r];
    }
    return table;
}

std::vector<TrafficDemand::TripRow> TrafficDemand::with_walking(const Parts& parts, CityWalk& walk,
                                                                const knotwork::CityNetwork& network,
                                                                const knotwork::CityTraffic* traffic) {
    using Transit = knotwork::CityTransit;
    const CommuteTable od = commutes_from(parts.commute);
    walk.walkers = 0.0;
    // The commuters left for the road after the walkers, by origin and then
    // destination, both ascending.
    Transit::Commuters left;
    for (const auto& [o, list] : od) {
        std::map<knotwork::NodeId, double>& row = left[o];
        for (const Commute& c : list) {
            const double n = static_cast<double>(c.commuters);
            // Commutes over the outside connection never walk, even when the other end lies within
            // walking reach of it.
            const bool outside = o == parts.edge || c.destination == parts.edge;
            const double walking = outside ? 0.0 : n * walk.share_on(network, o, c.destination);
            walk.walkers += walking;
            // With 100 commuters and a 250 m walk the share is 0.5 x (1 - 250 / 500) = 0.25, so 25
            // walk and 75 are left for bus or car.
            row[c.destination] = n - walking;
        }
    }
    // The bus lines: their plans, their buses' rows and the riders they take
    // from the cars.
    walk.transit.reset();
    // Reset above and filled only when there are lines, so a build without buses leaves no earlier
    // choice behind.
    std::vector<TripRow> bus_rows;
    if (!parts.lines.empty()) {
        std::vector<Transit::Line> lines;
        lines.reserve(parts.lines.size());
        for (const CityLines::Setup& wanted : parts.lines) {
            Transit::Line line{wanted.id, wanted.stops, Transit::plan_line(network, wanted.stops), wanted.buses};
            // The rows are made before the line is moved into the list, since they read its plan.
            std::vector<TripRow> rows = Transit::bus_rows(line.plan, line.buses);
            bus_rows.insert(bus_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
            lines.push_back(std::move(line));
        }
        const Transit::Distance on_foot = [&](knotwork::NodeId a, knotwork::NodeId b) {
            return walk.distance_on(network, a, b);
        };
        const Transit::Distance by_car = [&](knotwork::NodeId a, knotwork::NodeId b) {
            return CityWalk::car_estimate_on(network, a, b);
        };
        // Traffic that has no assignment yet is passed as null, so its times are not used.
        const knotwork::CityTraffic* timed = traffic != nullptr && traffic->is_assigned() ? traffic : nullptr;
        walk.transit = Transit::choose(network, left, lines, on_foot, by_car, parts.per_worker,
                                       parts.edge, timed);
    }

    std::vector<TripRow> rows;
    for (const auto& [o, row] : left) {
        for (const auto& [d, people] : row) {
            double riding = 0.0;
            if (walk.transit) {
                const auto it = walk.transit->riders.find({o, d});
                if (it != walk.transit->riders.end()) riding = it->second;
            }
            // Never below zero, whatever the shares took away.
            const double per = std::max(0.0, people - riding) * parts.per_worker;
            rows.emplace_back(o, d, per, knotwork::CityNetwork::VEHICLE_CAR);
            rows.emplace_back(d, o, per * RETURN_SHARE, knotwork::CityNetwork::VEHICLE_CAR);
        }
    }
    // The order is fixed: commuter cars, then buses, then goods, garbage and cruising. Pairs with
    // nobody left to drive still keep their two rows, at 0 trips.
    rows.insert(rows.end(), std::make_move_iterator(bus_rows.begin()), std::make_move_iterator(bus_rows.end()));
    rows.insert(rows.end(), parts.rest.begin(), parts.rest.end());
    return rows;
}

// Sums homes and jobs by the node nearest to each building's centre, worked out here from the
// position and not taken from building_nodes.
TrafficDemand::Loads TrafficDemand::loads(const City& city) {
    Loads out;
    const CityBuildings& b = city.buildings;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (b.homes[r] <= 0 && b.jobs[r] <= 0) continue;
        const knotwork::NodeId node = nearest_node(city, glm::dvec2(b.centre[r]));
        if (!node) continue;
        if (b.homes[r] > 0) out.homes[node] += b.homes[r];
        if (b.jobs[r] > 0) out.jobs[node] += b.jobs[r];
    }
    return out;
}

double TrafficDemand::total(const std::vector<TripRow>& rows) {
    double sum = 0.0;
    for (const TripRow& r : rows) sum += r.per_hour;
    return sum;
}

knotwork::SegmentId TrafficDemand::road_segment(const City& city, glm::dvec2 p) {
    knotwork::SegmentId best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const knotwork::SegmentId id : city.segments_near(p, REACH)) {
        // Footpaths carry no cars, so a nearer one must not hide a road behind it.
        if (city.segment_type(id).footpath) continue;
        const double d = RoadSnapper::distance_to_line(city.segment_line(id), p);
        if (d < best_d) {
            best_d = d;
            best = id;
        }
    }
    // The search may return segments farther off than REACH, so the measured distance decides.
    // With no candidate, best_d is still infinite and the answer is none.
    return best_d <= REACH ? best : knotwork::SegmentId::none();
}

knotwork::NodeId TrafficDemand::road_node(const City& city, glm::dvec2 p) {
    const knotwork::SegmentId s = road_segment(city, p);
    if (!s) return knotwork::NodeId::none();
    const std::vector<knotwork::NodeId> ends = city.segment_ends(s);
    if (ends.size() != 2) return knotwork::NodeId::none();
    // Only the ends of the nearest road compete: at 30 m and 50 m the first wins, even if a node
    // of another road is closer.
    const double da = glm::distance(city.node_position(ends[0]), p);
    const double db = glm::distance(city.node_position(ends[1]), p);
    if (da != db) return da < db ? ends[0] : ends[1];
    // On equal distances the lower id wins, so the answer does not depend on which way the segment
    // was drawn.
    return std::min(ends[0], ends[1]);
}

knotwork::NodeId TrafficDemand::nearest_node(const City& city, glm::dvec2 p) {
    // A point with no road in reach falls back to the closest node at any distance, so the result
    // is none only when there is no node to choose.
    if (const knotwork::NodeId n = road_node(city, p)) return n;
    knotwork::NodeId best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const knotwork::NodeId id : city.node_ids()) {  // ascending: the lower id stays on a tie
        const double d = glm::distance(city.node_position(id), p);
        if (d < best_d) {
            best_d = d;
            best = id;
        }
    }
    return best;
}

}  // namespace quarrow
