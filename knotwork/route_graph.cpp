#include "knotwork/route_graph.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "knotwork/sorted_ids.hpp"

namespace knotwork {

RouteGraph::RouteGraph(std::vector<int64_t> node_ids, std::vector<glm::dvec2> positions,
                       std::span<const SegmentInput> segments)
    : node_ids_(std::move(node_ids)), positions_(std::move(positions)) {
    const size_t n = node_ids_.size();
    const size_t m = segments.size() * 2;
    segment_ids_.reserve(segments.size());
    for (const SegmentInput& s : segments) segment_ids_.push_back(s.id);

    // Counting sort by the link's tail keeps the segment order inside each node.
    offsets_.assign(n + 1, 0);
    for (const SegmentInput& s : segments) {
        ++offsets_[size_t(s.a) + 1];
        ++offsets_[size_t(s.b) + 1];
    }
    for (size_t i = 1; i <= n; ++i) offsets_[i] += offsets_[i - 1];
    heads_.resize(m);
    tails_.resize(m);
    link_segments_.resize(m);
    forward_.resize(m);
    allow_.resize(m);
    lengths_.resize(m);
    std::vector<int32_t> fill(offsets_.begin(), offsets_.end() - 1);
    const auto put = [&](int32_t from, int32_t to, int32_t segment, bool forward, uint32_t allow, double length) {
        const size_t k = size_t(fill[size_t(from)]++);
        tails_[k] = from;
        heads_[k] = to;
        link_segments_[k] = segment;
        forward_[k] = forward ? 1 : 0;
        allow_[k] = allow;
        lengths_[k] = length;
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        const SegmentInput& s = segments[i];
        put(s.a, s.b, int32_t(i), true, s.allow_forward, s.length);
        put(s.b, s.a, int32_t(i), false, s.allow_backward, s.length);
    }
    steps_.resize(m);
    for (size_t k = 0; k < m; ++k) steps_[k] = {lengths_[k], heads_[k], allow_[k]};
}

int32_t RouteGraph::index_of(NodeId node_id) const {
    const std::optional<size_t> at = find_sorted(node_ids_, node_id.value());
    return at ? int32_t(*at) : -1;
}

std::vector<double> RouteGraph::costs_for(uint32_t who) const {
    std::vector<double> costs(lengths_.size());
    for (size_t k = 0; k < costs.size(); ++k) {
        costs[k] = (allow_[k] & who) != 0 ? lengths_[k] : std::numeric_limits<double>::infinity();
    }
    return costs;
}

}  // namespace knotwork
