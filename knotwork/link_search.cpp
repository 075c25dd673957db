#include "knotwork/link_search.hpp"

#include <algorithm>

namespace knotwork {

namespace {

// Min-heap order on (cost, link): the lower link first on equal costs, so
// that ties break the same way every time.
struct Later {
    bool operator()(const std::pair<double, int32_t>& x, const std::pair<double, int32_t>& y) const {
        return x.first > y.first || (x.first == y.first && x.second > y.second);
    }
};

}  // namespace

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
    heap_.clear();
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
    const Later later;
    auto relax = [&](int32_t link, double c, int32_t from, int32_t turn) {
        if (c < label_[link]) {
            if (label_[link] == INF) touched_links_.push_back(link);
            label_[link] = c;
            pred_[link] = from;
            pred_turn_[link] = turn;
            heap_.emplace_back(c, link);
            std::push_heap(heap_.begin(), heap_.end(), later);
        }
    };
    for (int32_t i = graph.out_begin[origin]; i < graph.out_begin[origin + 1]; ++i) {
        const int32_t l = graph.out_link[i];
        if (graph.access[l] & mask) relax(l, cost[l], -1, -1);
    }
    while (!heap_.empty() && remaining > 0) {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        const auto [c, l] = heap_.back();
        heap_.pop_back();
        if (c > label_[l]) continue;
        const int32_t h = graph.head[l];
        if (node_cost_[h] == INF) {
            touched_nodes_.push_back(h);
            node_cost_[h] = c;
            node_link_[h] = l;
            if (target_[h]) --remaining;
        }
        if (!graph.no_through.empty() && graph.no_through[h]) continue;
        for (int32_t i = graph.next_begin[l]; i < graph.next_begin[l + 1]; ++i) {
            const int32_t m = graph.next_link[i];
            if (!(graph.access[m] & mask)) continue;
            const int32_t t = graph.next_turn[i];
            const double step = t >= 0 ? cost[links + static_cast<size_t>(t)] : 0.0;
            relax(m, c + step + cost[m], l, t);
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
