/*
 * Turns a road node and the city's last traffic assignment into the input of the junction
 * designer, and hands a finished layout back to the city. A bundle starts with the package's
 * eligibility check, then brings the flows up to date, and only then reads turning counts and
 * vehicle mix from them. When they yield no demand at all, placeholder figures take their place.
 * Accepting a layout runs through the undo history, so the city and history references must
 * outlive this object.
 */
#include "app/junction/junction_redesign.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/stable_hash.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {

using Json = JunctionRedesign::Json;

namespace {

// The order matches the columns of the turn totals and of DEFAULT_TURNS, so a share's position
// alone decides its letter.
constexpr const char* LETTERS[3] = {"L", "S", "R"};

Json turns_json(const double shares[3]) {
    Json t = Json::object();
    for (int k = 0; k < 3; ++k) t[LETTERS[k]] = shares[k];
    return t;
}

}  // namespace

JunctionRedesign::Check JunctionRedesign::check(knotwork::NodeId node) {
    const knotwork::CityJunction::Check c = junction.check(city.network, node, ZONE);
    Check out;
    out.ok = c.ok;
    if (!c.ok) {
        out.reason = c.reason;
        out.text = reason_text(c.reason);
    }
    return out;
}

// Codes are matched exactly. An unlisted one still gives a sentence that quotes it, so "xyz" ends
// in "(xyz).".
std::string JunctionRedesign::reason_text(std::string_view reason) {
    if (reason == "node") return "There is no junction here.";
    if (reason == "arms") return "Only crossroads with four roads can be redesigned for now.";
    if (reason == "grade") {
        return "A road here climbs onto a bridge or into a tunnel: grade-separated junctions are built with the road "
               "tool's height control, not redesigned.";
    }
    if (reason == "ramp") return "A highway ramp meets here: merges and diverges are built for you, not redesigned.";
    if (reason == "lanes") return "Too many lanes: the editor takes at most 3 each way.";
    return "This junction cannot be redesigned (" + std::string(reason) + ").";
}

bool JunctionRedesign::flows_ready() { return flows == nullptr || flows->make_fresh(); }

// Falls back to cars alone when there is no assignment, no such segment or no counted flow, so the
// three shares add up to 1 in every case.
Json JunctionRedesign::vehicle_mix(knotwork::NodeId node, knotwork::SegmentId segment) const {
    const Json cars{{"car", 1.0}, {"lorry", 0.0}, {"bus", 0.0}};
    if (!city.traffic || !city.traffic->is_assigned()) return cars;
    const std::optional<knotwork::CityTraffic::SegmentFlow> f = city.traffic->get_segment_flow(segment);
    const std::optional<knotwork::CityNetwork::SegmentInfo> s = city.network.get_segment(segment);
    if (!f || !s) return cars;
    // Forward runs from end a to end b, so traffic entering at end a is the backward flow.
    const std::vector<double>& by = (s->a == node ? f->backward : f->forward).by_class;
    const auto of = [&](knotwork::VehicleClass c) {
        const auto i = static_cast<std::size_t>(knotwork::index(c));
        // A class beyond the end of the list counts as no vehicles.
        return i < by.size() ? by[i] : 0.0;
    };
    using N = knotwork::CityNetwork;
    const double bus = of(N::VEHICLE_BUS) + of(N::VEHICLE_TRANSIT);
    const double lorry = of(N::VEHICLE_LORRY) + of(N::VEHICLE_GOODS) + of(N::VEHICLE_SERVICE);
    const double car = of(N::VEHICLE_CAR);
    // Only the classes summed above count. With 140 cars, 40 in the lorry group and 20 in the bus
    // group the total is 200 and the shares are 0.7, 0.2 and 0.1.
    const double total = bus + lorry + car;
    if (total <= 0.0) return cars;
    return Json{{"car", car / total}, {"lorry", lorry / total}, {"bus", bus / total}};
}

// Needs the arms of a check that passed, because arm positions 0 to 3 are read as compass
// directions.
Json JunctionRedesign::demand_from_flows(knotwork::NodeId node, const knotwork::CityJunction::Check& arms) const {
    Json demand = Json::object();
    if (!city.traffic || !city.traffic->is_assigned()) return demand;
    double totals[4][3] = {};
    const auto slot = [&](knotwork::SegmentId s) {
        for (int i = 0; i < 4; ++i) {
            if (arms.arms[static_cast<std::size_t>(i)].segment == s) return i;
        }
        return -1;
    };
    for (const knotwork::CityTraffic::TurnFlow& t : city.traffic->get_turns(node)) {
        const int from = slot(t.from_segment), to = slot(t.to_segment);
        // Turns to or from a segment that is no arm are skipped, and so are U-turns: their step of
        // 0 would index column -1 below.
        if (from < 0 || to < 0 || from == to) continue;
        // N 0, E 1, S 2, W 3: one arm on is a left turn, two straight on, three right.
        const int step = (to - from + 4) % 4;
        totals[from][step - 1] += t.per_hour;
    }
    for (int i = 0; i < 4; ++i) {
        const double total = totals[i][0] + totals[i][1] + totals[i][2];
        if (total <= 0.0) continue;
        // Shares come from the unrounded total; 30, 90 and 30 vehicles give a rate of 150 and
        // shares of 0.2, 0.6 and 0.2.
        const double shares[3] = {totals[i][0] / total, totals[i][1] / total, totals[i][2] / total};
        const knotwork::SegmentId seg = arms.arms[static_cast<std::size_t>(i)].segment;
        demand[std::to_string(seg.value())] = {{"rate", std::round(total)}, {"turns", turns_json(shares)},
                                               {"mix", vehicle_mix(node, seg)}};
    }
    return demand;
}

// Unlike demand from flows, these entries carry no "mix".
Json JunctionRedesign::placeholder_demand(const knotwork::CityJunction::Check& arms) {
    Json demand = Json::object();
    for (const knotwork::CityJunction::Arm& a : arms.arms) {
        if (a.in <= 0) continue;
        demand[std::to_string(a.segment.value())] = {{"rate", PLACEHOLDER_RATE}, {"turns", turns_json(DEFAULT_TURNS)}};
    }
    return demand;
}

// The same node and network text give the same seed, while a change in that text normally gives
// another. The mask keeps the result between 0 and 2147483647, so the cast cannot turn it
// negative.
std::int64_t JunctionRedesign::seed_for(knotwork::NodeId node) const {
    engine::StableHasher h;
    h.add(node.value());
    h.add(city.network.to_json());
    return static_cast<std::int64_t>(h.digest() & 0x7FFFFFFFull);
}

Json JunctionRedesign::bundle(knotwork::NodeId node) {
    const knotwork::CityJunction::Check c = junction.check(city.network, node, ZONE);
    if (!c.ok) {
        (void)junction.export_bundle(city.network, node, Json::object());  // words the last error
        return Json::object();
    }
    // Must come before the demand is read, since the turning flows and the mix are taken from the
    // assignment this brings up to date.
    if (flows != nullptr) flows->ensure_fresh();
    Json demand = demand_from_flows(node, c);
    std::string source = "flows";
    // The placeholder replaces the demand as a whole. If even one arm has flow, the arms without
    // any stay left out.
    if (demand.empty()) {
        demand = placeholder_demand(c);
        source = "placeholder";
    }
    Json options = Json::object();
    options["zone"] = ZONE;
    // A city in debt gets a budget of 0, not a negative one.
    options["budget"] = std::max<std::int64_t>(0, city.money);
    options["seed"] = seed_for(node);
    options["name"] = "Junction " + std::to_string(node.value());
    options["demand"] = std::move(demand);
    options["plots"] = city.building_footprints();
    options["meta"] = {{"app", "quarrow"}, {"demand", source}};
    if (const CityJunctionControls::Rule* rule = city.junction_controls.rule(node)) options["rule"] = rule->to_json();
    Json capacities = Json::object();
    for (const knotwork::CityJunction::Arm& a : c.arms) {
        capacities[std::to_string(a.segment.value())] = city.segment_type(a.segment).lane_capacity;
    }
    options["lane_capacity"] = std::move(capacities);
    // Designs are keyed by the node id as decimal text; an entry that is not a map is passed over.
    if (const auto it = city.junction_designs.find(std::to_string(node.value()));
        it != city.junction_designs.end() && it->second.is_object()) {
        options["layout"] = it->second;
    }
    return junction.export_bundle(city.network, node, options);
}

JunctionRedesign::Accepted JunctionRedesign::accept(const Json& bundle, const Json& layout, bool confirmed) {
    Accepted out;
    // Returns before the history is touched, so a cancelled design neither changes the city nor
    // enters the undo history.
    if (!confirmed) {
        out.reason = "cancelled";
        return out;
    }
    const City::JunctionResult r = history.run([&] { return city.apply_junction(junction, bundle, layout); });
    out.ok = r.ok;
    out.error = r.error;
    out.reason = r.reason;
    out.cost = r.cost;
    out.changed = r.changed;
    return out;
}

}  // namespace quarrow
