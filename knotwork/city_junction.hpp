#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "knotwork/id.hpp"
#include "knotwork/junction_layout.hpp"

namespace knotwork {

class CityNetwork;

// Redesigning one crossroads of the road graph (docs/junction_design.md):
// whether a node can be redesigned, the bundle the junction designer opens
// (the arms, the demand, the buildings around, the budget, the design as it
// stands), the import of a designed layout into the graph in place, with its
// price, the node rule the traffic model takes for it, and the estimate of
// the delays a layout gives the bundle's demand, worked out by the traffic
// model's own junction model (JunctionMoves, JunctionDelay).
//
// An object and the graph it is given serve one thread at a time.
class CityJunction {
public:
    using Json = nlohmann::ordered_json;

    static constexpr std::string_view BUNDLE_FORMAT = "knotwork.junction_bundle";
    static constexpr int BUNDLE_VERSION = 1;
    // The zone (square side, m) when the options give none.
    static constexpr double DEFAULT_ZONE = 46.0;
    // The segment flag bit of a highway ramp.
    static constexpr int64_t RAMP_FLAG = 8;
    // An arm climbs (a bridge or tunnel approach) when a point of it within
    // half the zone stands more than GRADE_ALLOW + GRADE_SLOPE x its plan
    // distance above or below the node.
    static constexpr double GRADE_ALLOW = 0.5;
    static constexpr double GRADE_SLOPE = 0.06;
    // Footprint: lane and pavement widths, and a roundabout's island.
    static constexpr double LANE_WIDTH = 3.5;
    static constexpr double PAVEMENT = 2.0;
    static constexpr double ROUNDABOUT_ISLAND = 8.0;  // radius, m
    // Prices, whole dollars: a lane added or taken away per metre of the
    // arm's segment, the controls (as the city's control prices), repainted
    // arrows per arm, a new signal plan, a new major road.
    static constexpr double LANE_METRE = 4.0;
    static constexpr std::array<int64_t, JunctionLayout::CONTROLS> CONTROL_PRICE{0, 200, 300, 3000, 6000};
    static constexpr int64_t ARROWS_PRICE = 50;
    static constexpr int64_t TIMING_PRICE = 100;
    static constexpr int64_t MAJOR_PRICE = 100;
    // Placeholder lane capacity of an arm the bundle gives none for.
    static constexpr double LANE_CAPACITY = 900.0;

    // One arm in its compass slot.
    struct Arm {
        SegmentId segment;
        int in = 0;
        int out = 0;
        glm::dvec2 direction{1.0, 0.0};  // from the node along the arm
        int order = 0;                   // place in CityNetwork::get_control_arms
    };
    struct Check {
        bool ok = false;
        // "node", "arms", "ramp", "grade" or "lanes" when not ok.
        std::string reason;
        std::array<Arm, 4> arms;  // N, E, S, W when ok
    };

    struct ImportResult {
        bool ok = false;
        std::string error;   // the player's words
        std::string reason;  // "node", "arms", ..., "layout", "bundle", "protected", "budget"
        int64_t cost = 0;
        bool changed = false;
        std::vector<int64_t> demolished;  // ids of the bundle's plots cleared
    };

    struct Movement {
        int from = 0;  // slots
        int to = 0;
        char turn = 'S';
        bool allowed = false;
        double flow = 0.0;   // vehicles an hour of the demand
        double delay = 0.0;  // s
        double ratio = 0.0;
    };
    struct Estimate {
        bool ok = false;
        std::string error;
        double delay = 0.0;    // flow-weighted over the allowed movements, s
        double flow = 0.0;     // vehicles an hour that pass
        double blocked = 0.0;  // vehicles an hour whose movement the design forbids
        double cycle = 0.0;
        std::vector<Movement> movements;
        std::vector<int> major;  // give way and stop: the slots of the major road, as the model takes it
    };

    // Whether the node is a crossroads the designer takes, and its arms.
    Check check(const CityNetwork& network, NodeId node, double zone) const;
    // The designer's bundle (docs/junction_design.md), or {} with
    // get_last_error when the node is not eligible. Options: "zone",
    // "budget", "seed", "name", "demand" (by arm segment id), "plots",
    // "meta", "layout" (a stored design), "rule" (the node's rule as the
    // traffic model has it), "lane_capacity" (by arm segment id).
    Json export_bundle(const CityNetwork& network, NodeId node, const Json& options);
    // Brings the layout into the graph in place (nothing changes when
    // `apply` is false, or on any refusal); answers its price and the plots
    // it clears.
    ImportResult import_layout(CityNetwork& network, const Json& bundle, const Json& layout, bool apply = true);
    // {"ok": true, "rule": {"arrows", "phases", "major"}} for the traffic
    // model, only the parts that say something; {"ok": false, "error"} for
    // a layout that does not fit the node.
    Json junction_rule(const CityNetwork& network, NodeId node, const Json& layout) const;
    // The delays the layout gives the bundle's demand.
    Estimate estimate(const Json& bundle, const JunctionLayout& layout) const;
    Estimate estimate(const Json& bundle, const Json& layout) const;
    // What building the design costs against the bundle's original, from the
    // bundle alone (the designer's price line): the same figures
    // import_layout answers while the graph is as the bundle found it.
    struct Quote {
        int64_t cost = 0;
        bool changed = false;
        bool protected_plot = false;      // a plot that must stay is in the way
        std::vector<int64_t> demolished;  // plot ids
        int64_t demolished_price = 0;
    };
    static Quote quote(const Json& bundle, const JunctionLayout& design);
    // Price of building `design` where `current` stands, without plots.
    static int64_t price(const JunctionLayout& current, const JunctionLayout& design,
                         const std::array<double, 4>& arm_lengths);

    // The layout of the junction as the graph has it, with the rule's parts.
    static JunctionLayout current_layout(const CityNetwork& network, NodeId node, const Check& c, const Json& rule);

    const std::string& get_last_error() const { return last_error_; }

private:
    std::string last_error_;
};

}  // namespace knotwork
