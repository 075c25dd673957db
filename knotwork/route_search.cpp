#include "knotwork/route_search.hpp"

#include <algorithm>
#include <functional>
#include <vector>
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
    if (stamp_ >= std::numeric_limits<uint32_t>::max() - 2) {  // the marks used up: clear once
        labels_.assign(std::max(n, labels_.size()), Label{});
        stamp_ = 0;
    } else if (labels_.size() < n) {  // a larger graph: the new labels are marked by no search
        labels_.resize(n, Label{});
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

bool RouteSearch::follow(const RouteGraph& graph, int32_t origin, std::span<const RouteGraph::Link> gone,
                         std::span<const RouteGraph::Link> made, uint32_t who, double limit,
                         const absl::flat_hash_map<int64_t, double>& before) {
    settled_.clear();
    unsettled_.clear();
    if (origin < 0 || origin >= graph.node_count()) return false;
    start(size_t(graph.node_count()));
    // A label of this search marks a node whose cost in `before` is void:
    // `seen` with the best cost found so far (infinite while none), `closed`
    // once settled. Every other node has its cost in `before`.
    const uint32_t seen = stamp_;
    const uint32_t closed = stamp_ + 1;
    Label* labels = labels_.data();
    const RouteGraph::Step* steps = graph.steps().data();
    const int32_t* offsets = graph.offsets().data();
    const auto old_cost = [&before](int64_t id) {
        const auto it = before.find(id);
        return it == before.end() ? INF_COST : it->second;
    };
    const auto kept_cost = [&](int32_t v) { return old_cost(graph.node_id(v).value()); };
    const auto voided = [&](int32_t v) { return labels[size_t(v)].mark >= seen; };
    const auto cost_now = [&](int32_t v) { return voided(v) ? labels[size_t(v)].g : kept_cost(v); };
    const auto tight = [](double from, double length, double to) { return from + length == to; };
    near_.reset(size_t(graph.node_count()));

    // The heads of tight links gone may lose their cost, by ascending cost:
    // a tight link adds to its tail's cost, so every node that could keep a
    // head's cost is decided before the head is.
    bool stalled = false;
    for (const RouteGraph::Link& l : gone) {
        if ((l.allow & who) == 0) continue;
        const double dt = old_cost(l.tail);
        const double dh = old_cost(l.head);
        if (dt == INF_COST || dh == INF_COST || !tight(dt, l.length, dh)) continue;
        if (!(dt < dh)) return false;
        const int32_t h = graph.index_of(NodeId(l.head));
        if (h < 0) {
            unsettled_.push_back(l.head);  // a node gone with its links: its own out-links are gone too
        } else if (h != origin) {
            near_.push_or_lower(h, dh);
        }
    }
    std::vector<int32_t>& freed = freed_;
    freed.clear();
    while (!near_.empty()) {
        const auto [dv, v] = near_.pop();
        bool kept = false;
        for (int32_t k = offsets[v], last = offsets[v + 1]; k != last && !kept; ++k) {
            const int32_t in = graph.link_twin(k);
            const RouteGraph::Step& step = steps[in];
            const int32_t u = steps[k].head;
            if ((step.allow & who) == 0 || voided(u)) continue;
            const double du = kept_cost(u);
            if (du == INF_COST || !tight(du, step.length, dv)) continue;
            if (!(du < dv)) stalled = true;
            kept = true;
        }
        if (stalled) break;
        if (kept) continue;
        labels[size_t(v)] = {INF_COST, -1, seen};
        freed.push_back(v);
        unsettled_.push_back(graph.node_id(v).value());
        for (int32_t k = offsets[v], last = offsets[v + 1]; k != last; ++k) {
            const RouteGraph::Step& step = steps[k];
            if ((step.allow & who) == 0 || step.head == origin || voided(step.head)) continue;
            const double dw = kept_cost(step.head);
            if (dw == INF_COST || !tight(dv, step.length, dw)) continue;
            if (!(dv < dw)) {
                stalled = true;
                break;
            }
            near_.push_or_lower(step.head, dw);
        }
        if (stalled) break;
    }
    if (stalled) {
        near_.reset(size_t(graph.node_count()));
        unsettled_.clear();
        return false;
    }
    std::sort(unsettled_.begin(), unsettled_.end());
    unsettled_.erase(std::unique(unsettled_.begin(), unsettled_.end()), unsettled_.end());

    // The search starts from the links into the freed nodes from nodes that
    // keep their cost, and from the links made.
    const auto offer = [&](int32_t v, double g, int32_t link) {
        if (g > limit || !(g < cost_now(v))) return;
        labels[size_t(v)] = {g, link, seen};
        near_.push_or_lower(v, g);
    };
    for (const int32_t v : freed) {
        for (int32_t k = offsets[v], last = offsets[v + 1]; k != last; ++k) {
            const int32_t in = graph.link_twin(k);
            const RouteGraph::Step& step = steps[in];
            const int32_t u = steps[k].head;
            if ((step.allow & who) == 0 || voided(u)) continue;
            const double du = kept_cost(u);
            if (du != INF_COST) offer(v, du + step.length, in);
        }
    }
    for (const RouteGraph::Link& l : made) {
        if ((l.allow & who) == 0) continue;
        const int32_t u = graph.index_of(NodeId(l.tail));
        if (u < 0 || voided(u)) continue;
        const double du = kept_cost(u);
        if (du == INF_COST) continue;
        const int32_t h = graph.index_of(NodeId(l.head));
        if (h >= 0) offer(h, du + l.length, -1);
    }
    while (!near_.empty()) {
        const auto [gu, u] = near_.pop();
        labels[size_t(u)].mark = closed;
        settled_.push_back(u);
        for (int32_t k = offsets[u], last = offsets[u + 1]; k != last; ++k) {
            const RouteGraph::Step& step = steps[k];
            if ((step.allow & who) == 0 || labels[size_t(step.head)].mark == closed) continue;
            offer(step.head, gu + step.length, k);
        }
    }
    return true;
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
