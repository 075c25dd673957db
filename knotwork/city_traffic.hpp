#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "knotwork/id.hpp"
#include "knotwork/junction_moves.hpp"
#include "knotwork/node_control.hpp"
#include "knotwork/path_assignment.hpp"
#include "knotwork/vehicle_class.hpp"

namespace knotwork {

class CityNetwork;
class TrafficVehicles;
struct AssignedTraffic;

// The traffic of a city: trips assigned to the road graph at user
// equilibrium, with congestion on the roads and delays at junctions by their
// control, and the live vehicles of a region that follow the assigned flows.
//
// assign() turns the road graph into an assignment network (one link per
// direction that has lanes, one movement per pair of arms at a node) and
// solves it (PathAssignment). The results stay until the next successful
// assign or take_assignment; another object may take them.
//
// An object and the graph it is given serve one thread at a time.
class CityTraffic {
public:
    // Congestion levels 0 to 3 from the volume over capacity; LEVEL_HEAVY and
    // above count as busy.
    static constexpr int LEVEL_HEAVY = 2;
    static constexpr int LEVEL_MAX = 3;
    static constexpr double LEVEL_RATIOS[3] = {0.6, 0.85, 1.0};

    // Limits of segments that set_segment_limits never named.
    static constexpr double DEFAULT_SPEED = 13.9;           // m/s
    static constexpr double DEFAULT_LANE_CAPACITY = 900.0;  // vehicles an hour per lane

    // Junctions.
    static constexpr double SATURATION_FLOW = 1800.0;  // pce an hour per lane at a green signal
    static constexpr double DEFAULT_GREEN = 25.0;      // s, each phase of a signal without phases
    static constexpr double LOST_TIME = 4.0;           // s, amber and all-red after each phase
    static constexpr double STOP_DELAY = 4.0;          // s, coming to a halt and starting again

    // Passenger-car equivalents of the vehicle classes (CityNetwork::VEHICLE_*).
    static constexpr double PCE[6] = {1.0, 2.0, 2.0, 2.5, 1.5, 2.0};

    // Vehicles an hour of a class from one node to another. A row with a
    // path (segment ids in travel order from the origin, ending at the
    // destination) is loaded on exactly those segments, and on the junction
    // movements between them that the junctions allow, and never re-routed;
    // a path that does not join up from origin to destination over lanes in
    // its direction leaves the row unrouted. Buses drive their lines so.
    struct TripRow {
        NodeId origin;
        NodeId destination;
        double per_hour = 0.0;
        VehicleClass vehicle = VehicleClass::CAR;
        std::vector<SegmentId> path;

        TripRow() = default;
        TripRow(NodeId from, NodeId to, double rate, VehicleClass cls, std::vector<SegmentId> segments = {})
            : origin(from), destination(to), per_hour(rate), vehicle(cls), path(std::move(segments)) {}
    };

    struct AssignResult {
        bool ok = false;
        std::string error;
        int64_t routed = 0;    // rows assigned (or carrying nothing)
        int64_t unrouted = 0;  // rows naming unknown nodes, with a bad rate, or without a route
        double gap = 0.0;      // relative gap reached
        int iterations = 0;
        double milliseconds = 0.0;
        bool warm = false;     // started from the previous solution
        bool stalled = false;  // stopped because its gap stopped falling
    };

    // Parallel lists over the segments that carry vehicles, ascending ids.
    struct Flows {
        std::vector<SegmentId> segments;
        std::vector<double> forward;   // vehicles an hour, a to b
        std::vector<double> backward;
        std::vector<int> forward_level;
        std::vector<int> backward_level;
        std::vector<double> forward_speed;  // congested m/s, 0: no data (no lane that way)
        std::vector<double> backward_speed;
    };

    struct DirectionFlow {
        double flow = 0.0;   // vehicles an hour
        double time = 0.0;   // seconds to traverse (0 without lanes)
        double ratio = 0.0;  // volume over capacity
        std::vector<double> by_class;  // vehicles an hour per class
    };

    struct SegmentFlow {
        DirectionFlow forward;
        DirectionFlow backward;
    };

    struct TurnFlow {
        SegmentId from_segment;
        SegmentId to_segment;
        double per_hour = 0.0;
    };

    struct Movement {
        bool allowed = false;
        double flow = 0.0;     // vehicles an hour
        double delay = 0.0;    // seconds
        SegmentId from_segment;
        SegmentId to_segment;
        char turn_char = 'S';  // L, S, R or U
        double ratio = 0.0;    // volume (with the flows sharing its lanes) over capacity
        double capacity = 0.0; // pce an hour
    };

    struct NodeLoad {
        double delay = 0.0;  // flow-weighted mean over the movements, s
        double flow = 0.0;   // vehicles an hour through the node
        NodeControl control = NodeControl::NONE;  // in force
        double cycle = 0.0;  // signal cycle, s (0 without signals)
        std::vector<Movement> movements;
    };

    struct VehicleState {
        std::vector<int64_t> ids;
        std::vector<glm::dvec3> positions;  // (x, y, height)
        std::vector<glm::dvec3> previous_positions;
        std::vector<uint8_t> kinds;         // vehicle class
        std::vector<float> headings;        // radians, plan angle counter-clockwise from east
        std::vector<float> previous_headings;
    };

    CityTraffic();
    ~CityTraffic();
    CityTraffic(const CityTraffic&) = delete;
    CityTraffic& operator=(const CityTraffic&) = delete;

    // Seeds the live vehicles and drops them.
    void reset(uint64_t seed);
    bool junction_controls() const { return junction_controls_; }
    void set_junction_controls(bool on) { junction_controls_ = on; }

    // Solver settings: stop at this relative gap, after this many
    // milliseconds or after this many iterations, whichever first; threads 0
    // uses the cores this process may run on less one kept for the main
    // thread.
    void set_target_gap(double gap) { options_.target_gap = gap; }
    void set_time_budget_ms(double ms) { options_.time_budget_ms = ms; }
    void set_max_iterations(int n) { options_.max_iterations = n; }
    // Stop a solve whose gap has stopped falling (PathAssignment::Options::
    // stall_passes; 0, the default, never).
    void set_stall(int passes, double factor) {
        options_.stall_passes = passes;
        options_.stall_factor = factor;
    }
    void set_threads(int threads) { options_.threads = threads; }
    void set_warm_start(bool on) { options_.warm_start = on; }

    // Speeds (m/s) and lane capacities (vehicles an hour) by segment, all
    // replacing the earlier ones; false with get_last_error, nothing
    // changed, for lists of different lengths or a value that is not finite
    // and positive.
    bool set_segment_limits(std::span<const SegmentId> ids, std::span<const double> speeds,
                            std::span<const double> capacities);
    // Node id (decimal text) to {"arrows": {segment id text: [lane texts]},
    // "phases": [{"moves": [[from, to], ...], "green": seconds}], "major":
    // [segment ids]}, kept as a copy. False with get_last_error, nothing
    // changed, for a malformed rule, or one naming a segment that the last
    // segment limits do not know.
    bool set_node_rules(const nlohmann::ordered_json& rules);
    void clear_node_rules();
    const std::string& get_last_error() const { return last_error_; }

    [[nodiscard]] AssignResult assign(const CityNetwork& network, std::span<const TripRow> rows);
    // Takes another object's assignment (its results, not its solver);
    // false with get_last_error when it has none.
    bool take_assignment(const CityTraffic& other);
    // The same, handing the assignment it replaces (none without one) to
    // `replaced` instead of freeing it here, so that the caller may free it
    // on another thread; nothing is handed out when it fails.
    bool take_assignment(const CityTraffic& other, std::shared_ptr<const void>& replaced);

    bool is_assigned() const { return assigned_ != nullptr; }
    Flows get_flows() const;
    // Changes exactly when the flows change; 0 without an assignment.
    uint64_t get_flow_hash() const;
    std::optional<SegmentFlow> get_segment_flow(SegmentId segment) const;
    // Movements with flow at a node.
    std::vector<TurnFlow> get_turns(NodeId node) const;
    // Empty for a node the assignment does not know.
    std::optional<NodeLoad> get_node_load(NodeId node) const;

    // Live vehicles on a region of segments.
    std::vector<SegmentId> get_region() const;
    void set_region_segments(std::span<const SegmentId> segments);
    void clear_region();
    // Moves the vehicles on by game seconds in fixed sub-steps; answers the
    // number of vehicles alive.
    int advance(double seconds);
    VehicleState get_vehicle_state() const;
    // How far the time is past the last sub-step, in sub-steps (0 to 1):
    // positions are drawn blended from previous_positions by this much.
    double get_interpolation() const;

private:
    struct Limits {
        double speed = DEFAULT_SPEED;
        double lane_capacity = DEFAULT_LANE_CAPACITY;
    };
    bool fail(std::string error);
    // Hands the solver's routes over to a graph of another shape.
    void carry_routes(const std::vector<int64_t>& node_ids, const AssignedTraffic& out,
                      const AssignmentNetwork& net);

    uint64_t seed_ = 0;
    bool junction_controls_ = false;
    PathAssignment::Options options_;
    std::map<SegmentId, Limits> limits_;
    std::map<NodeId, JunctionMoves::Rule> rules_;
    std::string last_error_;
    PathAssignment solver_;
    // The graph the solver's routes are on: node ids by index, segment id x 2
    // + direction by link, and (from link, to link) by turn.
    std::vector<int64_t> solved_nodes_;
    std::vector<int64_t> solved_links_;
    std::vector<std::pair<int32_t, int32_t>> solved_turns_;
    // What the last assignment left: shared with objects that took it, never changed.
    std::shared_ptr<const AssignedTraffic> assigned_;
    std::unique_ptr<TrafficVehicles> vehicles_;
};

}  // namespace knotwork
