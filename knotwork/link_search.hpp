#pragma once
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "knotwork/assignment_network.hpp"
#include "knotwork/indexed_heap.hpp"

namespace knotwork {

// One-to-many shortest paths over the links of an assignment network, with
// labels on links so that turn costs and forbidden turns count exactly.
//
// The graph is given as compact arrays (see Graph) and costs per element:
// links first, then turns (element link_count + t is turn t). One search
// object serves one thread; it keeps its scratch arrays between searches.
class LinkSearch {
public:
    static constexpr double INF = std::numeric_limits<double>::infinity();

    // What may follow a link: the next link, and the turn between them (-1
    // for a free joint).
    struct Next {
        int32_t link;
        int32_t turn;
    };

    struct Graph {
        int32_t node_count = 0;
        int32_t link_count = 0;
        std::span<const int32_t> head;           // per link
        std::span<const uint32_t> access;        // per link
        std::span<const uint8_t> no_through;     // per node, may be empty
        std::span<const int32_t> out_begin;      // per node + 1: links leaving it
        std::span<const int32_t> out_link;
        std::span<const int32_t> next_begin;     // per link + 1: what may follow it
        std::span<const Next> next;
        // Whether the network has turns; without, every link may follow every
        // link into its tail, and the search labels nodes (half as many).
        bool turns = true;
        // The access bits of every link when they are all the same (0 when
        // they differ): a search for a class they admit reads no link's.
        uint32_t uniform_access = 0;
    };

    // The successor arrays of an assignment network that a Graph refers to:
    // the links leaving each node, and what may follow each link (every link
    // leaving its head without turns, else the allowed turns).
    struct Arrays {
        std::vector<int32_t> out_begin, out_link, next_begin;
        std::vector<Next> next;
        uint32_t uniform_access = 0;

        void build(const AssignmentNetwork& net);
        // A Graph over these arrays and the network's links (both must outlive it).
        Graph view(const AssignmentNetwork& net) const;
    };

    // Searches from `origin` for links whose access has a bit of `mask`,
    // until every node of `targets` is reached (or nothing more is).
    void run(const Graph& graph, std::span<const double> cost, int32_t origin, uint32_t mask,
             std::span<const int32_t> targets);

    // After run: the cost to reach a node (INF when not reached, 0 for the
    // origin; for a node that is no target, without turns, at most an upper
    // bound when the search stopped at its last target), and the elements of the cheapest route to it in travel order
    // (link, turn, link, ...; turns as link_count + turn index).
    double cost_to(int32_t node) const;
    void route_to(int32_t node, std::vector<int32_t>& elements) const;

private:
    void reset();
    // The search of a network without turns, labelling nodes: the same
    // costs, and routes of the same cost.
    void run_nodes(const Graph& graph, std::span<const double> cost, int32_t origin, uint32_t mask, size_t remaining);

    // Per link: the cost at its end, the link before it (-1 for a first
    // link) and the turn between the two (-1 for none).
    struct Label {
        double cost;
        int32_t pred;
        int32_t pred_turn;
    };

    const Graph* graph_ = nullptr;
    int32_t origin_ = -1;
    std::vector<Label> label_;
    std::vector<double> node_cost_;  // per node
    std::vector<int32_t> node_link_;  // per node: the link that reaches it cheapest
    std::vector<uint8_t> target_;
    // The links and nodes labelled since the last reset (room for all).
    std::vector<int32_t> touched_links_;
    std::vector<int32_t> touched_nodes_;
    size_t touched_link_count_ = 0;
    size_t touched_node_count_ = 0;
    IndexedHeap heap_;
};

}  // namespace knotwork
