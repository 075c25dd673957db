#include "knotwork/assignment_run.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/core/rng.hpp"
#include "knotwork/junction_delay.hpp"
#include "knotwork/parallel_runner.hpp"

namespace knotwork {

namespace {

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

// Cold, below this gap a measured pass is followed by CLOSE_SWEEPS times the
// inner sweeps: the kept routes are then near their equilibrium, and a sweep
// costs little against a search pass. One thread, to 1e-6 (1e-4 unchanged):
// Sioux Falls 1.92 to 1.45 ms (32 to 15 passes), Barcelona 99 to 90 ms (16
// to 14), Anaheim 6.4 to 6.7 ms; twice the sweeps 1.59 / 90 / 6.6 ms; from
// 1e-5, 4 times: 1.59 / 89 / 6.6 ms. The benchmark city's solves (to 1e-3)
// never get here; a warm start has had its warm sweeps (with these too, a
// warm Sioux Falls to 1e-5 took its 2 passes with or without them).
constexpr double CLOSE_GAP = 1e-4;
// A stalled solve stops at a pass whose gap is at most this many times the
// best it measured (Options::stall_passes).
constexpr double STALL_NEAR_BEST = 2.0;
constexpr int CLOSE_SWEEPS = 4;

// Cold, once a measured pass finds the gap below SECANT_GAP with the target
// still ahead, the moves go by the slope that the sweeps show (see
// AssignmentRun::step): at most SECANT_GROWTH times a route's last move and
// SECANT_MAX times its Newton step (growth 4 swung: Sioux Falls to 1e-6 in
// 100 to 430 passes). Solves to 1e-6 or above never get here (nor the
// benchmark city's, to 1e-3). One thread, to 1e-8, passes before / after:
// Sioux Falls 29 / 23, Anaheim 11 / 12, Barcelona 17 / 18, with the links
// more than 1 % off the best-known flows 0 / 0, 4 / 0 and 2 / 0; to 1e-12
// Sioux Falls 56 / 31, Anaheim 23 / 13 (from 1e-5 on instead, or at most 16
// times the Newton step, about as good; 8 times left one of Anaheim's off).
constexpr double SECANT_GAP = 1e-6;
constexpr double SECANT_GROWTH = 2.0;
constexpr double SECANT_MAX = 32.0;

// Shuffles a list in a fixed way named by `name` (the game's own generator:
// the same order on every platform and with every standard library).
template <class T>
void shuffle(std::vector<T>& items, const char* name) {
    engine::Rng rng = engine::Rng::from_values({name});
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[rng.below(i)]);
}

}  // namespace

AssignmentRun::AssignmentRun(const AssignmentNetwork& net_, const PathAssignment::Options& options_,
                             std::vector<Pair>& pairs_, const LinkSearch::Graph& graph_, ParallelRunner& runner_,
                             std::vector<LinkSearch>& searches_, std::vector<double> fixed_,
                             std::chrono::steady_clock::time_point start_)
    : net(net_), options(options_), pairs(pairs_), graph(graph_), runner(runner_), searches(searches_), start(start_),
      fixed(std::move(fixed_)) {
    for (size_t i = 0; i < pairs.size();) {
        size_t j = i;
        Source s{pairs[i].origin, static_cast<int32_t>(1u << pairs[i].group), i, i, {}};
        while (j < pairs.size() && pairs[j].origin == s.origin && pairs[j].group == pairs[i].group) {
            if (s.targets.empty() || s.targets.back() != pairs[j].destination) {
                s.targets.push_back(pairs[j].destination);
            }
            ++j;
        }
        s.end = j;
        sources.push_back(std::move(s));
        i = j;
    }
    const size_t elements = net.link_count() + net.turn_count();
    const size_t turns = net.turn_count();
    volume.assign(elements, 0.0);
    cost.assign(elements, 0.0);
    slope.assign(elements, 0.0);
    stamp_best.assign(elements, 0);
    stamp_other.assign(elements, 0);
    stale.assign(elements, 0);
    capacity.assign(turns, 0.0);
    shared.assign(turns, 0.0);
    conflicting_used.assign(turns, 0.0);
    index_shares();
    best_cost.assign(pairs.size(), LinkSearch::INF);
    best_route.resize(pairs.size());
    source_total.resize(sources.size());
    source_lowest.resize(sources.size());
}

double AssignmentRun::elapsed_ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// fn(i) for i in 0..n-1, in chunks in parallel: for loops whose items each
// write only their own entries, so the result is the same as in order.
template <class Fn>
void AssignmentRun::each(size_t n, const Fn& fn) const {
    constexpr size_t CHUNK = 256;
    if (n <= CHUNK) {
        for (size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    runner.run((n + CHUNK - 1) / CHUNK, [&](size_t c, int) {
        for (size_t i = c * CHUNK; i < std::min(n, (c + 1) * CHUNK); ++i) fn(i);
    });
}

void AssignmentRun::update(size_t e) {
    stale[e] = 0;
    const size_t l = links();
    if (e < l) {
        const AssignmentNetwork::LinkCost c = net.link_cost(e, volume[e]);
        cost[e] = c.time;
        slope[e] = c.slope;
        return;
    }
    const size_t t = e - l;
    const AssignmentNetwork::TurnModel& m = net.turn_model[t];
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
void AssignmentRun::measure() {
    const size_t n = volume.size();
    const size_t per = (pairs.size() + MEASURE_PARTS - 1) / MEASURE_PARTS;
    part_volume.resize(MEASURE_PARTS * n);
    const auto sum_part = [&](size_t c, int) {
        double* v = part_volume.data() + c * n;
        std::fill(v, v + n, 0.0);
        for (size_t k = c * per; k < std::min(pairs.size(), (c + 1) * per); ++k) {
            const Pair& p = pairs[k];
            const double w = net.pce[p.cls];
            for (const Route& r : p.routes) {
                for (const int32_t e : r.elements) v[e] += w * r.flow;
            }
        }
    };
    runner.run(MEASURE_PARTS, sum_part);
    each(n, [&](size_t e) {
        double sum = fixed.empty() ? 0.0 : fixed[e];
        for (size_t c = 0; c < MEASURE_PARTS; ++c) sum += part_volume[c * n + e];
        volume[e] = sum;
    });
    junctions(false);
}

// The flow of the other movements on a turn's lanes.
double AssignmentRun::lane_sharing(size_t t) const {
    const size_t l = links();
    double others = 0.0;
    if (!net.share_begin.empty()) {
        for (int32_t i = net.share_begin[t]; i < net.share_begin[t + 1]; ++i) {
            others += net.share_weight[i] * volume[l + net.share_turn[i]];
        }
    }
    return others;
}

// The weighted flow of the movements a turn yields to, from per-turn flows.
double AssignmentRun::conflicting(size_t t, const std::vector<double>& flow) const {
    double sum = 0.0;
    for (int32_t i = net.conflict_begin[t]; i < net.conflict_begin[t + 1]; ++i) {
        sum += net.conflict_weight[i] * flow[static_cast<size_t>(net.conflict_turn[i])];
    }
    return sum;
}

// What a movement passes of its flow: what its link lets reach the
// junction (the link's throughput, shared in proportion), then, with
// `at_capacity`, what its lanes pass at its capacity (shared in
// proportion with the movements on them).
double AssignmentRun::passing_flow(size_t t, bool at_capacity) const {
    const size_t l = links();
    const size_t from = static_cast<size_t>(net.turn_from[t]);
    const double v = volume[l + t];
    const double on_link = volume[from];
    // (A constant-cost link may have no capacity: it holds nothing back.)
    const double link_capacity = net.capacity[from];
    double reach = on_link > 0.0 && link_capacity > 0.0
                       ? JunctionDelay::throughput(on_link, link_capacity) / on_link
                       : 1.0;
    if (at_capacity) {
        const double lanes = reach * (v + shared[t]);
        if (lanes > 0.0) reach *= JunctionDelay::throughput(lanes, capacity[t]) / lanes;
    }
    return reach * v;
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
void AssignmentRun::junctions(bool damped) {
    const size_t turns = net.turn_count();
    const size_t l = links();
    constexpr double w = JUNCTION_DAMPING;
    const bool conflicts = !net.conflict_begin.empty();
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
            capacity[t] = JunctionDelay::capacity(net.turn_model[t], conflicting(t, reaching));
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
            capacity[t] = JunctionDelay::capacity(net.turn_model[t], c);
        }
        update(e);
    });
    if (damped) ++rounds;
    stale_list.clear();
}

// An element's cost and slope, brought up to date first if a move left
// them waiting.
void AssignmentRun::refresh(size_t e) {
    if (stale[e]) update(e);
}

// Every waiting element (before the costs are read all at once).
void AssignmentRun::refresh_all() {
    for (const int32_t e : stale_list) refresh(static_cast<size_t>(e));
    stale_list.clear();
}

// The cost of a route under the given costs (with no element waiting:
// after refresh_all).
double AssignmentRun::route_cost(const Route& r, const std::vector<double>& costs) {
    double c = 0.0;
    for (const int32_t e : r.elements) c += costs[static_cast<size_t>(e)];
    return c;
}

// The same, bringing waiting elements up to date on the way.
double AssignmentRun::current_route_cost(const Route& r) {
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
void AssignmentRun::add_volume(int32_t e, double change) {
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

void AssignmentRun::load(const Route& r, double pce, double delta) {
    for (const int32_t e : r.elements) add_volume(e, pce * delta);
}

// The volumes alone, for loads that a junction update follows before
// any cost is read (it prices every element and every lane anew).
void AssignmentRun::load_volume(const Route& r, double pce, double delta) {
    for (const int32_t e : r.elements) volume[e] += pce * delta;
}

// The share table by the sharing turn (empty when the network has none).
void AssignmentRun::index_shares() {
    const size_t turns = net.turn_count();
    shared_by_begin.clear();
    shared_by_turn.clear();
    shared_by_weight.clear();
    if (net.share_begin.empty()) return;
    shared_by_begin.assign(turns + 1, 0);
    for (size_t i = 0; i < net.share_turn.size(); ++i) {
        ++shared_by_begin[static_cast<size_t>(net.share_turn[i]) + 1];
    }
    for (size_t t = 0; t < turns; ++t) shared_by_begin[t + 1] += shared_by_begin[t];
    shared_by_turn.resize(net.share_turn.size());
    shared_by_weight.resize(net.share_turn.size());
    std::vector<int32_t> fill(shared_by_begin.begin(), shared_by_begin.end() - 1);
    for (size_t t = 0; t < turns; ++t) {
        for (int32_t i = net.share_begin[t]; i < net.share_begin[t + 1]; ++i) {
            const int32_t at = fill[static_cast<size_t>(net.share_turn[i])]++;
            shared_by_turn[at] = static_cast<int32_t>(t);
            shared_by_weight[at] = net.share_weight[i];
        }
    }
}

// Which of two routes an element is on alone: +1 the dearer (stamped
// `so`), -1 the cheapest (stamped `sb`), 0 both or neither.
int AssignmentRun::side(int32_t e, uint32_t sb, uint32_t so) const {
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
double AssignmentRun::move_slope(uint32_t sb, uint32_t so) const {
    const bool sharing = !shared_by_begin.empty();
    const size_t l = links();
    double own = 0.0;
    double lanes = 0.0;
    for (const auto [e, a] : alone) {
        const double se = slope[e];
        own += se;
        if (!sharing || static_cast<size_t>(e) < l || se == 0.0) continue;
        const size_t t = static_cast<size_t>(e) - l;
        for (int32_t i = net.share_begin[t]; i < net.share_begin[t + 1]; ++i) {
            const int u = side(static_cast<int32_t>(l) + net.share_turn[i], sb, so);
            if (u != 0) lanes += a * u * se * net.share_weight[i];
        }
    }
    return own + lanes;
}

// The flow to move from route r to b, whose costs differ by `gap`, given
// the Newton step by the slopes of the elements the two routes do not share
// (at most r's flow). Near equilibrium such a move can fall far short when
// the other pairs on the busier of the two undo most of it within the same
// sweep: one pair of Anaheim, its routes 2.8e-4 apart, moved 0.5 of its 27
// vehicles a sweep, the difference falling by 1.4 % each time, and held
// four links 2 to 66 % off the equilibrium at a gap of 1e-8. When r's last
// move went towards the same route, how far the difference fell since
// tells the slope that the sweeps see (this pair's move and the others'
// answers together), and the step goes by that slope instead.
double AssignmentRun::step(const Route& r, const Route& b, double gap, double newton) const {
    double delta = newton;
    if (secant && r.moved > 0.0 && r.toward == b.serial) {
        const double fell = r.moved_gap - gap;
        if (fell > 0.0) {
            const double most = std::max(newton, std::min(SECANT_MAX * newton, SECANT_GROWTH * r.moved));
            delta = std::clamp(gap * r.moved / fell, newton, most);
        }
    }
    return std::min(r.flow, delta);
}

void AssignmentRun::add_route(Pair& p, const std::vector<int32_t>& elements, double flow) {
    p.routes.push_back(Route{elements, flow, 0.0, ++serials});
}

// Moves a pair's flow towards its cheapest routes (one projected Newton
// step per dearer route, with the slopes of the elements the two routes
// do not share and of the lanes they share with each other's movements).
void AssignmentRun::equilibrate(Pair& p) {
    if (p.routes.empty()) return;
    const double pce = net.pce[p.cls];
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
        if (gap <= 0.0) {
            r.moved = 0.0;
            continue;
        }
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
        const double delta = s > 0.0 ? step(r, b, gap, gap / s) : r.flow;
        if (secant) {
            r.toward = b.serial;
            r.moved_gap = gap;
            r.moved = delta;
        }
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

// Adds a pair's cheapest route of the last search to its set and moves its
// flow (a pair that has no route any more loses its routes).
void AssignmentRun::renew(size_t k) {
    Pair& p = pairs[k];
    if (best_cost[k] == LinkSearch::INF) {
        p.routes.clear();
        return;
    }
    const std::vector<int32_t>& best = best_route[k];
    const bool known = std::any_of(p.routes.begin(), p.routes.end(), [&](const Route& r) { return r.elements == best; });
    if (!known) add_route(p, best, 0.0);
    equilibrate(p);
}

// The sweeps go over the pairs in a fixed shuffled order, not by origin:
// pairs of one origin share the first links of their routes, and in a row
// they move onto the same new routes one after another (links only 16 to 17
// passes against 19, with junction delays 15 to 16 against 16).
void AssignmentRun::sweep_pairs() {
    for (const size_t k : sweep_order) equilibrate(pairs[k]);
}

// A copy of the current costs, every waiting element brought up to date.
void AssignmentRun::copy_costs(std::vector<double>& into) {
    refresh_all();
    into = cost;
}

void AssignmentRun::snapshot() {
    copy_costs(search_cost);
    snapshot_taken = true;
}

// One source's search under the given costs, its pairs' cheapest costs and
// routes kept, and with `sums` the two sums for the gap.
void AssignmentRun::search_source(size_t i, const std::vector<double>& costs, bool sums, int worker) {
    const Source& s = sources[i];
    LinkSearch& search = searches[static_cast<size_t>(worker)];
    search.run(graph, costs, s.origin, static_cast<uint32_t>(s.mask), s.targets);
    double total = 0.0;
    double lowest = 0.0;
    for (size_t k = s.begin; k < s.end; ++k) {
        const Pair& p = pairs[k];
        best_cost[k] = search.cost_to(p.destination);
        if (best_cost[k] == LinkSearch::INF) {
            best_route[k].clear();
            continue;
        }
        search.route_to(p.destination, best_route[k]);
        if (!sums) continue;
        for (const Route& r : p.routes) total += r.flow * route_cost(r, costs);
        lowest += p.demand * best_cost[k];
    }
    source_total[i] = total;
    source_lowest[i] = lowest;
}

// Searches from sources first .. last - 1 under the current costs. With
// `sums`, each source also sums its pairs' route flow x cost and demand x
// cheapest cost under the costs searched, for the gap (per source, so that
// the gap adds them up in source order whoever ran the searches).
//
// With `then`, then(s) runs on the calling thread for each source s in
// order as soon as its search is done, while later ones still run: it may
// move its source's pairs, since the searches then read a copy of the costs
// taken before (by `snapshot`, when the costs are to change between the
// two). The result is the same as searching everything first.
void AssignmentRun::search_range(size_t first, size_t last, bool sums, const std::function<void(size_t)>& then) {
    if (!snapshot_taken) {
        if (then) snapshot();
        else refresh_all();
    }
    const std::vector<double>& costs = snapshot_taken ? search_cost : cost;
    snapshot_taken = false;
    const auto one = [&](size_t j, int worker) { search_source(first + j, costs, sums, worker); };
    if (then) runner.run_ordered(last - first, one, [&](size_t j) { then(first + j); });
    else runner.run(last - first, one);
}

// Searches of every source by blocks of `size`, each block under the costs
// that the moves of the blocks before it left, then(s) for each source in
// order as soon as its search is done: one run, in which the searches of a
// block wait for its costs (two copies, each block reading the one taken
// for it).
void AssignmentRun::search_blocks(size_t size, bool sums, const std::function<void(size_t)>& then) {
    copy_costs(block_cost[0]);
    released.store(1, std::memory_order_relaxed);
    const auto one = [&](size_t j, int worker) {
        const size_t b = j / size;
        for (unsigned round = 0; released.load(std::memory_order_acquire) <= b;) ParallelRunner::pause(round);
        search_source(j, block_cost[b % 2], sums, worker);
    };
    runner.run_ordered(sources.size(), one, [&](size_t j) {
        then(j);
        if ((j + 1) % size != 0 || j + 1 >= sources.size()) return;
        const size_t b = (j + 1) / size;
        copy_costs(block_cost[b % 2]);
        released.store(b + 1, std::memory_order_release);
    });
}

// The relative gap from the sums of the last searches, added up in source
// order.
double AssignmentRun::searched_gap() const {
    double total = 0.0;
    double lowest = 0.0;
    for (size_t i = 0; i < sources.size(); ++i) {
        total += source_total[i];
        lowest += source_lowest[i];
    }
    return total > 0.0 ? std::max(0.0, (total - lowest) / total) : (lowest > 0.0 ? 1.0 : 0.0);
}

void AssignmentRun::blocks(const std::function<void(size_t, size_t)>& each_block) {
    for (size_t first = 0; first < sources.size(); first += block) {
        const size_t last = std::min(sources.size(), first + block);
        each_block(first, last);
    }
}

// Cold with junction delays: each block of origins is loaded on its
// cheapest routes under the flows of the blocks before it, junction
// capacities included.
void AssignmentRun::load_by_blocks() {
    measure();
    const auto load_source = [&](size_t s) {
        pairs_of(s, [&](size_t k) {
            if (best_cost[k] == LinkSearch::INF) return;
            Pair& p = pairs[k];
            add_route(p, best_route[k], p.demand);
            load_volume(p.routes.back(), net.pce[p.cls], p.demand);
        });
    };
    blocks([&](size_t first, size_t last) {
        junctions(false);
        search_range(first, last, false, load_source);
    });
}

// The fresh pairs loaded in slices, each on the cheapest routes under the
// costs of the flows loaded so far; the carried pairs take the cheapest
// route too, for the sweeps after.
void AssignmentRun::load_in_slices(int slices, const std::vector<uint8_t>& fresh) {
    for (int slice = 0; slice < slices; ++slice) {
        measure();
        search_all();
        for (size_t k = 0; k < pairs.size(); ++k) {
            if (best_cost[k] == LinkSearch::INF) continue;
            Pair& p = pairs[k];
            if (!fresh[k]) {
                const std::vector<int32_t>& best = best_route[k];
                if (std::none_of(p.routes.begin(), p.routes.end(), [&](const Route& r) { return r.elements == best; })) {
                    add_route(p, best, 0.0);
                }
                continue;
            }
            const double loaded = p.demand * slice / slices;
            const double part = (slice + 1 == slices ? p.demand : p.demand * (slice + 1) / slices) - loaded;
            const std::vector<int32_t>& best = best_route[k];
            const auto it =
                std::find_if(p.routes.begin(), p.routes.end(), [&](const Route& r) { return r.elements == best; });
            if (it != p.routes.end()) it->flow += part;
            else add_route(p, best, part);
        }
    }
}

// Warm: the carried routes are near the equilibrium of the new demand, so
// their flows settle among themselves before the first search.
void AssignmentRun::settle_carried() {
    measure();
    if (net.turn_count() > 0) junctions(true);
    for (int sweep = 0; sweep < options.warm_sweeps; ++sweep) sweep_pairs();
}

bool AssignmentRun::measured_pass(PathAssignment::Report& report) {
    const bool turns = net.turn_count() > 0;
    const double pass_start = elapsed_ms();
    measure();
    // Far from the target, the pass cannot end the solve, so its pairs take
    // their new routes as their searches finish instead of after the last
    // one (the same moves in the same order). Should the gap measured turn
    // out to be at the target after all, the moves are made and the next
    // pass measures again.
    const double expected = gap_before > 0.0 ? last_gap * std::min(1.0, last_gap / gap_before) : last_gap;
    // A stalled solve ends with this pass, which only measures.
    const bool stall = iteration < options.max_iterations && stalled();
    const bool ahead = expected > AHEAD_OF_TARGET * options.target_gap && iteration < options.max_iterations &&
                       !stall && pass_start + last_pass_ms < options.time_budget_ms;
    if (ahead) {
        snapshot();
        if (turns) junctions(true);
        search_range(0, sources.size(), true, [&](size_t s) { pairs_of(s, [&](size_t k) { renew(k); }); });
    } else {
        search_range(0, sources.size(), true);
    }
    report.gap = searched_gap();
    if (!std::isfinite(report.gap)) return false;  // (the solve reports it)
    if (!ahead && report.gap <= options.target_gap) {
        report.converged = true;
        return false;
    }
    if (stall) {
        report.stalled = true;
        return false;
    }
    measured.push_back(report.gap);
    early = early && report.gap > options.block_until * options.target_gap;
    if (!ahead) {
        if (iteration >= options.max_iterations || elapsed_ms() >= options.time_budget_ms) return false;
        if (turns) junctions(true);
        for (size_t k = 0; k < pairs.size(); ++k) renew(k);
    }
    secant = secant || (!report.warm && report.gap < SECANT_GAP && report.gap > options.target_gap);
    const bool close = !report.warm && report.gap < CLOSE_GAP;
    const int sweeps = close ? CLOSE_SWEEPS * options.inner_sweeps : options.inner_sweeps;
    for (int sweep = 0; sweep < sweeps; ++sweep) sweep_pairs();
    ++iteration;
    gap_before = last_gap;
    last_gap = report.gap;
    last_pass_ms = elapsed_ms() - pass_start;
    return true;
}

// The best gap of the last stall_passes measured passes is not below
// stall_factor times the best before them, and the last one is within
// STALL_NEAR_BEST of the best: a stalled solve swings about, and ends at a
// pass whose flows are about as good as any it had.
bool AssignmentRun::stalled() const {
    const auto recent = static_cast<size_t>(std::max(options.stall_passes, 0));
    if (recent == 0 || measured.size() <= recent) return false;
    const auto split = measured.end() - static_cast<std::ptrdiff_t>(recent);
    const double before = *std::min_element(measured.begin(), split);
    const double lately = *std::min_element(split, measured.end());
    return before > 0.0 && lately > options.stall_factor * before &&
           measured.back() <= STALL_NEAR_BEST * std::min(before, lately);
}

// Passes by blocks until the gap that their searches see is near the
// target; the next measured pass then tells the true gap.
void AssignmentRun::block_passes() {
    while (block > 0 && early) {
        if (iteration >= options.max_iterations || elapsed_ms() >= options.time_budget_ms) break;
        if (net.turn_count() > 0) junctions(true);
        search_blocks(block, true, [&](size_t s) { pairs_of(s, [&](size_t k) { renew(k); }); });
        const double seen = searched_gap();
        for (int sweep = 0; sweep < options.inner_sweeps; ++sweep) sweep_pairs();
        ++iteration;
        early = seen > options.block_until * options.target_gap;
        gap_before = 0.0;  // (seen at other states: no ratio with it)
        last_gap = seen;
    }
}

void AssignmentRun::run(PathAssignment::Report& report) {
    sweep_order.resize(pairs.size());
    std::iota(sweep_order.begin(), sweep_order.end(), size_t{0});
    shuffle(sweep_order, "sweep order");

    // With junction delays, the first loading and the first passes go by
    // blocks of origins, each block searching under the costs that the
    // blocks before it left (a fixed block size, so the result does not
    // depend on the threads).
    bool delays = false;
    for (const AssignmentNetwork::TurnModel& m : net.turn_model) delays = delays || m.kind != AssignmentNetwork::TurnKind::FREE;
    block = delays && options.block_origins > 0 ? static_cast<size_t>(options.block_origins) : 0;
    // By blocks, the origins go in a fixed shuffled order: origins numbered
    // side by side often lie side by side (the order the roads were laid),
    // and a block of neighbours loads the same streets from one copy of the
    // costs, where a block from all over the city does so much less (the
    // benchmark city 12 to 13 passes against 15). Without blocks the
    // numbered order stays (links only 16 passes against 19 shuffled).
    if (block > 0) shuffle(sources, "origin order");

    // Cold, the pairs are loaded before the first pass (in slices if asked,
    // each on the cheapest routes under the costs of the flows loaded so
    // far), so that the junction capacities of the first sweeps come from
    // loaded flows, not from an empty network. Warm, the pairs without a
    // route (new ones, or ones an edit cut) take theirs in one go under the
    // costs of the carried flows.
    for (Pair& p : pairs) {
        for (Route& r : p.routes) r = Route{std::move(r.elements), r.flow, r.cost, ++serials};
    }
    std::vector<uint8_t> fresh(pairs.size(), 0);
    bool any_fresh = false;
    for (size_t k = 0; k < pairs.size(); ++k) {
        fresh[k] = pairs[k].routes.empty() ? 1 : 0;
        any_fresh = any_fresh || fresh[k];
    }
    int slices = !any_fresh ? 0 : report.warm ? 1 : std::max(1, options.load_slices);
    if (block > 0 && slices == 1 && !report.warm) {
        load_by_blocks();
        slices = 0;
        ++iteration;
    }
    load_in_slices(slices, fresh);
    if (report.warm && options.warm_sweeps > 0) settle_carried();
    // The loading passes count as search passes.
    iteration += slices;
    last_gap = report.warm ? 0.0 : 1.0;
    while (measured_pass(report)) block_passes();
    report.iterations = iteration;
}

}  // namespace knotwork
