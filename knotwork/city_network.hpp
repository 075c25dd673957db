#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "knotwork/id.hpp"
#include "knotwork/id_table.hpp"
#include "knotwork/node_control.hpp"
#include "knotwork/route_graph.hpp"
#include "knotwork/vehicle_class.hpp"

namespace knotwork {

struct NetworkRecord;

// The road graph of a city: nodes joined by segments, each segment a 3D
// polyline (x, y, height) from its node a to its node b with a list of lanes.
//
// Plan metres with +y north; ids are small sequential 64-bit numbers (0 is
// "none"), never reused by one graph, and kept exactly by to_dict/load_dict.
// Every edit is recorded in a change record that take_changes() hands out.
// Routing runs on an immutable RouteGraph built by the first route after an
// edit.
//
// A graph is a plain value: a copy behaves as an independent graph (it may
// share the immutable routing graph, never anything that changes). The const
// reads, routing included, may run on several threads at once while no thread
// edits.
class CityNetwork {
public:
    // Vehicle classes (a class mask is vehicle_bit(class)).
    static constexpr VehicleClass VEHICLE_CAR = VehicleClass::CAR;
    static constexpr VehicleClass VEHICLE_BUS = VehicleClass::BUS;
    static constexpr VehicleClass VEHICLE_TRANSIT = VehicleClass::TRANSIT;
    static constexpr VehicleClass VEHICLE_LORRY = VehicleClass::LORRY;
    static constexpr VehicleClass VEHICLE_GOODS = VehicleClass::GOODS;
    static constexpr VehicleClass VEHICLE_SERVICE = VehicleClass::SERVICE;
    static constexpr int VEHICLE_COUNT = VEHICLE_CLASS_COUNT;

    // Node controls.
    static constexpr NodeControl CONTROL_NONE = NodeControl::NONE;
    static constexpr NodeControl CONTROL_PRIORITY = NodeControl::PRIORITY;
    static constexpr NodeControl CONTROL_SIGNALS = NodeControl::SIGNALS;
    static constexpr NodeControl CONTROL_ROUNDABOUT = NodeControl::ROUNDABOUT;

    // Node flag bit: the priority control is a stop rather than a give way.
    static constexpr int64_t NODE_STOP = 1;

    // Kinds of route legs.
    static constexpr int LEG_DRIVE = 0;
    static constexpr int LEG_WALK = 1;

    // Who may use a segment: one bit per vehicle class (vehicle_bit), plus
    // walking along it and crossing it on foot. Vehicles also need a lane in
    // their direction of travel.
    static constexpr uint32_t ACCESS_VEHICLES = (1u << VEHICLE_COUNT) - 1u;
    static constexpr uint32_t ACCESS_WALK = 1u << 8;
    static constexpr uint32_t ACCESS_CROSS = 1u << 9;
    static constexpr uint32_t ACCESS_ROAD = ACCESS_VEHICLES | ACCESS_WALK | ACCESS_CROSS;
    static constexpr uint32_t ACCESS_FOOTPATH = ACCESS_WALK | ACCESS_CROSS;
    // The bits an access mask may have (the unnamed ones are kept, unused):
    // edits refuse, and loads refuse, any other.
    static constexpr uint32_t ACCESS_BITS = 0x3ffu;
    static constexpr bool valid_access(int64_t access) {
        return access >= 0 && (access & ~int64_t{ACCESS_BITS}) == 0;
    }

    // Default distance within which a new road end joins a node or a segment.
    static constexpr double SNAP_DISTANCE = 0.6;
    // Roads whose heights differ by this much or more where they cross do not
    // meet there (one passes over the other).
    static constexpr double PASS_HEIGHT = 4.0;
    // Ids stay below this (exact as JSON reals too).
    static constexpr int64_t MAX_ID = (int64_t{1} << 47) - 1;
    // Most lanes one segment may have, and most points of one segment.
    static constexpr int MAX_LANES = 32;
    static constexpr int MAX_SEGMENT_POINTS = 100000;

    // The "format" key and "version" of to_dict.
    static constexpr const char* FORMAT = "knotwork.network";
    static constexpr int VERSION = 1;

    // Result of an edit: ok, or an error in the player's words. On success
    // `segments` and `nodes` list the ids the edit made (ascending).
    struct [[nodiscard]] EditResult {
        bool ok = false;
        std::string error;
        std::vector<SegmentId> segments;
        std::vector<NodeId> nodes;
    };

    struct Lane {
        bool forward = true;  // runs from the segment's a end to its b end
    };

    struct NodeInfo {
        NodeId id;
        glm::dvec3 position{0.0};         // (x, y, height)
        std::vector<SegmentId> segments;   // ids of the segments that meet here, ascending
        NodeControl control = CONTROL_NONE;
        int64_t flags = 0;
    };

    struct SegmentInfo {
        SegmentId id;
        NodeId a;
        NodeId b;
        std::vector<glm::dvec3> points;  // from a to b, (x, y, height)
        std::vector<Lane> lanes;
        int64_t flags = 0;               // given by the caller, kept unchanged
        uint32_t access = ACCESS_ROAD;
        double length = 0.0;             // metres along the 3D points
    };

    // One road entering a node, for junction controls.
    struct ControlArm {
        SegmentId segment;
        int in = 0;                      // lanes entering the node
        int out = 0;                     // lanes leaving it
        glm::dvec2 direction{1.0, 0.0};  // unit plan vector from the node along the arm
    };

    struct StopCheck {
        bool ok = false;
        std::string reason;  // "node", "serves", "walk" or "crossing" when not ok
    };

    // A route query. With max_walk set it is a walking query: the traveller
    // walks at most max_walk metres from the origin, and may then board a
    // `vehicle` at a node of board_at (any node reached on foot when board_at
    // is absent) to drive the rest of the way.
    struct RouteQuery {
        NodeId origin;
        NodeId destination;
        VehicleClass vehicle = VEHICLE_CAR;
        std::optional<double> max_walk;
        std::optional<std::vector<NodeId>> board_at;
    };

    struct RouteLeg {
        int kind = LEG_DRIVE;
        std::vector<SegmentId> segments;  // in travel order
        std::vector<int> forward;       // per segment: 1 when travelled from a to b, else 0
        std::vector<NodeId> nodes;    // one more than segments; entry 0 is where the leg starts
        double length = 0.0;
    };

    struct Route {
        bool found = false;
        std::vector<RouteLeg> legs;
        double length = 0.0;  // total over the legs
    };

    // The change record: ids of the segments and nodes changed (made, edited or
    // removed) since the last take_changes, in the order of their first change;
    // `all` when everything may have changed (clear, or a load that changed
    // more than a quarter of the graph). A smaller load records what differs,
    // a changed segment with its end nodes.
    struct Changes {
        bool all = false;
        std::vector<SegmentId> segments;
        std::vector<NodeId> nodes;
    };

    CityNetwork();
    CityNetwork(const CityNetwork& other);
    CityNetwork(CityNetwork&& other) noexcept;
    CityNetwork& operator=(const CityNetwork& other);
    CityNetwork& operator=(CityNetwork&& other) noexcept;
    ~CityNetwork();

    // Edits. Each end of a new road joins the nearest node within
    // snap_distance() (at a height within PASS_HEIGHT), else splits the nearest
    // segment there; where the new road crosses or touches a segment at a
    // height within PASS_HEIGHT both are split into a junction node. Where the
    // new road crosses itself, or an end comes back onto it, at heights within
    // PASS_HEIGHT, it gets a junction node too. A road that would cross a
    // road within PASS_HEIGHT where it cannot meet it (two roads crossed
    // closer together than the snap distance: it meets the first) is refused,
    // "the road crosses a road where it cannot meet it". An access mask with
    // bits outside ACCESS_BITS is refused.
    EditResult add_road(std::span<const glm::dvec3> points, int forward_lanes, int backward_lanes,
                        int64_t flags = 0, uint32_t access = ACCESS_ROAD);
    EditResult add_footpath(std::span<const glm::dvec3> points, int64_t flags = 0,
                            uint32_t access = ACCESS_FOOTPATH);
    // A cubic Bezier curve from a to b with control points c0 and c1, laid as
    // steps pieces (1..1024), and the road it becomes.
    struct Curve {
        glm::dvec3 a{0.0};
        glm::dvec3 c0{0.0};
        glm::dvec3 c1{0.0};
        glm::dvec3 b{0.0};
        int forward_lanes = 1;
        int backward_lanes = 1;
        int steps = 16;
        int64_t flags = 0;
        uint32_t access = ACCESS_ROAD;
    };
    EditResult add_curve(const Curve& curve);
    // Sets a segment's lanes (at most MAX_LANES) and flags word in place, all
    // else kept: the change record gains the segment and its end nodes when
    // anything differs, as a load of the graph with that row rewritten would.
    EditResult set_segment_lanes(SegmentId id, std::vector<Lane> lanes, int64_t flags);
    // Removes a segment; end nodes left without segments go too.
    EditResult remove_segment(SegmentId id);
    // Sets a node's control code and flags word; false for an unknown node or
    // control code.
    bool set_node_control(NodeId node, NodeControl control, int64_t flags);

    // The lanes add_road gives a new road: the forward ones, then the backward ones.
    static std::vector<Lane> make_lanes(int forward_lanes, int backward_lanes);
    // The "lanes" rows that to_dict writes for these lanes.
    static nlohmann::ordered_json lane_rows(const std::vector<Lane>& lanes);

    // Reads.
    std::optional<NodeInfo> get_node(NodeId id) const;
    std::optional<SegmentInfo> get_segment(SegmentId id) const;
    std::vector<NodeId> get_node_ids() const;    // ascending
    std::vector<SegmentId> get_segment_ids() const;  // ascending
    bool has_node(NodeId id) const;
    bool has_segment(SegmentId id) const;
    size_t node_count() const;
    size_t segment_count() const;
    // Arms of a node, in a stable order: by the angle of their direction
    // (counter-clockwise from east), then by segment id, the a end first.
    std::vector<ControlArm> get_control_arms(NodeId node) const;
    // Whether vehicles of the class mask (vehicle_bit) may stop at a node to
    // let people on and off: "node" when there is no such node, "serves" when
    // no road there carries those vehicles, "walk" when nobody may walk there,
    // "crossing" when every road there that carries them forbids crossing on foot.
    StopCheck check_stop(NodeId node, uint32_t class_mask) const;

    // The shortest route by length (A* over compact arrays); see RouteQuery.
    // A vehicle drives only segments whose access has its class and a lane in
    // its direction; walkers take any segment with ACCESS_WALK both ways.
    // Origin = destination is found with no legs. Safe to call from several
    // threads at once.
    Route find_route(const RouteQuery& query) const;
    // The metres of the walking leg find_route gives for {origin, destination,
    // max_walk} when it walks the whole way; none when the walk does not reach
    // the destination or the graph lacks a node, to the bit. It builds no
    // route and searches toward the destination only (guided by the straight
    // line, within max_walk of it). Safe from several threads.
    std::optional<double> walk_length(NodeId origin, NodeId destination, double max_walk) const;
    // The routing graph of the graph as it is now (built on first use after an
    // edit, then shared): for searches of one's own with a RouteSearch per
    // thread, such as shortest-path trees over per-link costs.
    std::shared_ptr<const RouteGraph> route_graph() const;

    Changes take_changes();

    // Persistence (defined in city_network_json.cpp). to_dict/load_dict round-trip ids, points, lanes, flags and
    // controls exactly; load_dict accepts whole reals for whole numbers.
    nlohmann::ordered_json to_dict() const;
    // All or nothing: false with get_last_error() and the graph unchanged.
    [[nodiscard]] bool load_dict(const nlohmann::ordered_json& dict);
    // As load_dict, straight from JSON text (to_json's or any equal JSON),
    // without building the JSON value; false also for text that breaks the
    // rules of the JSON reader (engine/core/json_reader.hpp): no JSON, a key
    // given twice in one object, nesting deeper than it allows.
    [[nodiscard]] bool load_json(std::string_view text);
    const std::string& get_last_error() const;
    // Compact JSON text of to_dict(): equal text for equal graphs.
    std::string to_json() const;
    void clear();

    double snap_distance() const;
    void set_snap_distance(double metres);

    // A number that changes with every change of the graph (an edit, a
    // control, a load, emptying it) and goes with it when it is copied: two
    // graphs with the same stamp are the same graph.
    uint64_t stamp() const { return stamp_; }

    // What turns this graph into another, found by comparing every row: the
    // rows in which the two differ, as they are in both, and the id counters
    // and stamps of both (see Patch).
    class Patch;
    Patch patch_to(const CityNetwork& target) const;
    // Applies a patch made from a graph of this graph's stamp: afterwards the
    // graph equals the patch's target, stamp included. The change record
    // gains what differs, as a load of the target would record it (a
    // changed segment with its end nodes, old and new; `all` past a quarter
    // of the graph). False, with get_last_error() and the graph unchanged,
    // for a patch of another graph.
    [[nodiscard]] bool apply(const Patch& patch);

private:
    static uint64_t next_stamp();

    struct Node {
        glm::dvec3 position{0.0};
        std::vector<SegmentId> segments;  // ascending
        NodeControl control = CONTROL_NONE;
        int64_t flags = 0;
    };
    struct Segment {
        NodeId a;
        NodeId b;
        std::vector<glm::dvec3> points;
        std::vector<Lane> lanes;
        int64_t flags = 0;
        uint32_t access = ACCESS_ROAD;
        double length = 0.0;
    };
    // Points farther out than this (in plan or height) are refused: no map
    // comes near it, and it keeps every grid cell index small.
    static constexpr double COORD_LIMIT = 1.0e6;
    static bool on_map(const glm::dvec3& p);
    static bool same_lanes(const std::vector<Lane>& x, const std::vector<Lane>& y);
    // Rows equal in everything a saved graph keeps.
    static bool same_node(const Node& x, const Node& y);
    static bool same_segment(const Segment& x, const Segment& y);

    struct Grid;     // segments filed by plan cell, for the searches of edits
    struct Journal;  // what one edit touched, to put back when it fails
    struct Joint;

    EditResult add_line(std::vector<glm::dvec3> points, std::vector<Lane> lanes, int64_t flags, uint32_t access);
    EditResult lay_line(std::vector<glm::dvec3>& line, const std::vector<Lane>& lanes, int64_t flags,
                        uint32_t access);
    std::optional<Joint> end_joint(const glm::dvec3& p) const;
    std::vector<Joint> crossings(const std::vector<glm::dvec3>& line, const std::vector<double>& along) const;
    NodeId resolve_joint(const Joint& joint, std::map<SegmentId, std::vector<SegmentId>>& families);
    NodeId split_segment(SegmentId id, size_t piece, const glm::dvec3& at);
    NodeId make_node(const glm::dvec3& position);
    SegmentId make_segment(Segment segment);
    void erase_segment(SegmentId id);
    bool duplicates_segment(NodeId a, NodeId b, const std::vector<glm::dvec3>& points) const;
    // Whether every crossing of these segments with any other at heights
    // within PASS_HEIGHT is at an end node the two share.
    bool meets_every_crossing(const std::vector<SegmentId>& made) const;
    void touch_node(NodeId id);
    void touch_segment(SegmentId id);
    void mark_node(NodeId id);
    void mark_segment(SegmentId id);
    void edited();
    void rollback();
    std::vector<SegmentId> segments_near(const glm::dvec2& lo, const glm::dvec2& hi) const;
    Grid& grid() const;
    std::shared_ptr<const RouteGraph> build_route_graph() const;
    std::string build_from(const NetworkRecord& record);
    [[nodiscard]] bool load_record(const NetworkRecord& record);

    IdTable<Node, NodeId> nodes_;
    IdTable<Segment, SegmentId> segments_;
    int64_t next_node_ = 1;
    int64_t next_segment_ = 1;
    double snap_distance_ = SNAP_DISTANCE;
    uint64_t stamp_ = next_stamp();
    Changes changes_;
    absl::flat_hash_set<SegmentId> changed_segment_set_;  // membership only, never iterated
    absl::flat_hash_set<NodeId> changed_node_set_;
    std::string last_error_;
    mutable std::unique_ptr<Grid> grid_;      // null until an edit needs it
    // The routing graph of the current edit generation, null until the first
    // route after an edit. The lock makes one thread build it while others
    // that route at the same moment wait for it.
    class RouteCache {
    public:
        RouteCache() = default;
        RouteCache(const RouteCache& other) : graph_(other.get()) {}
        RouteCache(RouteCache&& other) noexcept : graph_(std::move(other.graph_)) {}
        RouteCache& operator=(const RouteCache& other);
        RouteCache& operator=(RouteCache&& other) noexcept;
        std::shared_ptr<const RouteGraph> get() const;
        template <typename Build>
        std::shared_ptr<const RouteGraph> get_or_build(Build build) const {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!graph_) graph_ = build();
            return graph_;
        }
        void reset();

    private:
        mutable std::mutex mutex_;
        mutable std::shared_ptr<const RouteGraph> graph_;
    };
    RouteCache route_cache_;
    std::unique_ptr<Journal> journal_;        // set only while an edit runs
};

// The rows in which two graphs differ, each as it is in the graph the patch
// was made from and in its target (absent where that graph has none), in
// ascending id; and both graphs' id counters and stamps. A patch applies only
// to a graph of its `from` stamp, which is that very graph, so that the
// result is exactly the target. Reversed, it turns the target back.
class CityNetwork::Patch {
public:
    bool empty() const { return nodes_.empty() && segments_.empty() && next_node_[0] == next_node_[1] && next_segment_[0] == next_segment_[1]; }
    size_t node_count() const { return nodes_.size(); }
    size_t segment_count() const { return segments_.size(); }
    uint64_t from_stamp() const { return stamp_[0]; }
    uint64_t to_stamp() const { return stamp_[1]; }
    // Bytes the patch holds, about.
    size_t bytes() const;
    Patch reversed() const;

private:
    friend class CityNetwork;
    template <typename Row, typename Key>
    struct Change {
        Key id;
        std::optional<Row> from;
        std::optional<Row> to;
    };
    std::vector<Change<Node, NodeId>> nodes_;
    std::vector<Change<Segment, SegmentId>> segments_;
    int64_t next_node_[2] = {1, 1};
    int64_t next_segment_[2] = {1, 1};
    uint64_t stamp_[2] = {0, 0};
};

}  // namespace knotwork
