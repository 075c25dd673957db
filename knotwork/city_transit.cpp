/*
 * Plans the loop a bus line drives, turns it into a fixed-path trip row for the traffic
 * assignment, and splits commuters between bus and car. plan_line builds the hops the rest reads:
 * bus_rows strings them into one path, and choose times them again through timetable, at assigned
 * speeds where there are any. choose first collects a Wish for each pair that can reach a line,
 * ignoring how full the line gets, and then scales down the wishes of overfull lines before it
 * writes riders, loads and boardings. Lines are known here by their index in the span passed,
 * which the per-line lists share.
 */
#include "knotwork/city_transit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <absl/container/flat_hash_map.h>
#include <glm/geometric.hpp>

#include "knotwork/city_network.hpp"

namespace knotwork {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// A stop within walking reach of a node.
struct Reach {
    int32_t line = 0;
    // Index of the hop that starts at this stop, so it indexes both plan.hops and Timetable::at.
    int32_t stop = 0;
    double metres = 0.0;
};

// What the choice needs of one line: the running times of its round.
struct Timetable {
    bool runs = false;
    // Stays empty when runs is false, so ride must not be called on such a line.
    std::vector<double> at;  // seconds from the first stop to the departure at each stop
    double round = 0.0;      // seconds of a whole round, dwells included
    double headway = 0.0;
    double capacity = 0.0;   // people
    // Seconds on board from stop i to stop j, riding on round the loop.
    double ride(size_t i, size_t j) const {
        // Both times are departures, so their gap includes the dwell at j, which a rider getting
        // off there does not sit through. With three hops of 100 s, at is 0, 120, 240 and round is
        // 360: stop 0 to 1 takes 120 - 20 = 100 s, and stop 2 to 1 wraps to -120 + 360 - 20 = 220
        // s.
        const double gap = at[j] - at[i];
        return (gap > 0.0 ? gap : gap + round) - CityTransit::DWELL;
    }
};

// Seconds the buses take over one segment: the assigned time of the
// direction driven when there is one, never faster than BUS_SPEED.
double segment_seconds(const CityTraffic* traffic, SegmentId segment, bool forward, double length) {
    const double own = length / CityTransit::BUS_SPEED;
    if (traffic == nullptr) return own;
    const std::optional<CityTraffic::SegmentFlow> flow = traffic->get_segment_flow(segment);
    if (!flow) return own;
    const double assigned = forward ? flow->forward.time : flow->backward.time;
    // A direction without lanes has time 0, and the maximum then falls back to the bus's own time.
    // For 90 m that is 10 s: an assigned 14 s gives 14, an assigned 6 s still gives 10.
    return std::isfinite(assigned) ? std::max(own, assigned) : own;
}

Timetable timetable(const CityTransit::Line& line, const CityTraffic* traffic, double per_worker) {
    Timetable t;
    const CityTransit::LinePlan& plan = line.plan;
    if (!plan.ok || plan.hops.size() < 2) return t;
    t.at.reserve(plan.hops.size());
    double clock = 0.0;
    for (const CityTransit::Hop& hop : plan.hops) {
        t.at.push_back(clock);
        double seconds = 0.0;
        for (size_t k = 0; k < hop.segments.size(); ++k) {
            seconds += segment_seconds(traffic, hop.segments[k], hop.forward[k] != 0, hop.lengths[k]);
        }
        // Adding the dwell after the push makes at[0] zero and each later entry a departure. It
        // also keeps the round above zero for the divisions below, as at least two hops each add
        // DWELL.
        clock += seconds + CityTransit::DWELL;
    }
    const int buses = std::clamp(line.buses, CityTransit::MIN_BUSES, CityTransit::MAX_BUSES);
    t.round = clock;
    t.headway = clock / buses;
    t.runs = true;
    if (per_worker > 0.0 && std::isfinite(per_worker)) {
        // Places an hour over trips an hour per commuter. Four buses on a 1200 s round have a
        // headway of 300 s and offer 4 * 60 * 3 = 720 places an hour; at 0.5 trips per commuter
        // that carries 1440 people.
        t.capacity = buses * CityTransit::BUS_PLACES * (3600.0 / clock) / per_worker;
    }
    return t;
}

// The car's mean speed over the assigned flows (harmonic, weighted by flow):
// what a commuter's car trip runs at; CAR_SPEED without flows.
double car_speed(const CityTraffic* traffic) {
    if (traffic == nullptr || !traffic->is_assigned()) return CityTransit::CAR_SPEED;
    const CityTraffic::Flows flows = traffic->get_flows();
    double vehicles = 0.0, hours = 0.0;
    const auto add = [&](double flow, double speed) {
        // A speed of 0 marks a direction without data, and skipping it avoids a division by zero.
        if (flow > 0.0 && speed > 0.0) {
            vehicles += flow;
            hours += flow / speed;
        }
    };
    for (size_t i = 0; i < flows.segments.size(); ++i) {
        add(flows.forward[i], flows.forward_speed[i]);
        add(flows.backward[i], flows.backward_speed[i]);
    }
    if (hours <= 0.0) return CityTransit::CAR_SPEED;
    // Dividing vehicles by summed hours per metre weights slow roads properly: 100 vehicles at 10
    // m/s and 100 at 5 m/s give 200 / 30, about 6.7 m/s, not 7.5.
    return std::min(CityTransit::CAR_SPEED, vehicles / hours);
}

// The stops within walking reach of nodes, asked once a node. Walking is
// never shorter than the straight line, so stops farther than MAX_WALK in a
// straight line are not asked about.
class StopReach {
public:
    StopReach(const CityNetwork& network, std::span<const CityTransit::Line> lines,
              const std::vector<Timetable>& tables, const CityTransit::Distance& walk)
        : graph_(network.route_graph()), lines_(lines), walk_(walk) {
        for (size_t l = 0; l < lines.size(); ++l) {
            // Skipping lines that do not run keeps their empty timetables out of every later ride
            // call.
            if (!tables[l].runs) continue;
            for (size_t s = 0; s < lines[l].plan.hops.size(); ++s) {
                const int32_t v = graph_->index_of(lines[l].plan.hops[s].from);
                if (v < 0) continue;
                stops_.push_back({int32_t(l), int32_t(s), graph_->position(v)});
            }
        }
    }

    // to_stop: walking from the node to the stops, else from the stops to it.
    // The answer stays valid until the next call of the same direction.
    const std::vector<Reach>& of(NodeId node, bool to_stop) {
        // Each direction has its own cache because choose holds one answer of each at the same
        // time, and an insertion into a flat_hash_map may move the values already in it. An
        // unknown node or one without stops is cached as an empty list.
        auto [it, fresh] = (to_stop ? from_ : to_).try_emplace(node);
        if (!fresh) return it->second;
        const int32_t v = graph_->index_of(node);
        if (v < 0) return it->second;
        const glm::dvec2 p = graph_->position(v);
        for (const Stop& stop : stops_) {
            if (glm::distance(p, stop.position) > CityTransit::MAX_WALK) continue;
            const NodeId at = lines_[size_t(stop.line)].plan.hops[size_t(stop.stop)].from;
            const double metres = to_stop ? walk_(node, at) : walk_(at, node);
            if (metres < 0.0 || metres > CityTransit::MAX_WALK || !std::isfinite(metres)) continue;
            it->second.push_back({stop.line, stop.stop, metres});
        }
        return it->second;
    }

private:
    struct Stop {
        int32_t line = 0;
        int32_t stop = 0;
        glm::dvec2 position{0.0};
    };
    std::shared_ptr<const RouteGraph> graph_;
    std::span<const CityTransit::Line> lines_;
    // Held by reference, as lines_ is a view: both must outlive this object.
    const CityTransit::Distance& walk_;
    std::vector<Stop> stops_;
    absl::flat_hash_map<NodeId, std::vector<Reach>> from_;
    absl::flat_hash_map<NodeId, std::vector<Reach>> to_;
};

// One pair's wish to ride, before the lines' capacities.
struct Wish {
    NodeId origin;
    NodeId destination;
    int32_t line = 0;
    NodeId board;
    double people = 0.0;
};

}  // namespace

int CityTransit::Choice::position(int64_t line) const {
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : int(it - lines.begin());
}

CityTransit::LinePlan CityTransit::plan_line(const CityNetwork& network, std::span<const NodeId> stops) {
    LinePlan plan;
    if (stops.size() < 2) {
        plan.error = "a line needs at least two stops";
        return plan;
    }
    plan.ok = true;
    for (size_t i = 0; i < stops.size(); ++i) {
        Hop hop;
        hop.from = stops[i];
        // The modulo closes the loop: stops A, B, C give the hops A to B, B to C and C to A.
        hop.to = stops[(i + 1) % stops.size()];
        CityNetwork::RouteQuery query;
        query.origin = hop.from;
        query.destination = hop.to;
        query.vehicle = CityNetwork::VEHICLE_BUS;
        const CityNetwork::Route route = network.find_route(query);
        hop.found = route.found && network.has_node(hop.from);
        if (hop.found) {
            hop.nodes.push_back(hop.from);
            for (const CityNetwork::RouteLeg& leg : route.legs) {
                for (size_t k = 0; k < leg.segments.size(); ++k) {
                    const std::optional<CityNetwork::SegmentInfo> s = network.get_segment(leg.segments[k]);
                    const double metres = s ? s->length : 0.0;
                    hop.segments.push_back(leg.segments[k]);
                    hop.forward.push_back(leg.forward[k]);
                    // Entry 0 of a leg's nodes is where the leg starts, which is already in
                    // hop.nodes, so only the far end of each segment is added.
                    hop.nodes.push_back(leg.nodes[k + 1]);
                    hop.lengths.push_back(metres);
                    hop.length += metres;
                }
            }
            hop.seconds = hop.length / BUS_SPEED;
        } else if (plan.ok) {
            plan.ok = false;
            plan.error = "no bus route from node " + std::to_string(hop.from.value()) + " to node " +
                         std::to_string(hop.to.value());
        }
        plan.length += hop.length;
        plan.seconds += hop.seconds + DWELL;
        plan.hops.push_back(std::move(hop));
    }
    return plan;
}

std::vector<CityTraffic::TripRow> CityTransit::bus_rows(const LinePlan& plan, int buses) {
    std::vector<CityTraffic::TripRow> rows;
    if (!plan.ok || plan.seconds <= 0.0) return rows;
    // Rounds an hour of all buses together, from the plan's own time and not the assigned one: 4
    // buses on a 1200 s round make 12.
    const double per_hour = std::clamp(buses, MIN_BUSES, MAX_BUSES) * 3600.0 / plan.seconds;
    std::vector<SegmentId> path;
    for (const Hop& hop : plan.hops) path.insert(path.end(), hop.segments.begin(), hop.segments.end());
    if (path.empty()) return rows;
    // The round closes on the first stop.
    const NodeId first = plan.hops.front().from;
    rows.emplace_back(first, first, per_hour, CityNetwork::VEHICLE_BUS, std::move(path));
    return rows;
}

double CityTransit::bus_share(double bus_seconds, double car_seconds) {
    // The negated comparisons catch NaN as well as infinity. The bus is tested first, so a pair
    // with neither way gets share 0.
    if (!(bus_seconds < INF)) return 0.0;
    if (!(car_seconds < INF)) return 1.0;
    // Equal costs give 0.5; a bus 300 s cheaper gives 1 / (1 + e^-1), about 0.73.
    return 1.0 / (1.0 + std::exp(LOGIT_SCALE * (bus_seconds - car_seconds)));
}

CityTransit::Choice CityTransit::choose(const CityNetwork& network, const Commuters& left,
                                        std::span<const Line> lines, const Distance& walk, const Distance& car,
                                        double per_worker, NodeId edge, const CityTraffic* traffic) {
    Choice choice;
    std::vector<Timetable> tables;
    tables.reserve(lines.size());
    for (const Line& line : lines) {
        tables.push_back(timetable(line, traffic, per_worker));
        // Lines that cannot run are listed too, with capacity 0, so that every list keeps the same
        // index as lines.
        choice.lines.push_back(line.id);
        choice.line_capacity.push_back(tables.back().capacity);
        choice.plans.push_back(line.plan);
    }
    choice.line_load.assign(lines.size(), 0.0);
    const bool any = std::any_of(tables.begin(), tables.end(), [](const Timetable& t) { return t.capacity > 0.0; });
    if (!any) return choice;

    const double car_mps = car_speed(traffic);
    StopReach reach(network, lines, tables, walk);
    std::vector<Wish> wishes;
    std::vector<double> wanted(lines.size(), 0.0);
    for (const auto& [origin, row] : left) {
        if (origin == edge) continue;
        for (const auto& [destination, people] : row) {
            if (destination == edge || destination == origin || !(people > 0.0)) continue;
            const std::vector<Reach>& on = reach.of(origin, true);
            if (on.empty()) continue;
            const std::vector<Reach>& off = reach.of(destination, false);
            double best = INF;
            Wish wish{origin, destination, 0, NodeId::none(), 0.0};
            for (const Reach& a : on) {
                const Timetable& t = tables[size_t(a.line)];
                if (t.capacity <= 0.0) continue;
                const std::vector<Hop>& hops = lines[size_t(a.line)].plan.hops;
                for (const Reach& b : off) {
                    // Riding needs one line for both ends, and a loop may stop twice at the same
                    // node, which would be a ride to nowhere.
                    if (b.line != a.line || hops[size_t(b.stop)].from == hops[size_t(a.stop)].from) continue;
                    // Walks of 130 m at each end cost 1.5 * 200 = 300 s, a 300 s headway 225 s, a
                    // ride of 100 s and the penalty of 120 s bring it to 745. On equal costs the
                    // earlier find stays.
                    const double cost = WALK_WEIGHT * (a.metres + b.metres) / WALK_SPEED +
                                        WAIT_WEIGHT * 0.5 * t.headway + t.ride(size_t(a.stop), size_t(b.stop)) +
                                        BUS_PENALTY;
                    if (cost < best) {
                        best = cost;
                        wish.line = a.line;
                        wish.board = hops[size_t(a.stop)].from;
                    }
                }
            }
            if (!(best < INF)) continue;
            const double metres = car(origin, destination);
            // A negative distance means no car route, and the infinite cost then puts the whole
            // pair on the bus. Against a bus cost of 745, a drive of 5500 m at 11 m/s costs 500 +
            // 180 = 680 s and leaves the bus a share of about 0.45.
            const double car_seconds = metres >= 0.0 ? metres / car_mps + CAR_TERMINAL : INF;
            wish.people = std::min(people, people * bus_share(best, car_seconds));
            if (!(wish.people > 0.0)) continue;
            wanted[size_t(wish.line)] += wish.people;
            wishes.push_back(wish);
        }
    }

    // A full line takes the same share of every pair that wants it: the
    // share is trimmed until the riders, summed as below, fit the line.
    std::vector<double> scale(lines.size(), 1.0);
    for (size_t l = 0; l < lines.size(); ++l) {
        const double cap = choice.line_capacity[l];
        if (wanted[l] <= cap) continue;
        // A line without capacity collects no wishes, so wanted is above zero here. With room for
        // 1440 and 1800 wanting to ride, s starts at 0.8. Those trimmed away are not offered
        // another line.
        double s = cap / wanted[l];
        for (int round = 0; round < 16; ++round) {
            double sum = 0.0;
            for (const Wish& w : wishes) {
                if (size_t(w.line) == l) sum += w.people * s;
            }
            if (sum <= cap) break;
            // Rounding can leave the sum just above cap with cap / sum too close to 1 to change s;
            // nextafter makes s smaller on each pass regardless.
            s = std::nextafter(s * (cap / sum), 0.0);
        }
        scale[l] = s;
    }
    // The same products are added in the same order as in the trimming loop, so line_load comes
    // out as the very sum compared with cap there. Another order could round differently.
    for (const Wish& w : wishes) {
        const double people = w.people * scale[size_t(w.line)];
        if (!(people > 0.0)) continue;
        choice.riders[{w.origin, w.destination}] = people;
        choice.line_load[size_t(w.line)] += people;
        choice.boardings[w.board] += people;
    }
    for (const auto& [pair, people] : choice.riders) choice.total += people;
    return choice;
}

}  // namespace knotwork
