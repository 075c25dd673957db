#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "knotwork/indexed_heap.hpp"
#include "knotwork/route_graph.hpp"

namespace knotwork {

// Searches over a RouteGraph with scratch of its own: one RouteSearch serves
// one thread, and any number of them may search one graph at once. The
// scratch grows to the largest graph searched and is reused, so repeated
// searches allocate nothing.
class RouteSearch {
public:
    // How far under the straight distance reach's guide stays, relatively.
    static constexpr double GUIDE_SLACK = 1e-9;

    // Best-first search from the sources (node, starting cost) toward target
    // (-1 for none: every node within the limit) over the links whose allow
    // has a bit of `who`, by link length, never labelling beyond `limit`.
    // With a target the straight plan distance guides it (A*), which never
    // overestimates as no link is shorter than the plan distance it spans.
    // True when the target was reached (always true without a target).
    bool search(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources, int32_t target,
                uint32_t who, double limit);
    // The same search without a guide (by cost, then node index), ending as
    // soon as `stop` is settled (-1: every node within the limit): up to
    // there it settles what search without a target settles, with the same
    // costs and links. True when stop was reached (always true without one).
    bool settle(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources, int32_t stop,
                uint32_t who, double limit);
    // After settle: the nodes it settled, in the order it settled them (by
    // cost, then node index), stop among them when it was reached.
    std::span<const int32_t> settled() const { return settled_; }
    // Brings a settle from one origin within `limit` for `who` up to date
    // after its graph changed by `gone` and `made` (RouteGraph::changed_links
    // from the graph it ran on to `graph`): `before` holds the cost it gave
    // every node it settled, by node id. Only what the change touched is
    // settled again: the nodes whose least cost hung on a link gone (a link
    // is tight where the cost of its tail plus its length is the cost of its
    // head, and a node keeps its cost while a tight link from a node that
    // keeps its own still arrives), then a search from the links into them
    // and from the links made, by cost then node index, labelling nothing
    // beyond the limit and lowering a kept cost only where it finds less. With
    // links of positive length the costs settle gives are the one fixed point
    // of "a node's cost is the least over the links into it", so this gives
    // them to the bit. Afterwards settled() holds the nodes whose cost is new
    // (by cost, then index; cost() gives it) and unsettled() the ids of those
    // whose cost in `before` no longer holds (some settled anew); every other
    // node keeps its cost in `before`, within the limit or not. False, with
    // nothing told, when the origin is not a node of `graph` or a tight link
    // adds nothing to its tail's cost: then settle afresh.
    bool follow(const RouteGraph& graph, int32_t origin, std::span<const RouteGraph::Link> gone,
                std::span<const RouteGraph::Link> made, uint32_t who, double limit,
                const absl::flat_hash_map<int64_t, double>& before);
    std::span<const int64_t> unsettled() const { return unsettled_; }

    // The least cost from the sources to `target` alone, within the limit:
    // the cost settle gives it, to the bit, guided by (a hair less than) the
    // straight plan distance and leaving out every node from which even the
    // straight line would pass the limit, so it settles far fewer nodes.
    // True when the target was reached; then cost(target) is that cost (the
    // other labels are the guided search's own).
    bool reach(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources, int32_t target,
               uint32_t who, double limit);
    // After search: whether v was reached, its cost, and the links from a
    // source to it in travel order.
    bool reached(int32_t v) const;
    double cost(int32_t v) const;
    std::vector<int32_t> path_to(const RouteGraph& graph, int32_t v) const;

    // Shortest paths from one origin to every node over per-link costs
    // (costs[k] for link k, never negative; an infinite or NaN cost closes the
    // link). Afterwards distances()[v] is the least cost to v (infinite when
    // unreachable) and predecessors()[v] the last link on that path (-1 at the
    // origin and at unreachable nodes). An origin outside the graph reaches
    // nothing.
    void shortest_tree(const RouteGraph& graph, int32_t origin, std::span<const double> costs);
    std::span<const double> distances() const { return dist_; }
    std::span<const int32_t> predecessors() const { return pred_; }

private:
    // One node's label in one best-first search. `mark` tells which labels
    // belong to the current search, so nothing is cleared between searches:
    // each search takes two new marks, stamp_ for a node seen and stamp_ + 1
    // for one settled, above every mark of the searches before.
    struct Label {
        double g = 0.0;
        int32_t prev = -1;  // link index, -1 at a source
        uint32_t mark = 0;
    };
    // Best-first heap entries: estimated total, then the guide (so that of
    // equal totals the one farther along comes first), then the node.
    struct Entry {
        double f;
        double h;
        int32_t v;
        bool operator>(const Entry& o) const {
            if (f != o.f) return f > o.f;
            if (h != o.h) return h > o.h;
            return v > o.v;
        }
    };
    void start(size_t n);
    // Labels the sources (and hands each to push(node, cost)); then, from a
    // settled node u at cost gu, every node a link of `who` leads to more
    // cheaply than before, within the limit.
    // The guide of each node is guide(node); with PRUNE a node whose cost
    // and guide together pass the limit is not labelled. push(node, cost,
    // guide) takes each node labelled.
    template <bool PRUNE, class Guide, class Push>
    void label_sources(std::span<const std::pair<int32_t, double>> sources, double limit, Guide guide, Push push);
    template <bool PRUNE, class Guide, class Push>
    void relax(const RouteGraph& graph, int32_t u, double gu, uint32_t who, double limit, Guide guide, Push push);

    std::vector<Label> labels_;
    uint32_t stamp_ = 0;
    std::vector<Entry> open_;

    IndexedHeapTiesById near_;  // settle's
    std::vector<int32_t> settled_;
    std::vector<int64_t> unsettled_;
    std::vector<int32_t> freed_;

    std::vector<double> dist_;
    std::vector<int32_t> pred_;
    IndexedHeap heap_;
};

}  // namespace knotwork
