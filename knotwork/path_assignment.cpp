/*
 * Assigns demand between origins and destinations to routes over links and turns, and keeps the
 * routes so that a later solve can start from them. solve() checks the network, merges the demand
 * rows into pairs, seeds these from the kept state, hands them to an AssignmentRun and spreads its
 * outcome over the per-link, per-turn, per-class and per-row results. Elements share one
 * numbering, links first and turns after them. carry_over() belongs between two solves, when an
 * edit has renumbered nodes and elements; clear() forgets the routes. relative_gap() uses none of
 * that state.
 */
#include "knotwork/path_assignment.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "knotwork/assignment_run.hpp"
#include "knotwork/parallel_runner.hpp"

namespace knotwork {

namespace {

using Clock = std::chrono::steady_clock;
using Route = AssignmentRun::Route;
using Pair = AssignmentRun::Pair;

// Packs a pair into one hash key: class in the low 5 bits, destination in the 29 above, origin
// from bit 34 up. Keys are distinct while the class is below 32, the destination below 2^29 and
// the origin below 2^30. Origin 1, destination 2, class 3 gives 2^34 + 64 + 3.
uint64_t pair_key(int32_t origin, int32_t destination, int32_t cls) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(origin)) << 34) ^
           (static_cast<uint64_t>(static_cast<uint32_t>(destination)) << 5) ^ static_cast<uint64_t>(cls);
}

// The shape of a network that routes depend on: same shape, same routes.
struct Shape {
    // No network with a node count of 0 or more equals a default Shape, so resetting the shape
    // forces a rebuild of the graph on the next solve.
    int32_t nodes = -1;
    size_t classes = 0;
    std::vector<int32_t> tail, head, turn_from, turn_to;
    std::vector<uint32_t> access;
    std::vector<uint8_t> allowed, no_through;

    // Copies the vectors, so a later comparison does not need the earlier network to be alive.
    // Demand and pce are not part of it: changing only those keeps the routes usable.
    static Shape of(const AssignmentNetwork& n) {
        return {n.node_count, n.class_count(), n.tail, n.head, n.turn_from, n.turn_to,
                n.access, n.turn_allowed, n.no_through};
    }
    bool operator==(const Shape&) const = default;
};

}  // namespace

// What outlives one solve: the routes to start from, the search graph that goes with `shape`, and
// the threads with their searches, which are costly to set up anew.
struct PathAssignment::State {
    Shape shape;
    // The pairs were carried over from a network of another shape: their
    // routes are checked against the next network before they are used.
    bool carried = false;
    LinkSearch::Arrays graph;
    std::vector<Pair> pairs;
    std::unique_ptr<ParallelRunner> runner;
    std::vector<LinkSearch> searches;
};

PathAssignment::PathAssignment() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete, since destroying a unique_ptr to it needs the full
// type. A moved-from object holds no state and may only be destroyed or assigned to.
PathAssignment::~PathAssignment() = default;
PathAssignment::PathAssignment(PathAssignment&&) noexcept = default;
PathAssignment& PathAssignment::operator=(PathAssignment&&) noexcept = default;

// Only the routes and the shape go; the runner and the searches stay for the next solve.
void PathAssignment::clear() {
    state_->pairs.clear();
    state_->shape = Shape{};
    state_->carried = false;
}

// Renumbers the kept pairs after an edit. Each map gives the new index for an old one; a negative
// entry, or an index beyond the map, means gone. A pair that lost an end is dropped, and so is a
// route that lost any element, while a pair left without routes stays. Demands and flows are left
// as they were, for solve() to rescale.
void PathAssignment::carry_over(std::span<const int32_t> node_map, std::span<const int32_t> element_map) {
    State& st = *state_;
    const auto mapped = [](std::span<const int32_t> map, int32_t i) {
        return i >= 0 && static_cast<size_t>(i) < map.size() ? map[static_cast<size_t>(i)] : -1;
    };
    std::vector<Pair> kept;
    for (Pair& p : st.pairs) {
        p.origin = mapped(node_map, p.origin);
        p.destination = mapped(node_map, p.destination);
        if (p.origin < 0 || p.destination < 0) continue;
        std::erase_if(p.routes, [&](Route& r) {
            for (int32_t& e : r.elements) {
                e = mapped(element_map, e);
                if (e < 0) return true;
            }
            return false;
        });
        kept.push_back(std::move(p));
    }
    st.pairs = std::move(kept);
    // The old shape must not match the next network by chance: that would skip both the rebuild of
    // the graph and, without `carried`, the check of the routes.
    st.shape = Shape{};
    st.carried = true;
}

namespace {

// Whether a carried route still leads from the pair's origin to its
// destination on the network: links open to its class joined by allowed
// turns (or at a shared node without turns), passing no zone.
bool still_joins(const AssignmentNetwork& net, const std::vector<int32_t>& elements, int32_t origin,
                 int32_t destination, int32_t cls) {
    const size_t links = net.link_count();
    const bool turns = net.turn_count() > 0;
    int32_t at = origin;
    int32_t last = -1;
    bool need_turn = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const size_t e = static_cast<size_t>(elements[i]);
        // A turn counts only between the two links it joins. With 10 links, the elements {3, 12,
        // 7} read as link 3, turn 2 (which must lead from 3 to 7) and link 7. A route that begins
        // or ends with a turn is refused.
        if (e >= links) {
            const size_t t = e - links;
            if (!turns || !need_turn || t >= net.turn_count() || !net.turn_allowed[t] || net.turn_from[t] != last ||
                i + 1 >= elements.size() || elements[i + 1] != net.turn_to[t]) {
                return false;
            }
            need_turn = false;
            continue;
        }
        if ((turns && need_turn) || net.tail[e] != at || !((net.access[e] >> cls) & 1u)) return false;
        // Tested on leaving a node by a further link, so the origin and the destination may
        // themselves be zones.
        if (last >= 0 && !net.no_through.empty() && net.no_through[static_cast<size_t>(at)]) return false;
        last = static_cast<int32_t>(e);
        at = net.head[e];
        need_turn = turns;
    }
    // An empty route never sets `last` and so is refused, even where origin and destination are
    // the same node.
    return last >= 0 && at == destination;
}

// The first element whose volume or cost is not a finite number, named, or
// the empty text.
std::string non_finite(const AssignmentNetwork& net, const std::vector<double>& volume,
                       const std::vector<double>& cost) {
    const size_t links = net.link_count();
    for (size_t e = 0; e < volume.size(); ++e) {
        if (std::isfinite(volume[e]) && std::isfinite(cost[e])) continue;
        const std::string what = e < links ? net.link_name(e) : "turn " + std::to_string(e - links);
        return "the solve reached a " + std::string(std::isfinite(volume[e]) ? "cost" : "volume") +
               " that is not a finite number on " + what;
    }
    return {};
}

}  // namespace

// When the check of the network fails, the kept routes and the results of the previous solve stay
// untouched.
PathAssignment::Report PathAssignment::solve(const AssignmentNetwork& net, const Options& options) {
    const Clock::time_point start = Clock::now();
    Report report;
    report.error = net.check();
    if (!report.error.empty()) return report;
    State& st = *state_;

    const size_t links = net.link_count();
    const size_t turns = net.turn_count();
    const size_t classes = net.class_count();
    const size_t elements = links + turns;

    // Routes carry over only onto the same shape of network.
    Shape shape = Shape::of(net);
    const bool same_shape = shape == st.shape;
    const bool carried = st.carried;
    // The mark holds for one solve: the pairs left by this one belong to this network's shape.
    st.carried = false;
    std::vector<Pair> old;
    if ((same_shape || carried) && options.warm_start) old = std::move(st.pairs);
    // Drops the old pairs when they are not to be used; after the move above it makes the vector
    // surely empty before it is filled again.
    st.pairs.clear();
    if (!same_shape) {
        st.shape = std::move(shape);
        st.graph.build(net);
    }

    // Classes that may use the same links share their searches.
    std::vector<int32_t> group(classes, 0);
    // Each class joins the lowest class with the same access bit on every link, or leads a group
    // of its own. With link access 101 and 111 in binary, classes 0 and 2 agree throughout and
    // class 1 does not, so the groups are {0, 1, 0}.
    for (size_t c = 0; c < classes; ++c) {
        group[c] = static_cast<int32_t>(c);
        for (size_t d = 0; d < c; ++d) {
            if (group[d] != static_cast<int32_t>(d)) continue;
            bool same = true;
            for (size_t l = 0; l < links && same; ++l) {
                same = ((net.access[l] >> c) & 1u) == ((net.access[l] >> d) & 1u);
            }
            if (same) {
                group[c] = static_cast<int32_t>(d);
                break;
            }
        }
    }

    // Demand pairs, summed over equal rows; rows on fixed paths apart, in row order.
    const size_t rows = net.od_origin.size();
    row_routed_.assign(rows, 0);
    std::vector<int32_t> row_pair(rows, -1);
    std::vector<size_t> fixed_rows;
    absl::flat_hash_map<uint64_t, int32_t> index;
    std::vector<Pair> pairs;
    for (size_t r = 0; r < rows; ++r) {
        const int32_t o = net.od_origin[r];
        const int32_t d = net.od_destination[r];
        const int32_t c = net.od_class[r];
        const double rate = net.od_rate[r];
        const bool valid = o >= 0 && o < net.node_count && d >= 0 && d < net.node_count && c >= 0 &&
                           static_cast<size_t>(c) < classes && std::isfinite(rate) && rate >= 0.0;
        // A skipped row keeps its 0 in row_routed_ and is counted as unrouted at the end, as is a
        // row whose fixed path names an element outside the network.
        if (!valid) continue;
        if (const std::span<const int32_t> path = net.path_of(r); !path.empty()) {
            const bool inside = std::all_of(path.begin(), path.end(), [&](int32_t e) {
                return e >= 0 && static_cast<size_t>(e) < elements;
            });
            if (!inside) continue;
            row_routed_[r] = 1;
            fixed_rows.push_back(r);
            continue;
        }
        row_routed_[r] = 1;  // until no route is found
        // Nothing to carry or nowhere to go: such a row counts as routed without having a pair.
        if (rate == 0.0 || o == d) continue;
        // Rows with equal ends and class meet in one pair: rates of 30 and 20 give a demand of 50.
        // row_pair remembers the pair so that its outcome can be told to each row.
        auto [it, fresh] = index.try_emplace(pair_key(o, d, c), static_cast<int32_t>(pairs.size()));
        if (fresh) {
            Pair p;
            p.origin = o;
            p.destination = d;
            p.cls = c;
            p.group = group[c];
            pairs.push_back(std::move(p));
        }
        pairs[it->second].demand += rate;
        row_pair[r] = it->second;
    }
    // Fixed order: by origin, class group, destination, class.
    std::vector<int32_t> order(pairs.size());
    std::iota(order.begin(), order.end(), 0);
    // No two pairs agree in all four keys, so the order is fully determined and does not depend on
    // the order of the rows.
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        const Pair& a = pairs[x];
        const Pair& b = pairs[y];
        if (a.origin != b.origin) return a.origin < b.origin;
        if (a.group != b.group) return a.group < b.group;
        if (a.destination != b.destination) return a.destination < b.destination;
        return a.cls < b.cls;
    });
    // The inverse of `order`, to turn row_pair from insertion order into sorted order: order {2,
    // 0, 1} gives rank {1, 2, 0}.
    std::vector<int32_t> rank(pairs.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rank[order[i]] = static_cast<int32_t>(i);
        st.pairs.push_back(std::move(pairs[order[i]]));
    }
    for (int32_t& p : row_pair) {
        if (p >= 0) p = rank[p];
    }
    if (!old.empty()) {
        absl::flat_hash_map<uint64_t, int32_t> previous;
        for (size_t i = 0; i < old.size(); ++i) {
            // An edit may have mapped two old pairs onto the same ends; emplace keeps the first
            // and the other's routes are not used.
            previous.emplace(pair_key(old[i].origin, old[i].destination, old[i].cls), static_cast<int32_t>(i));
        }
        for (Pair& p : st.pairs) {
            const auto it = previous.find(pair_key(p.origin, p.destination, p.cls));
            if (it == previous.end()) continue;
            Pair& was = old[it->second];
            // Guards the division below.
            if (was.demand <= 0.0) continue;
            const double scale = p.demand / was.demand;
            // Moving is fine because the new pairs have distinct keys, so each old pair is looked
            // up successfully once at most.
            p.routes = std::move(was.routes);
            if (carried) {
                // Routes that an edit broke go; the rest take their flow.
                double kept = 0.0;
                std::erase_if(p.routes, [&](const Route& r) {
                    return !still_joins(net, r.elements, p.origin, p.destination, p.cls);
                });
                for (const Route& r : p.routes) kept += r.flow;
                if (kept <= 0.0) {
                    p.routes.clear();
                    continue;
                }
                // Flows of 40 and 20 left from a broken set, with a demand of 90, are multiplied
                // by 1.5 to 60 and 30. The sum of what is left is the base here, not the old
                // demand, which still includes the routes that went.
                const double fill = p.demand / kept;
                for (Route& r : p.routes) r.flow *= fill;
            } else if (p.routes.size() == 1) {
                // Exactly the demand, so that the sweeps need not load the
                // rounding of the scale onto every element of the route.
                p.routes.front().flow = p.demand;
            } else {
                // Keeps the split between the routes: a demand grown from 100 to 150 turns flows
                // of 60 and 40 into 90 and 60.
                for (Route& r : p.routes) r.flow *= scale;
            }
            report.warm = true;
        }
    }

    const int threads = options.threads <= 0 ? ParallelRunner::machine_threads() : options.threads;
    // Threads are started anew only when the number asked for changes.
    if (!st.runner || st.runner->threads() != threads) st.runner = std::make_unique<ParallelRunner>(threads);
    st.searches.resize(static_cast<size_t>(threads));
    const LinkSearch::Graph graph = st.graph.view(net);

    std::vector<double> fixed;       // per element, pce an hour
    std::vector<double> fixed_flow;  // per element and class, vehicles an hour
    if (!fixed_rows.empty()) {
        fixed.assign(elements, 0.0);
        fixed_flow.assign(elements * classes, 0.0);
        for (const size_t r : fixed_rows) {
            const auto c = static_cast<size_t>(net.od_class[r]);
            const double rate = net.od_rate[r];
            for (const int32_t e : net.path_of(r)) {
                // Volumes are weighted by pce, class flows are not: 50 vehicles an hour with a pce
                // of 2 add 100 to `fixed` and 50 to `fixed_flow`.
                fixed[static_cast<size_t>(e)] += net.pce[c] * rate;
                fixed_flow[static_cast<size_t>(e) * classes + c] += rate;
            }
        }
    }
    AssignmentRun run(net, options, st.pairs, graph, *st.runner, st.searches, std::move(fixed), start);
    run.run(report);

    // Results.
    const std::vector<double>& volume = run.element_volume();
    const std::vector<double>& cost = run.element_cost();
    link_volume_.assign(volume.begin(), volume.begin() + static_cast<std::ptrdiff_t>(links));
    link_time_.assign(cost.begin(), cost.begin() + static_cast<std::ptrdiff_t>(links));
    turn_volume_.assign(volume.begin() + static_cast<std::ptrdiff_t>(links), volume.end());
    turn_delay_.assign(cost.begin() + static_cast<std::ptrdiff_t>(links), cost.end());
    turn_capacity_ = run.turn_capacity();
    turn_shared_ = run.turn_shared();
    // Laid out element by element, with one entry per class. It starts from the fixed paths' flow,
    // and the loop below adds that of the routed pairs.
    if (fixed_flow.empty()) class_flow_.assign(elements * classes, 0.0);
    else class_flow_ = std::move(fixed_flow);
    for (const Pair& p : st.pairs) {
        for (const Route& r : p.routes) {
            for (const int32_t e : r.elements) class_flow_[static_cast<size_t>(e) * classes + p.cls] += r.flow;
        }
    }
    for (size_t r = 0; r < rows; ++r) {
        // Takes back the mark set in advance for rows whose pair the run could not reach. It has
        // to come before the row is counted.
        if (row_pair[r] >= 0 && !run.reached(static_cast<size_t>(row_pair[r]))) row_routed_[r] = 0;
        const double rate = net.od_rate[r];
        if (row_routed_[r]) {
            ++report.routed_rows;
            report.routed_rate += rate;
        } else {
            ++report.unrouted_rows;
            // A rate that is negative or not finite is kept out of the sum, though its row is
            // counted.
            if (std::isfinite(rate) && rate > 0.0) report.unrouted_rate += rate;
        }
    }
    // A solve whose numbers left the doubles hands its flows back but fails.
    if (std::string fault = non_finite(net, volume, cost); !fault.empty() || !std::isfinite(report.gap)) {
        report.error = fault.empty() ? "the solve reached a gap that is not a number" : std::move(fault);
        report.converged = false;
    }
    report.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return report;
}

// The share of the total travel time that would be saved if all demand took the cheapest paths at
// the link times these volumes give: a total of 1000 against a lowest of 950 gives 0.05.
// link_volume needs an entry for each link. Without any travel time the gap is 0.
double PathAssignment::relative_gap(const AssignmentNetwork& net, const std::vector<double>& link_volume) {
    LinkSearch::Arrays arrays;
    arrays.build(net);
    const LinkSearch::Graph graph = arrays.view(net);
    std::vector<double> cost(net.link_count());
    double total = 0.0;
    for (size_t l = 0; l < net.link_count(); ++l) {
        cost[l] = net.link_cost(l, link_volume[l]).time;
        total += link_volume[l] * cost[l];
    }
    // Grouped so that one search per origin serves all its destinations.
    absl::flat_hash_map<int32_t, std::vector<std::pair<int32_t, double>>> by_origin;
    for (size_t r = 0; r < net.od_origin.size(); ++r) {
        by_origin[net.od_origin[r]].emplace_back(net.od_destination[r], net.od_rate[r]);
    }
    double lowest = 0.0;
    LinkSearch search;
    for (const auto& [o, list] : by_origin) {
        std::vector<int32_t> targets;
        for (const auto& [d, rate] : list) targets.push_back(d);
        search.run(graph, cost, o, ~0u, targets);
        for (const auto& [d, rate] : list) {
            if (rate > 0.0 && d != o) lowest += rate * search.cost_to(d);
        }
    }
    return total > 0.0 ? (total - lowest) / total : 0.0;
}

}  // namespace knotwork
