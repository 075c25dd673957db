#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/city/kinds/edit_result.hpp"
#include "knotwork/city_junction.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;
class CityFlows;
class CityHistory;

// The bridge between the city and the junction designer of the road
// network package: whether a junction can be redesigned (in the player's
// words), the bundle the designer opens (turning flows of the last traffic
// assignment or placeholder demand, the money as budget, a seed, the
// buildings around, the stored design), and an accepted design applied as
// one undoable edit. Main thread only.
class JunctionRedesign {
public:
    using Json = nlohmann::ordered_json;

    // The zone (m) handed to the package's check and export.
    static constexpr double ZONE = 46.0;
    // Vehicles an hour an arm when there are no flows, and their turns.
    static constexpr int PLACEHOLDER_RATE = 240;
    static constexpr double DEFAULT_TURNS[3] = {0.25, 0.5, 0.25};  // L, S, R

    struct Check {
        bool ok = false;
        std::string reason;  // the package's word; empty when ok
        std::string text;    // the player's words; empty when ok
    };

    JunctionRedesign(City& city, CityHistory& history) : city(city), history(history) {}

    City& city;
    CityHistory& history;
    // The package's junction object; its last error says why a bundle failed.
    knotwork::CityJunction junction;
    // The traffic scheduler, or none (set by the main scene).
    CityFlows* flows = nullptr;

    Check check(knotwork::NodeId node);
    static std::string reason_text(std::string_view reason);

    // Whether the flows a bundle reads are up to date, without waiting: a
    // finished assignment is adopted and an out-of-date one started on the
    // scheduler's worker. True with no scheduler. The bundle, once this
    // answers true, is the one a waiting bundle() gives.
    bool flows_ready();
    // The designer's bundle, or {} when the node is not eligible or the
    // package fails (junction's last error says why). Brings the flows up to
    // date first, waiting for them (CityFlows::ensure_fresh).
    Json bundle(knotwork::NodeId node);
    // A 31-bit hash of the node and the road graph's text.
    std::int64_t seed_for(knotwork::NodeId node) const;
    // Applies a design through the undo history; {"cancelled"} when not confirmed.
    struct Accepted : EditResult {
        bool changed = false;
    };
    Accepted accept(const Json& bundle, const Json& layout, bool confirmed = true);

    // Demand by arm segment id text: {"rate", "turns": {"L", "S", "R"},
    // "mix": {"car", "lorry", "bus"}} from the assignment's turning flows
    // (arms without flow left out), or the placeholder for every arm with
    // entering lanes.
    Json demand_from_flows(knotwork::NodeId node, const knotwork::CityJunction::Check& arms) const;
    static Json placeholder_demand(const knotwork::CityJunction::Check& arms);
    // The vehicle mix entering the node by an arm segment.
    Json vehicle_mix(knotwork::NodeId node, knotwork::SegmentId segment) const;
};

}  // namespace quarrow
