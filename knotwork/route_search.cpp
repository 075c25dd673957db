#include "knotwork/route_search.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include <glm/geometric.hpp>

namespace knotwork {

namespace {

constexpr double INF_COST = std::numeric_limits<double>::infinity();

}  // namespace

template <bool PRUNE, class Guide, class Push>
void RouteSearch::label_sources(std::span<const std::pair<int32_t, double>> sources, double limit, Guide guide,
                                Push push) {
    const uint32_t seen = stamp_;
    for (const auto& [v, g0] : sources) {
        Label& l = labels_[size_t(v)];
        if (g0 > limit || (l.mark >= seen && l.g <= g0)) continue;
        const double h = guide(v);
        if (PRUNE && g0 + h > limit) continue;
        l = {g0, -1, seen};
        push(v, g0, h);
    }
}

template <bool PRUNE, class Guide, class Push>
void RouteSearch::relax(const RouteGraph& graph, int32_t u, double gu, uint32_t who, double limit, Guide guide,
                        Push push) {
    const uint32_t seen = stamp_;
    const uint32_t closed = stamp_ + 1;
    Label* labels = labels_.data();
    const RouteGraph::Step* steps = graph.steps().data();
    for (int32_t k = graph.offsets()[size_t(u)], last = graph.offsets()[size_t(u) + 1]; k != last; ++k) {
        const RouteGraph::Step& step = steps[k];
        if ((step.allow & who) == 0) continue;
        const double gv = gu + step.length;
        if (gv > limit) continue;
        Label& lv = labels[size_t(step.head)];
        if (lv.mark >= seen && (lv.mark == closed || lv.g <= gv)) continue;
        const double hv = guide(step.head);
        if (PRUNE && gv + hv > limit) continue;
        lv = {gv, k, seen};
        push(step.head, gv, hv);
    }
}

void RouteSearch::start(size_t n) {
    if (labels_.size() != n || stamp_ >= std::numeric_limits<uint32_t>::max() - 2) {  // a new size, or the marks used up: clear once
        labels_.assign(n, Label{});
        stamp_ = 0;
    }
    stamp_ += 2;
}

bool RouteSearch::search(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources,
                         int32_t target, uint32_t who, double limit) {
    if (target < 0) return settle(graph, sources, -1, who, limit);
    start(size_t(graph.node_count()));
    const uint32_t closed = stamp_ + 1;
    Label* labels = labels_.data();
    open_.clear();
    const glm::dvec2 goal = graph.position(target);
    const auto guide = [&](int32_t v) { return glm::distance(graph.position(v), goal); };
    const auto push = [&](int32_t v, double g, double h) {
        open_.push_back({g + h, h, v});
        std::push_heap(open_.begin(), open_.end(), std::greater<>());
    };
    label_sources<false>(sources, limit, guide, push);
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), std::greater<>());
        const int32_t u = open_.back().v;
        open_.pop_back();
        Label& lu = labels[size_t(u)];
        if (lu.mark == closed) continue;
        lu.mark = closed;
        if (u == target) return true;
        relax<false>(graph, u, lu.g, who, limit, guide, push);
    }
    return false;
}

bool RouteSearch::settle(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources,
                         int32_t stop, uint32_t who, double limit) {
    start(size_t(graph.node_count()));
    const uint32_t closed = stamp_ + 1;
    Label* labels = labels_.data();
    // Keys are the costs and ties go by node, as the guided search's entries
    // order them without a guide; a lowered key takes the place of the
    // entry it replaces.
    near_.reset(size_t(graph.node_count()));
    settled_.clear();
    const auto none = [](int32_t) { return 0.0; };
    const auto push = [this](int32_t v, double g, double) { near_.push_or_lower(v, g); };
    label_sources<false>(sources, limit, none, push);
    while (!near_.empty()) {
        const auto [gu, u] = near_.pop();
        labels[size_t(u)].mark = closed;
        settled_.push_back(u);
        if (u == stop) return true;
        relax<false>(graph, u, gu, who, limit, none, push);
    }
    return stop < 0;
}

bool RouteSearch::reach(const RouteGraph& graph, std::span<const std::pair<int32_t, double>> sources,
                        int32_t target, uint32_t who, double limit) {
    start(size_t(graph.node_count()));
    if (target < 0 || target >= graph.node_count()) return false;
    const uint32_t closed = stamp_ + 1;
    Label* labels = labels_.data();
    // A link is never shorter than the straight line it spans, so the guide
    // rises along every link by at least GUIDE_SLACK of that line: far more
    // than any rounding of the sums, so the target is settled at the least
    // cost a search by cost alone gives it, to the bit. A node whose cost
    // plus its guide passes the limit has no way to the target within it.
    const glm::dvec2 goal = graph.position(target);
    const auto guide = [&](int32_t v) { return (1.0 - GUIDE_SLACK) * glm::distance(graph.position(v), goal); };
    const auto push = [this](int32_t v, double g, double h) { near_.push_or_lower(v, g + h); };
    near_.reset(size_t(graph.node_count()));
    label_sources<true>(sources, limit, guide, push);
    while (!near_.empty()) {
        const int32_t u = near_.pop().id;
        labels[size_t(u)].mark = closed;
        if (u == target) return true;
        relax<true>(graph, u, labels[size_t(u)].g, who, limit, guide, push);
    }
    return false;
}

bool RouteSearch::reached(int32_t v) const {
    return v >= 0 && size_t(v) < labels_.size() && labels_[size_t(v)].mark == stamp_ + 1;
}

double RouteSearch::cost(int32_t v) const { return reached(v) ? labels_[size_t(v)].g : INF_COST; }

std::vector<int32_t> RouteSearch::path_to(const RouteGraph& graph, int32_t v) const {
    std::vector<int32_t> path;
    for (; labels_[size_t(v)].prev >= 0; v = graph.link_tail(labels_[size_t(v)].prev)) {
        path.push_back(labels_[size_t(v)].prev);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void RouteSearch::shortest_tree(const RouteGraph& graph, int32_t origin, std::span<const double> costs) {
    const size_t n = size_t(graph.node_count());
    dist_.assign(n, INF_COST);
    pred_.assign(n, -1);
    heap_.reset(n);
    if (origin < 0 || size_t(origin) >= n || costs.size() < size_t(graph.link_count())) return;

    const int32_t* offsets = graph.offsets().data();
    const int32_t* heads = graph.heads().data();
    const double* cost = costs.data();
    double* dist = dist_.data();
    int32_t* pred = pred_.data();

    dist[origin] = 0.0;
    heap_.push_or_lower(origin, 0.0);
    while (!heap_.empty()) {
        const auto [du, u] = heap_.pop();
        for (int32_t k = offsets[u], end = offsets[u + 1]; k != end; ++k) {
            const int32_t v = heads[k];
            const double dv = du + cost[k];
            if (!(dv < dist[v])) continue;
            if (dist[v] != INF_COST && !heap_.contains(v)) continue;  // settled already (only a negative cost gets here)
            heap_.push_or_lower(v, dv);
            dist[v] = dv;
            pred[v] = k;
        }
    }
}

}  // namespace knotwork
