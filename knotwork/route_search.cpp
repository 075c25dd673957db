#include "knotwork/route_search.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include <glm/geometric.hpp>

namespace knotwork {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr size_t ARITY = 4;

}  // namespace

void RouteSearch::start(size_t n) {
    if (labels_.size() != n) {
        labels_.assign(n, Label{});
        stamp_ = 0;
    }
    if (++stamp_ == 0) {  // wrapped: clear once
        labels_.assign(n, Label{});
        stamp_ = 1;
    }
}

bool RouteSearch::search(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources,
                         int32_t target, uint32_t who, double limit) {
    start(size_t(graph.node_count()));
    const uint32_t stamp = stamp_;
    Label* labels = labels_.data();
    const int32_t* offsets = graph.offsets().data();
    const int32_t* heads = graph.heads().data();
    const uint32_t* allows = graph.allows().data();
    const double* lengths = graph.lengths().data();
    open_.clear();
    const glm::dvec2 goal = target < 0 ? glm::dvec2(0.0) : graph.position(target);
    const auto push = [&](int32_t v, double g) {
        const double h = target < 0 ? 0.0 : glm::distance(graph.position(v), goal);
        open_.push_back({g + h, h, v});
        std::push_heap(open_.begin(), open_.end(), std::greater<>());
    };
    for (const auto& [v, g0] : sources) {
        Label& l = labels[size_t(v)];
        if (g0 > limit || (l.seen == stamp && l.g <= g0)) continue;
        l = {g0, -1, stamp, 0};
        push(v, g0);
    }
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), std::greater<>());
        const int32_t u = open_.back().v;
        open_.pop_back();
        Label& lu = labels[size_t(u)];
        if (lu.closed == stamp) continue;
        lu.closed = stamp;
        if (u == target) return true;
        const double gu = lu.g;
        for (int32_t k = offsets[u], last = offsets[u + 1]; k != last; ++k) {
            if ((allows[k] & who) == 0) continue;
            const double gv = gu + lengths[k];
            if (gv > limit) continue;
            Label& lv = labels[size_t(heads[k])];
            if (lv.seen == stamp && (lv.closed == stamp || lv.g <= gv)) continue;
            lv.seen = stamp;
            lv.g = gv;
            lv.prev = k;
            push(heads[k], gv);
        }
    }
    return target < 0;
}

bool RouteSearch::reached(int32_t v) const {
    return v >= 0 && size_t(v) < labels_.size() && labels_[size_t(v)].closed == stamp_;
}

double RouteSearch::cost(int32_t v) const { return reached(v) ? labels_[size_t(v)].g : INF; }

std::vector<int32_t> RouteSearch::path_to(const RouteGraph& graph, int32_t v) const {
    std::vector<int32_t> path;
    for (; labels_[size_t(v)].prev >= 0; v = graph.link_tail(labels_[size_t(v)].prev)) {
        path.push_back(labels_[size_t(v)].prev);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void RouteSearch::sift_up(size_t i, Keyed item) {
    Keyed* heap = heap_.data();
    int32_t* pos = pos_.data();
    while (i > 0) {
        const size_t parent = (i - 1) / ARITY;
        if (heap[parent].key <= item.key) break;
        heap[i] = heap[parent];
        pos[heap[i].v] = int32_t(i);
        i = parent;
    }
    heap[i] = item;
    pos[item.v] = int32_t(i);
}

// Puts `item` (the old last entry) in place of the removed top.
void RouteSearch::sift_down(Keyed item) {
    Keyed* heap = heap_.data();
    int32_t* pos = pos_.data();
    const size_t n = heap_.size();
    size_t i = 0;
    for (;;) {
        const size_t first = ARITY * i + 1;
        if (first >= n) break;
        size_t best = first;
        double best_key = heap[first].key;
        if (first + ARITY <= n) {
            for (size_t c = first + 1; c < first + ARITY; ++c) {
                if (heap[c].key < best_key) {
                    best_key = heap[c].key;
                    best = c;
                }
            }
        } else {
            for (size_t c = first + 1; c < n; ++c) {
                if (heap[c].key < best_key) {
                    best_key = heap[c].key;
                    best = c;
                }
            }
        }
        if (best_key >= item.key) break;
        heap[i] = heap[best];
        pos[heap[i].v] = int32_t(i);
        i = best;
    }
    heap[i] = item;
    pos[item.v] = int32_t(i);
}

void RouteSearch::shortest_tree(const RouteGraph& graph, int32_t origin, std::span<const double> costs) {
    const size_t n = size_t(graph.node_count());
    dist_.assign(n, INF);
    pred_.assign(n, -1);
    if (pos_.size() < n) pos_.resize(n);
    if (heap_.capacity() < n) heap_.reserve(n);
    heap_.clear();
    if (origin < 0 || size_t(origin) >= n || costs.size() < size_t(graph.link_count())) return;

    const int32_t* offsets = graph.offsets().data();
    const int32_t* heads = graph.heads().data();
    const double* cost = costs.data();
    double* dist = dist_.data();
    int32_t* pred = pred_.data();
    int32_t* pos = pos_.data();

    dist[origin] = 0.0;
    heap_.push_back({0.0, origin});
    pos[origin] = 0;
    while (!heap_.empty()) {
        const Keyed top = heap_.front();
        const Keyed last = heap_.back();
        heap_.pop_back();
        if (!heap_.empty()) sift_down(last);
        const int32_t u = top.v;
        const double du = top.key;
        pos[u] = -1;  // settled
        for (int32_t k = offsets[u], end = offsets[u + 1]; k != end; ++k) {
            const int32_t v = heads[k];
            const double dv = du + cost[k];
            if (!(dv < dist[v])) continue;
            if (dist[v] == INF) {
                heap_.push_back({dv, v});
                sift_up(heap_.size() - 1, {dv, v});
            } else if (pos[v] >= 0) {
                sift_up(size_t(pos[v]), {dv, v});
            } else {
                continue;  // settled already (only a negative cost gets here)
            }
            dist[v] = dv;
            pred[v] = k;
        }
    }
}

}  // namespace knotwork
