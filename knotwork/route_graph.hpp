#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "knotwork/id.hpp"

namespace knotwork {

// The road graph as routing sees it: dense node indices and directed links in
// compressed rows (the links leaving node v are first_link(v) ..
// first_link(v + 1) - 1, in the order their segments were given). It is built
// once after edits and never changes, so any number of threads may search it
// at once (each with its own RouteSearch).
//
// Every segment gives two links, in this order: from its a end to its b end,
// then back. A link's `allow` says who may use it: bit 1 << c for vehicle
// class c, WALKER for people on foot.
class RouteGraph {
public:
    static constexpr uint32_t WALKER = 1u << 31;

    // One segment as the builder takes it: its end nodes as dense indices.
    struct SegmentInput {
        int64_t id = 0;
        int32_t a = 0;
        int32_t b = 0;
        uint32_t allow_forward = 0;   // who may go from a to b
        uint32_t allow_backward = 0;  // who may go from b to a
        double length = 0.0;
    };

    RouteGraph() = default;
    // node_ids ascending, one plan position each; segments in ascending id.
    RouteGraph(std::vector<int64_t> node_ids, std::vector<glm::dvec2> positions,
               std::span<const SegmentInput> segments);

    int32_t node_count() const { return int32_t(node_ids_.size()); }
    int32_t link_count() const { return int32_t(heads_.size()); }
    // The dense index of a node id, -1 when there is none.
    int32_t index_of(NodeId node_id) const;
    NodeId node_id(int32_t v) const { return NodeId(node_ids_[size_t(v)]); }
    glm::dvec2 position(int32_t v) const { return positions_[size_t(v)]; }

    int32_t first_link(int32_t v) const { return offsets_[size_t(v)]; }
    int32_t link_tail(int32_t k) const { return tails_[size_t(k)]; }
    // The link of the same segment the other way: for the links leaving v,
    // their twins are the links that arrive at v.
    int32_t link_twin(int32_t k) const { return twins_[size_t(k)]; }
    int32_t link_head(int32_t k) const { return heads_[size_t(k)]; }
    SegmentId link_segment(int32_t k) const { return SegmentId(segment_ids_[size_t(link_segments_[size_t(k)])]); }
    bool link_forward(int32_t k) const { return forward_[size_t(k)] != 0; }
    uint32_t link_allow(int32_t k) const { return allow_[size_t(k)]; }
    double link_length(int32_t k) const { return lengths_[size_t(k)]; }

    // Whole arrays, for loops over every link (indexed by link).
    std::span<const int32_t> offsets() const { return offsets_; }  // node_count() + 1
    std::span<const int32_t> heads() const { return heads_; }
    std::span<const int32_t> tails() const { return tails_; }
    std::span<const uint32_t> allows() const { return allow_; }
    std::span<const double> lengths() const { return lengths_; }

    // What a search reads of a link, side by side: one stream of memory
    // instead of three (indexed by link, as the arrays above).
    struct Step {
        double length;
        int32_t head;
        uint32_t allow;
    };
    std::span<const Step> steps() const { return steps_; }

    // A link by its end nodes' ids, as it stands in one graph.
    struct Link {
        int64_t tail = 0;
        int64_t head = 0;
        double length = 0.0;
        uint32_t allow = 0;
    };
    // The links that differ between two graphs, by segment id and way: in
    // `gone` those of `before` that `after` lacks, in `made` those of
    // `after` that `before` lacks; a link whose ends, length or allow
    // changed is in both. Both are emptied first.
    static void changed_links(const RouteGraph& before, const RouteGraph& after, std::vector<Link>& gone,
                              std::vector<Link>& made);

    // Per-link costs for one class of traveller (`who`, a mask of allow bits):
    // the length where the link lets them, infinity elsewhere.
    std::vector<double> costs_for(uint32_t who) const;

private:
    std::vector<int64_t> node_ids_;
    std::vector<glm::dvec2> positions_;
    std::vector<int32_t> offsets_;
    std::vector<int32_t> heads_;
    std::vector<int32_t> tails_;
    std::vector<int32_t> link_segments_;  // index into segment_ids_
    std::vector<uint8_t> forward_;
    std::vector<uint32_t> allow_;
    std::vector<double> lengths_;
    std::vector<Step> steps_;
    std::vector<int64_t> segment_ids_;
    std::vector<int32_t> twins_;
    std::vector<int32_t> segment_links_;  // each segment's link from a to b
};

}  // namespace knotwork
