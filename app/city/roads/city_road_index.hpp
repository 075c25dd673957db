#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/numeric/int128.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/city_part.hpp"
#include "app/city/roads/road_types.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/id_grid.hpp"

namespace quarrow {

// The city's index of its road graph: per segment and per node everything the
// game asks often (lines, widths, lanes, types, grade lengths, upkeep), and a
// grid of 64 m cells listing the segments in each, so that position queries
// are table look-ups. It is derived state, rebuilt from the graph's change
// record as the first step of every re-index run and never edited otherwise.
class CityRoadIndex : public CityPart {
public:
    // The grid reaches this far from the centre on both axes; a road beyond
    // it is filed in the border cells (the map itself reaches 5 km).
    static constexpr double GRID_REACH = 10000.0;

    // Metres at grade, raised and in tunnel.
    using GradeLengths = std::array<double, 3>;

    struct Segment {
        std::vector<glm::dvec2> line;
        std::vector<glm::dvec3> points;
        GradeLengths grade{0.0, 0.0, 0.0};
        double width = 7.0;
        const RoadTypes::RoadType* type = nullptr;
        int forward = 1;
        int backward = 1;
        knotwork::NodeId a;
        knotwork::NodeId b;
        double length = 0.0;
        double upkeep = 0.0;
        std::vector<std::int64_t> cells;  // grid cell keys the segment is filed in
        std::uint64_t line_hash = 0;
    };
    struct Node {
        glm::dvec2 position{0.0};
        double height = 0.0;
        std::vector<knotwork::SegmentId> segments;
    };

    CityRoadIndex();

    // Indexes the graph's changes (all of it in a full run) and records in
    // the run what changed.
    void reindex(City& city, CityReindexRun& run) override;

    // Null for an id the index does not hold.
    const Segment* segment(knotwork::SegmentId id) const;
    const Node* node(knotwork::NodeId id) const;
    bool has_node(knotwork::NodeId id) const { return nodes_.contains(id); }
    // Ascending, as the graph lists them.
    const std::vector<knotwork::SegmentId>& segment_ids() const { return segment_order_; }
    const std::vector<knotwork::NodeId>& node_ids() const { return node_order_; }

    // Candidates only: the segments filed in the cells under p +- radius, ascending.
    std::vector<knotwork::SegmentId> segments_near(glm::dvec2 p, double radius) const;
    // End nodes of nearby segments within radius of p, nearest first (then by id).
    std::vector<knotwork::NodeId> nodes_near(glm::dvec2 p, double radius) const;
    // Direction in radians of each segment leaving the node.
    std::vector<double> node_headings(knotwork::NodeId id) const;

    double road_length() const { return road_length_; }
    double road_upkeep() const { return road_upkeep_; }
    std::uint64_t roads_hash() const { return roads_hash_; }
    std::map<std::string, double> length_by_type() const;

private:
    void reindex_incremental(const City& city, CityReindexRun& run);
    void reindex_full(const City& city, CityReindexRun& run);
    void store_node(knotwork::NodeId id, const knotwork::CityNetwork::NodeInfo& info);
    void drop_node(knotwork::NodeId id);
    void index_segment(const City& city, knotwork::SegmentId id, const knotwork::CityNetwork::SegmentInfo& info);
    void drop_segment(knotwork::SegmentId id);
    // Adds (sign 1) or takes away (sign -1) a segment's length and upkeep.
    void count_totals(const Segment& s, int sign);

    absl::flat_hash_map<knotwork::SegmentId, Segment> segments_;
    absl::flat_hash_map<knotwork::NodeId, Node> nodes_;
    std::vector<knotwork::SegmentId> segment_order_;  // ascending, as the graph lists them
    std::vector<knotwork::NodeId> node_order_;
    // Segment ids as plain numbers, cell indexes kept within the city's grid reach.
    knotwork::IdGrid grid_;
    // The totals in fixed point of 2^-64, kept exactly: the order of the
    // additions and removals does not change a bit, so that any run over the
    // same roads gives the same totals as a full recount.
    absl::uint128 length_sum_ = 0;
    absl::uint128 upkeep_sum_ = 0;
    double road_length_ = 0.0;
    double road_upkeep_ = 0.0;
    std::uint64_t roads_hash_ = 0;
};

}  // namespace quarrow
