/*
 * Turns a list of two-way segments into flat per-link arrays grouped by tail node, and compares
 * two such graphs. The constructor sizes the rows, places both links of each segment, then copies
 * what searches read into steps_. The other functions only read those arrays. changed_links yields
 * the lists that RouteSearch::follow takes, and costs_for yields the cost array that
 * RouteSearch::shortest_tree takes.
 */
#include "knotwork/route_graph.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "knotwork/sorted_ids.hpp"

namespace knotwork {

// Each segment's a and b must lie in 0 .. n - 1, since they index offsets_ and the rows directly.
RouteGraph::RouteGraph(std::vector<int64_t> node_ids, std::vector<glm::dvec2> positions,
                       std::span<const SegmentInput> segments)
    : node_ids_(std::move(node_ids)), positions_(std::move(positions)) {
    const size_t n = node_ids_.size();
    const size_t m = segments.size() * 2;
    segment_ids_.reserve(segments.size());
    for (const SegmentInput& s : segments) segment_ids_.push_back(s.id);

    // Counting sort by the link's tail keeps the segment order inside each node.
    offsets_.assign(n + 1, 0);
    // Counts go one slot up so that the running sum leaves each row's start in its own slot. With
    // three nodes and segments 0-1 and 1-2 the counts are 0, 1, 2, 1 and the sums 0, 1, 3, 4: node
    // 1 owns links 1 and 2.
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
    twins_.resize(m);
    segment_links_.resize(segments.size());
    // The next free slot of each row. It is a copy because put advances it, while offsets_ must
    // keep the row starts.
    std::vector<int32_t> fill(offsets_.begin(), offsets_.end() - 1);
    const auto put = [&](int32_t from, int32_t to, int32_t segment, bool forward, uint32_t allow, double length) {
        const int32_t k = fill[size_t(from)]++;
        tails_[size_t(k)] = from;
        heads_[size_t(k)] = to;
        link_segments_[size_t(k)] = segment;
        forward_[size_t(k)] = forward ? 1 : 0;
        allow_[size_t(k)] = allow;
        lengths_[size_t(k)] = length;
        return k;
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        const SegmentInput& s = segments[i];
        const int32_t there = put(s.a, s.b, int32_t(i), true, s.allow_forward, s.length);
        const int32_t back = put(s.b, s.a, int32_t(i), false, s.allow_backward, s.length);
        twins_[size_t(there)] = back;
        twins_[size_t(back)] = there;
        segment_links_[i] = there;
    }
    // Copied only once every link is in its final slot; steps_ must agree with lengths_, heads_
    // and allow_.
    steps_.resize(m);
    for (size_t k = 0; k < m; ++k) steps_[k] = {lengths_[k], heads_[k], allow_[k]};
}

int32_t RouteGraph::index_of(NodeId node_id) const {
    const std::optional<size_t> at = find_sorted(node_ids_, node_id.value());
    return at ? int32_t(*at) : -1;
}

void RouteGraph::changed_links(const RouteGraph& before, const RouteGraph& after, std::vector<Link>& gone,
                               std::vector<Link>& made) {
    gone.clear();
    made.clear();
    // Ends are given as node ids because a node's dense index can differ between the two graphs.
    const auto link = [](const RouteGraph& g, int32_t k) {
        return Link{g.node_ids_[size_t(g.tails_[size_t(k)])], g.node_ids_[size_t(g.heads_[size_t(k)])],
                    g.lengths_[size_t(k)], g.allow_[size_t(k)]};
    };
    const auto same = [](const Link& x, const Link& y) {
        return x.tail == y.tail && x.head == y.head && x.length == y.length && x.allow == y.allow;
    };
    const auto both_ways = [&link](const RouteGraph& g, size_t i, std::vector<Link>& into) {
        const int32_t k = g.segment_links_[i];
        into.push_back(link(g, k));
        into.push_back(link(g, g.twins_[size_t(k)]));
    };
    // Segment ids ascend in both graphs.
    size_t i = 0;
    size_t j = 0;
    const size_t n = before.segment_ids_.size();
    const size_t m = after.segment_ids_.size();
    // A merge of two sorted lists: ids 1, 2 before and 2, 3 after give 1 as gone, 2 as compared
    // and 3 as made. The end tests come first so that neither list is read past its end.
    while (i < n || j < m) {
        if (j == m || (i < n && before.segment_ids_[i] < after.segment_ids_[j])) {
            both_ways(before, i++, gone);
        } else if (i == n || after.segment_ids_[j] < before.segment_ids_[i]) {
            both_ways(after, j++, made);
        } else {
            // Each way is compared alone, so a change to allow_forward only reports one link, not
            // its twin.
            for (const bool there : {true, false}) {
                const int32_t kb = there ? before.segment_links_[i] : before.twins_[size_t(before.segment_links_[i])];
                const int32_t ka = there ? after.segment_links_[j] : after.twins_[size_t(after.segment_links_[j])];
                const Link b = link(before, kb);
                const Link a = link(after, ka);
                if (same(a, b)) continue;
                gone.push_back(b);
                made.push_back(a);
            }
            ++i;
            ++j;
        }
    }
}

std::vector<double> RouteGraph::costs_for(uint32_t who) const {
    std::vector<double> costs(lengths_.size());
    for (size_t k = 0; k < costs.size(); ++k) {
        // One shared bit is enough. An infinite cost never lowers a distance, so shortest_tree
        // does not pass such a link.
        costs[k] = (allow_[k] & who) != 0 ? lengths_[k] : std::numeric_limits<double>::infinity();
    }
    return costs;
}

}  // namespace knotwork
