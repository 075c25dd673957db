/*
 * Runs Dijkstra's search from one origin over a network held in compact successor arrays. build
 * derives these arrays from the network, view lends them out as a Graph, run searches, and cost_to
 * and route_to read what the last run left behind. With turns the search labels links, since what
 * may follow depends on the link arrived by; without them run hands over to run_nodes, which
 * labels nodes but fills the same result arrays. Costs must not be negative, or a settled label
 * could still be undercut. The scratch arrays outlive a run, and lists of touched entries tell the
 * next run what to clear.
 */
#include "knotwork/link_search.hpp"

#include <algorithm>
#include <numeric>

namespace knotwork {

// Groups links by tail node with a counting sort: counts go one place up, and running sums turn
// them into start positions. Tails 0, 0, 2 on three nodes give out_begin 0, 2, 2, 3, so node 1 has
// an empty range.
void LinkSearch::Arrays::build(const AssignmentNetwork& net) {
    const size_t nodes = static_cast<size_t>(net.node_count);
    const size_t links = net.link_count();
    out_begin.assign(nodes + 1, 0);
    for (size_t l = 0; l < links; ++l) ++out_begin[static_cast<size_t>(net.tail[l]) + 1];
    for (size_t n = 0; n < nodes; ++n) out_begin[n + 1] += out_begin[n];
    out_link.assign(links, 0);
    // A copy of the start positions serves as write cursors, because out_begin itself must stay
    // unchanged for the searches.
    std::vector<int32_t> fill(out_begin.begin(), out_begin.end() - 1);
    for (size_t l = 0; l < links; ++l) out_link[fill[net.tail[l]]++] = static_cast<int32_t>(l);
    // Zero stands for differing access bits; links that all have access 0 end up the same way,
    // which only makes the search test each link.
    uniform_access = links > 0 ? net.access[0] : 0u;
    for (size_t l = 1; l < links && uniform_access != 0; ++l) {
        if (net.access[l] != uniform_access) uniform_access = 0;
    }
    next_begin.assign(links + 1, 0);
    next.clear();
    if (net.turn_count() == 0) {
        for (size_t l = 0; l < links; ++l) {
            const int32_t h = net.head[l];
            for (int32_t i = out_begin[h]; i < out_begin[h + 1]; ++i) next.push_back({out_link[i], -1});
            next_begin[l + 1] = static_cast<int32_t>(next.size());
        }
        return;
    }
    // Turns are visited by their entering link through a sorted index, so the turn numbers stored
    // in next still match the network's turn arrays and the cost vector.
    std::vector<int32_t> order(net.turn_count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return net.turn_from[a] < net.turn_from[b]; });
    size_t i = 0;
    for (size_t l = 0; l < links; ++l) {
        for (; i < order.size() && static_cast<size_t>(net.turn_from[order[i]]) == l; ++i) {
            const int32_t t = order[i];
            // Forbidden turns are left out here, so the search never tests for them. A link whose
            // turns are all forbidden gets an empty range and is a dead end.
            if (!net.turn_allowed[t]) continue;
            next.push_back({net.turn_to[t], t});
        }
        next_begin[l + 1] = static_cast<int32_t>(next.size());
    }
}

// The spans borrow their storage, so a Graph taken before another build must not be used after it.
LinkSearch::Graph LinkSearch::Arrays::view(const AssignmentNetwork& net) const {
    LinkSearch::Graph g;
    g.node_count = net.node_count;
    g.link_count = static_cast<int32_t>(net.link_count());
    g.head = net.head;
    g.access = net.access;
    g.no_through = net.no_through;
    g.out_begin = out_begin;
    g.out_link = out_link;
    g.next_begin = next_begin;
    g.next = next;
    g.turns = net.turn_count() > 0;
    g.uniform_access = uniform_access;
    return g;
}

// Clears just the entries the last search wrote, so the work follows the size of that search and
// not of the network. An entry written without being listed would carry its old cost into the next
// search.
void LinkSearch::reset() {
    for (size_t i = 0; i < touched_link_count_; ++i) label_[static_cast<size_t>(touched_links_[i])] = {INF, -1, -1};
    for (size_t i = 0; i < touched_node_count_; ++i) {
        const auto n = static_cast<size_t>(touched_nodes_[i]);
        node_cost_[n] = INF;
        node_link_[n] = -1;
    }
    touched_link_count_ = 0;
    touched_node_count_ = 0;
}

void LinkSearch::run(const Graph& graph, std::span<const double> cost, int32_t origin, uint32_t mask,
                     std::span<const int32_t> targets) {
    const size_t links = static_cast<size_t>(graph.link_count);
    const size_t nodes = static_cast<size_t>(graph.node_count);
    if (label_.size() != links || node_cost_.size() != nodes) {
        label_.assign(links, {INF, -1, -1});
        node_cost_.assign(nodes, INF);
        node_link_.assign(nodes, -1);
        target_.assign(nodes, 0);
        touched_links_.assign(links, 0);
        touched_nodes_.assign(nodes, 0);
        touched_link_count_ = 0;
        touched_node_count_ = 0;
    } else {
        reset();
    }
    heap_.reset(links);
    graph_ = &graph;
    origin_ = origin;
    if (origin < 0 || static_cast<size_t>(origin) >= nodes) return;

    size_t remaining = 0;
    for (const int32_t t : targets) {
        // Counts each distinct reachable candidate once: targets 5, 5, the origin and -1 give
        // remaining = 1. Counting a duplicate or the origin would keep the count above zero and
        // make the search run until the heap is empty.
        if (t >= 0 && static_cast<size_t>(t) < nodes && t != origin && !target_[t]) {
            target_[t] = 1;
            ++remaining;
        }
    }
    if (!graph.turns) {
        run_nodes(graph, cost, origin, mask, remaining);
    } else {
        Label* label = label_.data();
        int32_t* touched = touched_links_.data();
        size_t touched_count = touched_link_count_;
        const double* link_cost = cost.data();
        // Turn costs follow the link costs in the same vector, so cost needs link_count entries
        // plus one for each turn.
        const double* turn_cost = cost.data() + links;
        const uint32_t* access = graph.access.data();
        const int32_t* head = graph.head.data();
        const int32_t* next_begin = graph.next_begin.data();
        const Next* next = graph.next.data();
        const uint8_t* no_through = graph.no_through.empty() ? nullptr : graph.no_through.data();
        // With uniform access 6 and mask 2 each link is admitted and the test can be skipped; with
        // mask 1 it stays on and refuses them.
        const bool check_access = (graph.uniform_access & mask) == 0;

        for (int32_t i = graph.out_begin[origin]; i < graph.out_begin[origin + 1]; ++i) {
            const int32_t l = graph.out_link[i];
            if (!(access[l] & mask) || !(link_cost[l] < label[l].cost)) continue;
            if (label[l].cost == INF) touched[touched_count++] = l;
            label[l] = {link_cost[l], -1, -1};
            heap_.push_or_lower(l, link_cost[l]);
        }
        while (!heap_.empty() && remaining > 0) {
            const auto [c, l] = heap_.pop();
            if (!heap_.empty()) {
                // The costs and labels the link after this one reads first.
                const int32_t n = heap_.top();
                if (const int32_t b = next_begin[n]; b < next_begin[n + 1]) {
                    const Next first = next[b];
                    if (first.turn >= 0) __builtin_prefetch(turn_cost + first.turn);
                    __builtin_prefetch(link_cost + first.link);
                    __builtin_prefetch(label + first.link);
                }
            }
            const int32_t h = head[l];
            // Links leave the heap in order of cost, so the first to arrive at a node fixes that
            // node's cost. Later arrivals are still expanded below, as they may be allowed turns
            // the first one is not.
            if (node_cost_[h] == INF) {
                touched_nodes_[touched_node_count_++] = h;
                node_cost_[h] = c;
                node_link_[h] = l;
                if (target_[h]) --remaining;
            }
            // Such a node can be reached but not passed. The origin's links were put on the heap
            // without this test, so a route may start at one.
            if (no_through && no_through[h]) continue;
            for (int32_t i = next_begin[l], end = next_begin[l + 1]; i < end; ++i) {
                const auto [m, t] = next[i];
                const double to = c + (t >= 0 ? turn_cost[t] : 0.0) + link_cost[m];
                // Written as a negated comparison so that a NaN cost is refused too; an infinite
                // cost never gets in either.
                if (!(to < label[m].cost) || (check_access && !(access[m] & mask))) continue;
                if (label[m].cost == INF) {
                    touched[touched_count++] = m;
                    // What may follow m is read when m leaves the heap: fetched
                    // now, while the frontier moves on, it is in the cache by then.
                    __builtin_prefetch(next + next_begin[m]);
                }
                label[m] = {to, l, t};
                heap_.push_or_lower(m, to);
            }
        }
        touched_link_count_ = touched_count;
    }
    // Target flags are not in the touched lists, and a search may end with some unreached, so they
    // are cleared from the target list itself.
    for (const int32_t t : targets) {
        if (t >= 0 && static_cast<size_t>(t) < nodes) target_[t] = 0;
    }
}

void LinkSearch::run_nodes(const Graph& graph, std::span<const double> cost, int32_t origin, uint32_t mask,
                           size_t remaining) {
    // node_cost_ holds the tentative costs until a node is settled, and
    // node_link_ the link that reaches it cheapest so far; label_[l] of a
    // link that reached its head cheapest holds the link before it.
    Label* label = label_.data();
    double* dist = node_cost_.data();
    int32_t* via = node_link_.data();
    int32_t* touched_links = touched_links_.data();
    int32_t* touched_nodes = touched_nodes_.data();
    size_t link_count = touched_link_count_;
    size_t node_count = touched_node_count_;
    const double* link_cost = cost.data();
    const uint32_t* access = graph.access.data();
    const int32_t* head = graph.head.data();
    const int32_t* out_begin = graph.out_begin.data();
    const int32_t* out_link = graph.out_link.data();
    const uint8_t* no_through = graph.no_through.empty() ? nullptr : graph.no_through.data();
    const bool check_access = (graph.uniform_access & mask) == 0;
    heap_.reset(static_cast<size_t>(graph.node_count));
    dist[origin] = 0.0;
    touched_nodes[node_count++] = origin;
    heap_.push_or_lower(origin, 0.0);
    while (!heap_.empty() && remaining > 0) {
        const auto [c, u] = heap_.pop();
        if (!heap_.empty()) {
            // The links the node after this one leaves by, and their costs.
            const int32_t n = heap_.top();
            if (const int32_t b = out_begin[n]; b < out_begin[n + 1]) {
                __builtin_prefetch(out_link + b);
                __builtin_prefetch(link_cost + out_link[b]);
            }
        }
        // A target counts when it leaves the heap, not when first labelled, because until then a
        // cheaper way may turn up.
        if (target_[u]) --remaining;
        if (u != origin && no_through && no_through[u]) continue;
        // u is settled, so via[u] is final and can be stored as the predecessor of the links
        // leaving u.
        const int32_t before = u == origin ? -1 : via[u];
        for (int32_t i = out_begin[u], end = out_begin[u + 1]; i < end; ++i) {
            const int32_t l = out_link[i];
            const int32_t v = head[l];
            const double to = c + link_cost[l];
            if (!(to < dist[v]) || (check_access && !(access[l] & mask))) continue;
            if (dist[v] == INF) {
                touched_nodes[node_count++] = v;
                __builtin_prefetch(out_begin + v);
            }
            dist[v] = to;
            via[v] = l;
            if (label[l].cost == INF) touched_links[link_count++] = l;
            label[l] = {to, before, -1};
            heap_.push_or_lower(v, to);
        }
    }
    // The counts were kept in locals; unless written back, reset would miss these entries.
    touched_link_count_ = link_count;
    touched_node_count_ = node_count;
}

// The origin is tested first because a search with turns may record the cost of a round trip back
// to it, or nothing at all.
double LinkSearch::cost_to(int32_t node) const {
    if (node == origin_) return 0.0;
    if (node < 0 || static_cast<size_t>(node) >= node_cost_.size()) return INF;
    return node_cost_[node];
}

// Follows the predecessors twice, first to count and then to fill from the back. With 10 links, a
// route over link 3, turn 2 and link 7 gives 3, 12, 7. The Graph passed to run must still exist,
// as its link count is read here; the origin and unreached nodes give an empty route.
void LinkSearch::route_to(int32_t node, std::vector<int32_t>& elements) const {
    elements.clear();
    if (node == origin_ || node < 0 || static_cast<size_t>(node) >= node_link_.size()) return;
    const int32_t links = graph_->link_count;
    size_t n = 0;
    for (int32_t l = node_link_[node]; l >= 0; l = label_[static_cast<size_t>(l)].pred) {
        n += label_[static_cast<size_t>(l)].pred_turn >= 0 ? 2 : 1;
    }
    elements.resize(n);
    for (int32_t l = node_link_[node]; l >= 0; l = label_[static_cast<size_t>(l)].pred) {
        const Label& at = label_[static_cast<size_t>(l)];
        elements[--n] = l;
        if (at.pred_turn >= 0) elements[--n] = links + at.pred_turn;
    }
}

}  // namespace knotwork
