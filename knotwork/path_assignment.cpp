#include "knotwork/path_assignment.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "engine/core/rng.hpp"
#include "knotwork/junction_delay.hpp"
#include "knotwork/parallel_runner.hpp"

namespace knotwork {

namespace {

using Clock = std::chrono::steady_clock;

// Share of the newest conflicting and lane-sharing flows taken into the
// junction capacities at each iteration (the rest is the earlier average).
// On the congested benchmark city cold, 0.8 and 0.5 stood alike (3e-3 after
// about 100 search passes, 1.0 at 8e-3), but after a small demand change 0.5
// settled in a few passes where 0.8 kept swinging.
constexpr double JUNCTION_DAMPING = 0.5;

// A measured pass moves flows while its searches run when the gap it is
// expected to find is more than this many times the target (the pass then
// can hardly end the solve). Expected: the gap before it, times the ratio of
// the last two gaps when they fell.
constexpr double AHEAD_OF_TARGET = 1.5;

struct Route {
    std::vector<int32_t> elements;
    double flow = 0.0;
    double cost = 0.0;
};

struct Pair {
    int32_t origin = 0;
    int32_t destination = 0;
    int32_t cls = 0;
    int32_t group = 0;
    double demand = 0.0;
    std::vector<Route> routes;
};

// Shuffles a list in a fixed way named by `name` (the game's own generator:
// the same order on every platform and with every standard library).
template <class T>
void shuffle(std::vector<T>& items, const char* name) {
    engine::Rng rng = engine::Rng::from_values({name});
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[rng.below(i)]);
}

uint64_t pair_key(int32_t origin, int32_t destination, int32_t cls) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(origin)) << 34) ^
           (static_cast<uint64_t>(static_cast<uint32_t>(destination)) << 5) ^ static_cast<uint64_t>(cls);
}

// The shape of a network that routes depend on: same shape, same routes.
struct Shape {
    int32_t nodes = -1;
    size_t classes = 0;
    std::vector<int32_t> tail, head, turn_from, turn_to;
    std::vector<uint32_t> access;
    std::vector<uint8_t> allowed, no_through;

    static Shape of(const AssignmentNetwork& n) {
        return {n.node_count, n.class_count(), n.tail, n.head, n.turn_from, n.turn_to,
                n.access, n.turn_allowed, n.no_through};
    }
    bool operator==(const Shape&) const = default;
};

}  // namespace

struct PathAssignment::State {
    Shape shape;
    // The pairs were carried over from a network of another shape: their
    // routes are checked against the next network before they are used.
    bool carried = false;
    LinkSearch::Arrays graph;
    std::vector<Pair> pairs;
    std::unique_ptr<ParallelRunner> runner;
    std::vector<LinkSearch> searches;

    // Per element (links, then turns).
    std::vector<double> volume, cost, slope;
    // The costs that the searches read while moves change `cost`.
    std::vector<double> search_cost;
    // Per element: its cost and slope wait for an update (a move changed the
    // flow on its lanes, not its own); the list holds each such element once.
    std::vector<uint8_t> stale;
    std::vector<int32_t> stale_list;
    // The volume of the rows on fixed paths, under every route's (empty: none).
    std::vector<double> fixed;
    // Scratch of `measure`: the volumes of each part of the pairs.
    static constexpr size_t MEASURE_PARTS = 8;
    std::vector<double> part_volume;
    std::vector<uint32_t> stamp_best, stamp_other;
    uint32_t stamp = 0;
    // Per turn, fixed for one iteration.
    std::vector<double> capacity, shared;
    // Per turn, scratch: the flow that passes it (JunctionDelay::throughput),
    // first with its link's capacity alone, then with its own too.
    std::vector<double> reaching, passing;
    // The conflicting flows used so far (averaged over the iterations, so
    // that interacting junctions settle instead of swinging).
    std::vector<double> conflicting_used;
    int rounds = 0;

    // Per turn: the turns whose lane-sharing flow it is part of, with the
    // weight of its volume there (the share table read the other way), so
    // that a move updates the lanes' other movements at once.
    std::vector<int32_t> shared_by_begin, shared_by_turn;
    std::vector<double> shared_by_weight;

    // Per pair: the cheapest route of the last search pass.
    std::vector<double> best_cost;
    std::vector<std::vector<int32_t>> best_route;

    const AssignmentNetwork* net = nullptr;

    size_t links() const { return net->link_count(); }

    void update(size_t e) {
        stale[e] = 0;
        const size_t l = links();
        if (e < l) {
            const AssignmentNetwork::LinkCost c = net->link_cost(e, volume[e]);
            cost[e] = c.time;
            slope[e] = c.slope;
            return;
        }
        const size_t t = e - l;
        const AssignmentNetwork::TurnModel& m = net->turn_model[t];
        if (m.kind == AssignmentNetwork::TurnKind::FREE && m.extra_delay == 0.0) {
            cost[e] = 0.0;
            slope[e] = 0.0;
            return;
        }
        const JunctionDelay::Cost c = JunctionDelay::delay(m, capacity[t], volume[e] + shared[t]);
        cost[e] = c.time;
        slope[e] = c.slope;
    }

    // Volumes from the routes, junction capacities from the volumes, then
    // every element's cost: the costs of the current flows. The volumes are
    // summed in a fixed number of parts of the pairs, in parallel, then added
    // up part by part: the same sums on any number of threads.
    void measure() {
        const size_t n = volume.size();
        const size_t per = (pairs.size() + MEASURE_PARTS - 1) / MEASURE_PARTS;
        part_volume.resize(MEASURE_PARTS * n);
        const auto sum_part = [&](size_t c, int) {
            double* v = part_volume.data() + c * n;
            std::fill(v, v + n, 0.0);
            for (size_t k = c * per; k < std::min(pairs.size(), (c + 1) * per); ++k) {
                const Pair& p = pairs[k];
                const double w = net->pce[p.cls];
                for (const Route& r : p.routes) {
                    for (const int32_t e : r.elements) v[e] += w * r.flow;
                }
            }
        };
        if (runner) runner->run(MEASURE_PARTS, sum_part);
        else for (size_t c = 0; c < MEASURE_PARTS; ++c) sum_part(c, 0);
        each(n, [&](size_t e) {
            double sum = fixed.empty() ? 0.0 : fixed[e];
            for (size_t c = 0; c < MEASURE_PARTS; ++c) sum += part_volume[c * n + e];
            volume[e] = sum;
        });
        junctions(false);
    }

    // The flow of the other movements on a turn's lanes.
    double lane_sharing(size_t t) const {
        const size_t l = links();
        double others = 0.0;
        if (!net->share_begin.empty()) {
            for (int32_t i = net->share_begin[t]; i < net->share_begin[t + 1]; ++i) {
                others += net->share_weight[i] * volume[l + net->share_turn[i]];
            }
        }
        return others;
    }

    // The weighted flow of the movements a turn yields to, from per-turn flows.
    double conflicting(size_t t, const std::vector<double>& flow) const {
        double sum = 0.0;
        for (int32_t i = net->conflict_begin[t]; i < net->conflict_begin[t + 1]; ++i) {
            sum += net->conflict_weight[i] * flow[static_cast<size_t>(net->conflict_turn[i])];
        }
        return sum;
    }

    // What a movement passes of its flow: what its link lets reach the
    // junction (the link's throughput, shared in proportion), then, with
    // `at_capacity`, what its lanes pass at its capacity (shared in
    // proportion with the movements on them).
    double passing_flow(size_t t, bool at_capacity) const {
        const size_t l = links();
        const size_t from = static_cast<size_t>(net->turn_from[t]);
        const double v = volume[l + t];
        const double on_link = volume[from];
        // (A constant-cost link may have no capacity: it holds nothing back.)
        const double link_capacity = net->capacity[from];
        double reach = on_link > 0.0 && link_capacity > 0.0
                           ? JunctionDelay::throughput(on_link, link_capacity) / on_link
                           : 1.0;
        if (at_capacity) {
            const double lanes = reach * (v + shared[t]);
            if (lanes > 0.0) reach *= JunctionDelay::throughput(lanes, capacity[t]) / lanes;
        }
        return reach * v;
    }

    // fn(i) for i in 0..n-1, in chunks in parallel when there is a runner:
    // for loops whose items each write only their own entries, so the result
    // is the same as in order.
    template <class Fn>
    void each(size_t n, const Fn& fn) const {
        constexpr size_t CHUNK = 256;
        if (!runner || n <= CHUNK) {
            for (size_t i = 0; i < n; ++i) fn(i);
            return;
        }
        runner->run((n + CHUNK - 1) / CHUNK, [&](size_t c, int) {
            for (size_t i = c * CHUNK; i < std::min(n, (c + 1) * CHUNK); ++i) fn(i);
        });
    }

    // Junction capacities from the conflicting flows and the lane-sharing
    // flows, then every element's cost. A movement yields to the flows that
    // pass the conflict point, not to the demand queued behind it: the
    // conflicting movements' flows capped smoothly at their links' and their
    // own capacities, the latter estimated from the flows that reach the
    // junction first. Damped, the conflicting flows are then averaged with
    // the ones used before (the capacities that the flows are then moved
    // by); the lane-sharing flows are always the current ones (the moves keep
    // them so).
    //
    // Three parallel loops, each turn writing only its own entries, with
    // what a loop reads of other turns done in the loop before.
    void junctions(bool damped) {
        const size_t turns = net->turn_count();
        const size_t l = links();
        constexpr double w = JUNCTION_DAMPING;
        const bool conflicts = !net->conflict_begin.empty();
        if (conflicts) {
            reaching.resize(turns);
            passing.resize(turns);
        }
        each(turns, [&](size_t t) {
            shared[t] = lane_sharing(t);
            if (conflicts) reaching[t] = passing_flow(t, false);
        });
        if (conflicts) {
            each(turns, [&](size_t t) {
                capacity[t] = JunctionDelay::capacity(net->turn_model[t], conflicting(t, reaching));
                passing[t] = passing_flow(t, true);
            });
        }
        const bool average = damped && rounds > 0;
        each(volume.size(), [&](size_t e) {
            if (e >= l) {
                const size_t t = e - l;
                double c = conflicts ? conflicting(t, passing) : 0.0;
                if (damped) {
                    if (average) c = (1.0 - w) * conflicting_used[t] + w * c;
                    conflicting_used[t] = c;
                }
                capacity[t] = JunctionDelay::capacity(net->turn_model[t], c);
            }
            update(e);
        });
        if (damped) ++rounds;
        stale_list.clear();
    }

    // An element's cost and slope, brought up to date first if a move left
    // them waiting.
    void refresh(size_t e) {
        if (stale[e]) update(e);
    }
    // Every waiting element (before the costs are read all at once).
    void refresh_all() {
        for (const int32_t e : stale_list) refresh(static_cast<size_t>(e));
        stale_list.clear();
    }

    // The cost of a route under the given costs (with no element waiting:
    // after refresh_all).
    static double route_cost(const Route& r, const std::vector<double>& costs) {
        double c = 0.0;
        for (const int32_t e : r.elements) c += costs[static_cast<size_t>(e)];
        return c;
    }
    // The same, bringing waiting elements up to date on the way.
    double current_route_cost(const Route& r) {
        double c = 0.0;
        for (const int32_t e : r.elements) {
            refresh(static_cast<size_t>(e));
            c += cost[e];
        }
        return c;
    }

    // Adds to an element's volume and brings its cost up to date. The
    // movements that share its lanes take the change in their lane-sharing
    // flow at once, and their costs wait until they are read: a movement
    // beside a busy one changes far more often than a route through it is
    // priced, and the cost it then gets is the same.
    void add_volume(int32_t e, double change) {
        volume[e] += change;
        update(static_cast<size_t>(e));
        const size_t l = links();
        if (static_cast<size_t>(e) < l || shared_by_begin.empty()) return;
        const size_t q = static_cast<size_t>(e) - l;
        for (int32_t i = shared_by_begin[q]; i < shared_by_begin[q + 1]; ++i) {
            const size_t t = static_cast<size_t>(shared_by_turn[i]);
            shared[t] += shared_by_weight[i] * change;
            if (!stale[l + t]) {
                stale[l + t] = 1;
                stale_list.push_back(static_cast<int32_t>(l + t));
            }
        }
    }

    void load(const Route& r, double pce, double delta) {
        for (const int32_t e : r.elements) add_volume(e, pce * delta);
    }
    // The volumes alone, for loads that a junction update follows before
    // any cost is read (it prices every element and every lane anew).
    void load_volume(const Route& r, double pce, double delta) {
        for (const int32_t e : r.elements) volume[e] += pce * delta;
    }

    // The share table by the sharing turn (empty when the network has none).
    void index_shares() {
        const size_t turns = net->turn_count();
        shared_by_begin.clear();
        shared_by_turn.clear();
        shared_by_weight.clear();
        if (net->share_begin.empty()) return;
        shared_by_begin.assign(turns + 1, 0);
        for (size_t i = 0; i < net->share_turn.size(); ++i) {
            ++shared_by_begin[static_cast<size_t>(net->share_turn[i]) + 1];
        }
        for (size_t t = 0; t < turns; ++t) shared_by_begin[t + 1] += shared_by_begin[t];
        shared_by_turn.resize(net->share_turn.size());
        shared_by_weight.resize(net->share_turn.size());
        std::vector<int32_t> fill(shared_by_begin.begin(), shared_by_begin.end() - 1);
        for (size_t t = 0; t < turns; ++t) {
            for (int32_t i = net->share_begin[t]; i < net->share_begin[t + 1]; ++i) {
                const int32_t at = fill[static_cast<size_t>(net->share_turn[i])]++;
                shared_by_turn[at] = static_cast<int32_t>(t);
                shared_by_weight[at] = net->share_weight[i];
            }
        }
    }

    // The elements that one of a move's two routes takes alone, in route
    // order: the dearer route's (+1) first, then the cheapest's (-1).
    struct Alone {
        int32_t element;
        int32_t side;
    };
    std::vector<Alone> alone;

    // Which of two routes an element is on alone: +1 the dearer (stamped
    // `so`), -1 the cheapest (stamped `sb`), 0 both or neither.
    int side(int32_t e, uint32_t sb, uint32_t so) const {
        const bool in_r = stamp_other[e] == so;
        const bool in_b = stamp_best[e] == sb;
        return in_r == in_b ? 0 : in_r ? 1 : -1;
    }

    // The slope of (cost r - cost b) along a move from r to b, per unit of
    // volume moved: the own slopes of the elements one route takes alone,
    // plus the lane-sharing part, movements on the lanes of others that the
    // move also changes, sum of a_t a_u slope_t w_tu over the turns t, u
    // taken by one route alone (a = +1 on r, -1 on b; w_tu the share of u's
    // volume on t's lanes). When the routes split on one entry lane, the lane
    // carries the same flow whichever movement takes it, so the two own
    // slopes cancel. (Over `alone`, in one walk.)
    double move_slope(uint32_t sb, uint32_t so) const {
        const bool sharing = !shared_by_begin.empty();
        const size_t l = links();
        double own = 0.0;
        double lanes = 0.0;
        for (const auto [e, a] : alone) {
            const double se = slope[e];
            own += se;
            if (!sharing || static_cast<size_t>(e) < l || se == 0.0) continue;
            const size_t t = static_cast<size_t>(e) - l;
            for (int32_t i = net->share_begin[t]; i < net->share_begin[t + 1]; ++i) {
                const int u = side(static_cast<int32_t>(l) + net->share_turn[i], sb, so);
                if (u != 0) lanes += a * u * se * net->share_weight[i];
            }
        }
        return own + lanes;
    }

    // Moves a pair's flow towards its cheapest routes (one projected Newton
    // step per dearer route, with the slopes of the elements the two routes
    // do not share and of the lanes they share with each other's movements).
    void equilibrate(Pair& p) {
        if (p.routes.empty()) return;
        const double pce = net->pce[p.cls];
        if (p.routes.size() == 1) {
            Route& r = p.routes.front();
            if (r.flow != p.demand) {
                load(r, pce, p.demand - r.flow);
                r.flow = p.demand;
            }
            return;
        }
        size_t best = 0;
        for (size_t i = 0; i < p.routes.size(); ++i) {
            p.routes[i].cost = current_route_cost(p.routes[i]);
            if (p.routes[i].cost < p.routes[best].cost) best = i;
        }
        // The last dearer route with flow: the cheapest's cost need not be
        // brought up to date after its move.
        size_t last = 0;
        for (size_t i = 0; i < p.routes.size(); ++i) {
            if (i != best && p.routes[i].flow > 0.0 && p.routes[i].cost > p.routes[best].cost) last = i;
        }
        Route& b = p.routes[best];
        const uint32_t sb = ++stamp;
        for (const int32_t e : b.elements) stamp_best[e] = sb;
        bool moved = false;
        for (size_t i = 0; i < p.routes.size(); ++i) {
            if (i == best) continue;
            Route& r = p.routes[i];
            if (r.flow <= 0.0) continue;
            const double gap = r.cost - b.cost;
            if (gap <= 0.0) continue;
            const uint32_t so = ++stamp;
            alone.clear();
            if (moved) {
                // (The moves for the dearer routes before may have left
                // elements of these two waiting; the pricing above left none.)
                for (const int32_t e : r.elements) refresh(static_cast<size_t>(e));
                for (const int32_t e : b.elements) refresh(static_cast<size_t>(e));
            }
            for (const int32_t e : r.elements) {
                stamp_other[e] = so;
                if (stamp_best[e] != sb) alone.push_back({e, 1});
            }
            for (const int32_t e : b.elements) {
                if (stamp_other[e] != so) alone.push_back({e, -1});
            }
            const double s = pce * move_slope(sb, so);
            const double delta = s > 0.0 ? std::min(r.flow, gap / s) : r.flow;
            if (delta <= 0.0) continue;
            for (const auto [e, a] : alone) add_volume(e, a * -pce * delta);
            moved = true;
            r.flow = delta == r.flow ? 0.0 : r.flow - delta;
            b.flow += delta;
            if (i < last) b.cost = current_route_cost(b);
        }
        std::erase_if(p.routes, [](const Route& r) { return r.flow <= 0.0; });
        if (p.routes.empty()) return;  // cannot happen: the cheapest keeps its flow
    }
};

PathAssignment::PathAssignment() : state_(std::make_unique<State>()) {}
PathAssignment::~PathAssignment() = default;
PathAssignment::PathAssignment(PathAssignment&&) noexcept = default;
PathAssignment& PathAssignment::operator=(PathAssignment&&) noexcept = default;

void PathAssignment::clear() {
    state_->pairs.clear();
    state_->shape = Shape{};
    state_->carried = false;
}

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
        if (last >= 0 && !net.no_through.empty() && net.no_through[static_cast<size_t>(at)]) return false;
        last = static_cast<int32_t>(e);
        at = net.head[e];
        need_turn = turns;
    }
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

PathAssignment::Report PathAssignment::solve(const AssignmentNetwork& net, const Options& options) {
    const Clock::time_point start = Clock::now();
    auto elapsed_ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    Report report;
    report.error = net.check();
    if (!report.error.empty()) return report;
    State& st = *state_;
    st.net = &net;

    const size_t links = net.link_count();
    const size_t turns = net.turn_count();
    const size_t classes = net.class_count();
    const size_t elements = links + turns;

    // Routes carry over only onto the same shape of network.
    Shape shape = Shape::of(net);
    const bool same_shape = shape == st.shape;
    const bool carried = st.carried;
    st.carried = false;
    std::vector<Pair> old;
    if ((same_shape || carried) && options.warm_start) old = std::move(st.pairs);
    st.pairs.clear();
    if (!same_shape) {
        st.shape = std::move(shape);
        st.graph.build(net);
    }

    // Classes that may use the same links share their searches.
    std::vector<int32_t> group(classes, 0);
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
        if (rate == 0.0 || o == d) continue;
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
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        const Pair& a = pairs[x];
        const Pair& b = pairs[y];
        if (a.origin != b.origin) return a.origin < b.origin;
        if (a.group != b.group) return a.group < b.group;
        if (a.destination != b.destination) return a.destination < b.destination;
        return a.cls < b.cls;
    });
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
            previous.emplace(pair_key(old[i].origin, old[i].destination, old[i].cls), static_cast<int32_t>(i));
        }
        for (Pair& p : st.pairs) {
            const auto it = previous.find(pair_key(p.origin, p.destination, p.cls));
            if (it == previous.end()) continue;
            Pair& was = old[it->second];
            if (was.demand <= 0.0) continue;
            const double scale = p.demand / was.demand;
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
                const double fill = p.demand / kept;
                for (Route& r : p.routes) r.flow *= fill;
            } else if (p.routes.size() == 1) {
                // Exactly the demand, so that the sweeps need not load the
                // rounding of the scale onto every element of the route.
                p.routes.front().flow = p.demand;
            } else {
                for (Route& r : p.routes) r.flow *= scale;
            }
            report.warm = true;
        }
    }

    // Searches: one per run of pairs with the same origin and class group.
    struct Source {
        int32_t origin, mask;
        size_t begin, end;
        std::vector<int32_t> targets;
    };
    std::vector<Source> sources;
    for (size_t i = 0; i < st.pairs.size();) {
        size_t j = i;
        Source s{st.pairs[i].origin, static_cast<int32_t>(1u << st.pairs[i].group), i, i, {}};
        while (j < st.pairs.size() && st.pairs[j].origin == s.origin && st.pairs[j].group == st.pairs[i].group) {
            if (s.targets.empty() || s.targets.back() != st.pairs[j].destination) {
                s.targets.push_back(st.pairs[j].destination);
            }
            ++j;
        }
        s.end = j;
        sources.push_back(std::move(s));
        i = j;
    }

    const int threads = options.threads <= 0 ? ParallelRunner::machine_threads() : options.threads;
    if (!st.runner || st.runner->threads() != threads) st.runner = std::make_unique<ParallelRunner>(threads);
    st.searches.resize(static_cast<size_t>(threads));
    const LinkSearch::Graph graph = st.graph.view(net);

    st.volume.assign(elements, 0.0);
    st.fixed.clear();
    std::vector<double> fixed_flow;  // per element and class, vehicles an hour
    if (!fixed_rows.empty()) {
        st.fixed.assign(elements, 0.0);
        fixed_flow.assign(elements * classes, 0.0);
        for (const size_t r : fixed_rows) {
            const auto c = static_cast<size_t>(net.od_class[r]);
            const double rate = net.od_rate[r];
            for (const int32_t e : net.path_of(r)) {
                st.fixed[static_cast<size_t>(e)] += net.pce[c] * rate;
                fixed_flow[static_cast<size_t>(e) * classes + c] += rate;
            }
        }
    }
    st.cost.assign(elements, 0.0);
    st.slope.assign(elements, 0.0);
    st.stamp_best.assign(elements, 0);
    st.stamp_other.assign(elements, 0);
    st.stale.assign(elements, 0);
    st.stale_list.clear();
    st.stamp = 0;
    st.capacity.assign(turns, 0.0);
    st.shared.assign(turns, 0.0);
    st.conflicting_used.assign(turns, 0.0);
    st.rounds = 0;
    st.index_shares();
    st.best_cost.assign(st.pairs.size(), LinkSearch::INF);
    st.best_route.resize(st.pairs.size());

    // Searches from sources first .. last - 1 under the current costs. With
    // `sums`, each source also sums its pairs' route flow x cost and demand x
    // cheapest cost under the costs searched, for the gap (per source, so
    // that the gap adds them up in source order whoever ran the searches).
    //
    // With `then`, then(s) runs on the calling thread for each source s in
    // order as soon as its search is done, while later ones still run: it may
    // move its source's pairs, since the searches then read a copy of the
    // costs taken before (by `snapshot`, when the costs are to change between
    // the two). The result is the same as searching everything first.
    std::vector<double> source_total(sources.size()), source_lowest(sources.size());
    bool snapshot_taken = false;
    // A copy of the current costs, every waiting element brought up to date.
    auto copy_costs = [&](std::vector<double>& into) {
        st.refresh_all();
        into = st.cost;
    };
    auto snapshot = [&] {
        copy_costs(st.search_cost);
        snapshot_taken = true;
    };
    // One source's search under the given costs, its pairs' cheapest costs
    // and routes kept, and with `sums` the two sums for the gap.
    auto search_source = [&](size_t i, const std::vector<double>& costs, bool sums, int worker) {
        const Source& s = sources[i];
        LinkSearch& search = st.searches[static_cast<size_t>(worker)];
        search.run(graph, costs, s.origin, static_cast<uint32_t>(s.mask), s.targets);
        double total = 0.0;
        double lowest = 0.0;
        for (size_t k = s.begin; k < s.end; ++k) {
            const Pair& p = st.pairs[k];
            st.best_cost[k] = search.cost_to(p.destination);
            if (st.best_cost[k] == LinkSearch::INF) {
                st.best_route[k].clear();
                continue;
            }
            search.route_to(p.destination, st.best_route[k]);
            if (!sums) continue;
            for (const Route& r : p.routes) total += r.flow * State::route_cost(r, costs);
            lowest += p.demand * st.best_cost[k];
        }
        source_total[i] = total;
        source_lowest[i] = lowest;
    };
    auto search_range = [&](size_t first, size_t last, bool sums = false,
                            const std::function<void(size_t)>& then = nullptr) {
        if (!snapshot_taken) {
            if (then) snapshot();
            else st.refresh_all();
        }
        const std::vector<double>& costs = snapshot_taken ? st.search_cost : st.cost;
        snapshot_taken = false;
        const auto one = [&](size_t j, int worker) { search_source(first + j, costs, sums, worker); };
        if (then) st.runner->run_ordered(last - first, one, [&](size_t j) { then(first + j); });
        else st.runner->run(last - first, one);
    };
    // Searches of every source by blocks of `size`, each block under the
    // costs that the moves of the blocks before it left, then(s) for each
    // source in order as soon as its search is done: one run, in which the
    // searches of a block wait for its costs (two copies, each block reading
    // the one taken for it).
    std::vector<double> block_cost[2];
    std::atomic<size_t> released{0};  // the blocks whose costs are taken
    auto search_blocks = [&](size_t size, bool sums, const std::function<void(size_t)>& then) {
        copy_costs(block_cost[0]);
        released.store(1, std::memory_order_relaxed);
        const auto one = [&](size_t j, int worker) {
            const size_t b = j / size;
            for (unsigned round = 0; released.load(std::memory_order_acquire) <= b;) ParallelRunner::pause(round);
            search_source(j, block_cost[b % 2], sums, worker);
        };
        st.runner->run_ordered(sources.size(), one, [&](size_t j) {
            then(j);
            if ((j + 1) % size != 0 || j + 1 >= sources.size()) return;
            const size_t b = (j + 1) / size;
            copy_costs(block_cost[b % 2]);
            released.store(b + 1, std::memory_order_release);
        });
    };
    auto search_all = [&] { search_range(0, sources.size()); };
    // The relative gap from the sums of the last searches, added up in
    // source order.
    auto searched_gap = [&] {
        double total = 0.0;
        double lowest = 0.0;
        for (size_t i = 0; i < sources.size(); ++i) {
            total += source_total[i];
            lowest += source_lowest[i];
        }
        return total > 0.0 ? std::max(0.0, (total - lowest) / total) : (lowest > 0.0 ? 1.0 : 0.0);
    };
    // The sweeps go over the pairs in a fixed shuffled order, not by origin:
    // pairs of one origin share the first links of their routes, and in a
    // row they move onto the same new routes one after another (links only
    // 16 to 17 passes against 19, with junction delays 15 to 16 against 16).
    std::vector<size_t> sweep_order(st.pairs.size());
    std::iota(sweep_order.begin(), sweep_order.end(), size_t{0});
    shuffle(sweep_order, "sweep order");
    auto sweep_pairs = [&] {
        for (const size_t k : sweep_order) st.equilibrate(st.pairs[k]);
    };
    // fn(k) for each pair of source s.
    auto pairs_of = [&](size_t s, const auto& fn) {
        for (size_t k = sources[s].begin; k < sources[s].end; ++k) fn(k);
    };

    // Adds a pair's cheapest route of the last search to its set and moves
    // its flow (a pair that has no route any more loses its routes).
    auto renew = [&](size_t k) {
        Pair& p = st.pairs[k];
        if (st.best_cost[k] == LinkSearch::INF) {
            p.routes.clear();
            return;
        }
        const std::vector<int32_t>& best = st.best_route[k];
        const bool known =
            std::any_of(p.routes.begin(), p.routes.end(), [&](const Route& r) { return r.elements == best; });
        if (!known) p.routes.push_back(Route{best, 0.0, 0.0});
        st.equilibrate(p);
    };

    // With junction delays, the first loading and the first passes go by
    // blocks of origins, each block searching under the costs that the
    // blocks before it left (a fixed block size, so the result does not
    // depend on the threads).
    bool delays = false;
    for (const AssignmentNetwork::TurnModel& m : net.turn_model) delays = delays || m.kind != AssignmentNetwork::TurnKind::FREE;
    const size_t block = delays && options.block_origins > 0 ? static_cast<size_t>(options.block_origins) : 0;
    // By blocks, the origins go in a fixed shuffled order: origins numbered
    // side by side often lie side by side (the order the roads were laid),
    // and a block of neighbours loads the same streets from one copy of the
    // costs, where a block from all over the city does so much less (the
    // benchmark city 12 to 13 passes against 15). Without blocks the
    // numbered order stays (links only 16 passes against 19 shuffled).
    if (block > 0) shuffle(sources, "origin order");
    auto blocks = [&](const std::function<void(size_t, size_t)>& each) {
        for (size_t first = 0; first < sources.size(); first += block) {
            const size_t last = std::min(sources.size(), first + block);
            each(first, last);
        }
    };

    // Cold, the pairs are loaded before the first pass (in slices if asked,
    // each on the cheapest routes under the costs of the flows loaded so
    // far), so that the junction capacities of the first sweeps come from
    // loaded flows, not from an empty network. Warm, the pairs without a
    // route (new ones, or ones an edit cut) take theirs in one go under the
    // costs of the carried flows.
    int iteration = 0;
    std::vector<uint8_t> fresh(st.pairs.size(), 0);
    bool any_fresh = false;
    for (size_t k = 0; k < st.pairs.size(); ++k) {
        fresh[k] = st.pairs[k].routes.empty() ? 1 : 0;
        any_fresh = any_fresh || fresh[k];
    }
    int slices = !any_fresh ? 0 : report.warm ? 1 : std::max(1, options.load_slices);
    if (block > 0 && slices == 1 && !report.warm) {
        // Each block is loaded on its cheapest routes under the flows of the
        // blocks before it, junction capacities included.
        st.measure();
        const auto load_source = [&](size_t s) {
            pairs_of(s, [&](size_t k) {
                if (st.best_cost[k] == LinkSearch::INF) return;
                Pair& p = st.pairs[k];
                p.routes.push_back(Route{st.best_route[k], p.demand, 0.0});
                st.load_volume(p.routes.back(), net.pce[p.cls], p.demand);
            });
        };
        blocks([&](size_t first, size_t last) {
            st.junctions(false);
            search_range(first, last, false, load_source);
        });
        slices = 0;
        ++iteration;
    }
    for (int slice = 0; slice < slices; ++slice) {
        st.measure();
        search_all();
        for (size_t k = 0; k < st.pairs.size(); ++k) {
            if (st.best_cost[k] == LinkSearch::INF) continue;
            Pair& p = st.pairs[k];
            if (!fresh[k]) {
                // A carried pair takes the route too, for the sweeps below.
                const std::vector<int32_t>& best = st.best_route[k];
                if (std::none_of(p.routes.begin(), p.routes.end(), [&](const Route& r) { return r.elements == best; })) {
                    p.routes.push_back(Route{best, 0.0, 0.0});
                }
                continue;
            }
            const double loaded = p.demand * slice / slices;
            const double part = (slice + 1 == slices ? p.demand : p.demand * (slice + 1) / slices) - loaded;
            const std::vector<int32_t>& best = st.best_route[k];
            const auto it =
                std::find_if(p.routes.begin(), p.routes.end(), [&](const Route& r) { return r.elements == best; });
            if (it != p.routes.end()) it->flow += part;
            else p.routes.push_back(Route{best, part, 0.0});
        }
    }

    // Warm: the carried routes are near the equilibrium of the new demand,
    // so their flows settle among themselves before the first search.
    if (report.warm && options.warm_sweeps > 0) {
        st.measure();
        if (turns > 0) st.junctions(true);
        for (int sweep = 0; sweep < options.warm_sweeps; ++sweep) {
            sweep_pairs();
        }
    }

    // The loading passes count as search passes.
    iteration += slices;
    bool early = true;
    // The gaps before a pass as far as known (a cold start's is large), and
    // how long the last pass took.
    double last_gap = report.warm ? 0.0 : 1.0;
    double gap_before = 0.0;
    double last_pass_ms = 0.0;
    for (;;) {
        const double pass_start = elapsed_ms();
        st.measure();
        // Far from the target, the pass cannot end the solve, so its pairs
        // take their new routes as their searches finish instead of after
        // the last one (the same moves in the same order). Should the gap
        // measured turn out to be at the target after all, the moves are
        // made and the next pass measures again.
        const double expected = gap_before > 0.0 ? last_gap * std::min(1.0, last_gap / gap_before) : last_gap;
        const bool ahead = expected > AHEAD_OF_TARGET * options.target_gap && iteration < options.max_iterations &&
                           pass_start + last_pass_ms < options.time_budget_ms;
        if (ahead) {
            snapshot();
            if (turns > 0) st.junctions(true);
            search_range(0, sources.size(), true, [&](size_t s) { pairs_of(s, renew); });
        } else {
            search_range(0, sources.size(), true);
        }
        report.gap = searched_gap();
        if (!std::isfinite(report.gap)) break;  // (reported below)
        if (!ahead && report.gap <= options.target_gap) {
            report.converged = true;
            break;
        }
        early = early && report.gap > options.block_until * options.target_gap;
        if (!ahead) {
            if (iteration >= options.max_iterations || elapsed_ms() >= options.time_budget_ms) break;
            if (turns > 0) st.junctions(true);
            for (size_t k = 0; k < st.pairs.size(); ++k) renew(k);
        }
        for (int sweep = 0; sweep < options.inner_sweeps; ++sweep) {
            sweep_pairs();
        }
        ++iteration;
        gap_before = last_gap;
        last_gap = report.gap;
        last_pass_ms = elapsed_ms() - pass_start;
        // Passes by blocks until the gap that their searches see is near the
        // target; the next measured pass then tells the true gap.
        while (block > 0 && early) {
            if (iteration >= options.max_iterations || elapsed_ms() >= options.time_budget_ms) break;
            if (turns > 0) st.junctions(true);
            search_blocks(block, true, [&](size_t s) { pairs_of(s, renew); });
            const double seen = searched_gap();
            for (int sweep = 0; sweep < options.inner_sweeps; ++sweep) {
                sweep_pairs();
            }
            ++iteration;
            early = seen > options.block_until * options.target_gap;
            gap_before = 0.0;  // (seen at other states: no ratio with it)
            last_gap = seen;
        }
    }
    report.iterations = iteration;

    // Results.
    link_volume_.assign(st.volume.begin(), st.volume.begin() + static_cast<std::ptrdiff_t>(links));
    link_time_.assign(st.cost.begin(), st.cost.begin() + static_cast<std::ptrdiff_t>(links));
    turn_volume_.assign(st.volume.begin() + static_cast<std::ptrdiff_t>(links), st.volume.end());
    turn_delay_.assign(st.cost.begin() + static_cast<std::ptrdiff_t>(links), st.cost.end());
    turn_capacity_ = st.capacity;
    turn_shared_ = st.shared;
    if (fixed_flow.empty()) class_flow_.assign(elements * classes, 0.0);
    else class_flow_ = std::move(fixed_flow);
    for (const Pair& p : st.pairs) {
        for (const Route& r : p.routes) {
            for (const int32_t e : r.elements) class_flow_[static_cast<size_t>(e) * classes + p.cls] += r.flow;
        }
    }
    for (size_t r = 0; r < rows; ++r) {
        if (row_pair[r] >= 0 && st.best_cost[row_pair[r]] == LinkSearch::INF) row_routed_[r] = 0;
        const double rate = net.od_rate[r];
        if (row_routed_[r]) {
            ++report.routed_rows;
            report.routed_rate += rate;
        } else {
            ++report.unrouted_rows;
            if (std::isfinite(rate) && rate > 0.0) report.unrouted_rate += rate;
        }
    }
    // A solve whose numbers left the doubles hands its flows back but fails.
    if (std::string fault = non_finite(net, st.volume, st.cost); !fault.empty() || !std::isfinite(report.gap)) {
        report.error = fault.empty() ? "the solve reached a gap that is not a number" : std::move(fault);
        report.converged = false;
    }
    report.milliseconds = elapsed_ms();
    st.net = nullptr;
    return report;
}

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
