#include "knotwork/link_search.hpp"

#include <algorithm>
#include <numeric>

namespace knotwork {

void LinkSearch::Arrays::build(const AssignmentNetwork& net) {
    const size_t nodes = static_cast<size_t>(net.node_count);
    const size_t links = net.link_count();
    out_begin.assign(nodes + 1, 0);
    for (size_t l = 0; l < links; ++l) ++out_begin[static_cast<size_t>(net.tail[l]) + 1];
    for (size_t n = 0; n < nodes; ++n) out_begin[n + 1] += out_begin[n];
    out_link.assign(links, 0);
    std::vector<int32_t> fill(out_begin.begin(), out_begin.end() - 1);
    for (size_t l = 0; l < links; ++l) out_link[fill[net.tail[l]]++] = static_cast<int32_t>(l);
    next_begin.assign(links + 1, 0);
    next_link.clear();
    next_turn.clear();
    if (net.turn_count() == 0) {
        for (size_t l = 0; l < links; ++l) {
            const int32_t h = net.head[l];
            for (int32_t i = out_begin[h]; i < out_begin[h + 1]; ++i) {
                next_link.push_back(out_link[i]);
                next_turn.push_back(-1);
            }
            next_begin[l + 1] = static_cast<int32_t>(next_link.size());
        }
        return;
    }
    std::vector<int32_t> order(net.turn_count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return net.turn_from[a] < net.turn_from[b]; });
    size_t i = 0;
    for (size_t l = 0; l < links; ++l) {
        for (; i < order.size() && static_cast<size_t>(net.turn_from[order[i]]) == l; ++i) {
            const int32_t t = order[i];
            if (!net.turn_allowed[t]) continue;
            next_link.push_back(net.turn_to[t]);
            next_turn.push_back(t);
        }
        next_begin[l + 1] = static_cast<int32_t>(next_link.size());
    }
}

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
    g.next_link = next_link;
    g.next_turn = next_turn;
    return g;
}

void LinkSearch::reset() {
    for (const int32_t l : touched_links_) {
        label_[l] = INF;
        pred_[l] = -1;
        pred_turn_[l] = -1;
    }
    for (const int32_t n : touched_nodes_) {
        node_cost_[n] = INF;
        node_link_[n] = -1;
    }
    touched_links_.clear();
    touched_nodes_.clear();
}

void LinkSearch::run(const Graph& graph, std::span<const double> cost, int32_t origin, uint32_t mask,
                     std::span<const int32_t> targets) {
    const size_t links = static_cast<size_t>(graph.link_count);
    const size_t nodes = static_cast<size_t>(graph.node_count);
    if (label_.size() != links || node_cost_.size() != nodes) {
        label_.assign(links, INF);
        pred_.assign(links, -1);
        pred_turn_.assign(links, -1);
        node_cost_.assign(nodes, INF);
        node_link_.assign(nodes, -1);
        target_.assign(nodes, 0);
        touched_links_.clear();
        touched_nodes_.clear();
    } else {
        reset();
    }
    heap_.reset(links);
    graph_ = &graph;
    origin_ = origin;
    if (origin < 0 || static_cast<size_t>(origin) >= nodes) return;

    size_t remaining = 0;
    for (const int32_t t : targets) {
        if (t >= 0 && static_cast<size_t>(t) < nodes && t != origin && !target_[t]) {
            target_[t] = 1;
            ++remaining;
        }
    }
    double* label = label_.data();
    int32_t* pred = pred_.data();
    int32_t* pred_turn = pred_turn_.data();
    const double* link_cost = cost.data();
    const double* turn_cost = cost.data() + links;
    const uint32_t* access = graph.access.data();
    const int32_t* head = graph.head.data();
    const int32_t* next_begin = graph.next_begin.data();
    const int32_t* next_link = graph.next_link.data();
    const int32_t* next_turn = graph.next_turn.data();
    const uint8_t* no_through = graph.no_through.empty() ? nullptr : graph.no_through.data();

    for (int32_t i = graph.out_begin[origin]; i < graph.out_begin[origin + 1]; ++i) {
        const int32_t l = graph.out_link[i];
        if (!(access[l] & mask) || !(link_cost[l] < label[l])) continue;
        if (label[l] == INF) touched_links_.push_back(l);
        label[l] = link_cost[l];
        pred[l] = -1;
        pred_turn[l] = -1;
        heap_.push_or_lower(l, link_cost[l]);
    }
    while (!heap_.empty() && remaining > 0) {
        const auto [c, l] = heap_.pop();
        const int32_t h = head[l];
        if (node_cost_[h] == INF) {
            touched_nodes_.push_back(h);
            node_cost_[h] = c;
            node_link_[h] = l;
            if (target_[h]) --remaining;
        }
        if (no_through && no_through[h]) continue;
        for (int32_t i = next_begin[l], end = next_begin[l + 1]; i < end; ++i) {
            const int32_t m = next_link[i];
            const int32_t t = next_turn[i];
            const double to = c + (t >= 0 ? turn_cost[t] : 0.0) + link_cost[m];
            if (!(to < label[m]) || !(access[m] & mask)) continue;
            if (label[m] == INF) touched_links_.push_back(m);
            label[m] = to;
            pred[m] = l;
            pred_turn[m] = t;
            heap_.push_or_lower(m, to);
        }
    }
    for (const int32_t t : targets) {
        if (t >= 0 && static_cast<size_t>(t) < nodes) target_[t] = 0;
    }
}

double LinkSearch::cost_to(int32_t node) const {
    if (node == origin_) return 0.0;
    if (node < 0 || static_cast<size_t>(node) >= node_cost_.size()) return INF;
    return node_cost_[node];
}

void LinkSearch::route_to(int32_t node, std::vector<int32_t>& elements) const {
    elements.clear();
    if (node == origin_ || node < 0 || static_cast<size_t>(node) >= node_link_.size()) return;
    const int32_t links = graph_->link_count;
    for (int32_t l = node_link_[node]; l >= 0; l = pred_[l]) {
        elements.push_back(l);
        if (pred_turn_[l] >= 0) elements.push_back(links + pred_turn_[l]);
    }
    std::reverse(elements.begin(), elements.end());
}

}  // namespace knotwork
