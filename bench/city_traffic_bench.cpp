// Traffic assignment and live vehicles of CityTraffic on street grids.
//
// The benchmark city of 100,000 people: a grid of 13 x 40 blocks of 150 m by
// 50 m (14 x 41 nodes) of two-lane streets with give-way junctions, 70,000
// workers commuting from home nodes to job nodes (jobs on every sixth row and
// in the eastern tenth), 3 vehicles an hour per worker and half as many back.
// For scale, a 100 x 100 grid with 2,000 origins.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <vector>

#include "engine/core/rng.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/junction_delay.hpp"

namespace {

using knotwork::CityNetwork;
using knotwork::CityTraffic;
using Row = CityTraffic::TripRow;

// Each assignment stops at the gap or after this long, whichever first.
constexpr double BUDGET_MS = 5000.0;

struct City {
    CityNetwork network;
    std::vector<Row> rows;
};

CityNetwork street_grid(int columns, int rows, double dx, double dy, knotwork::NodeControl control) {
    CityNetwork n;
    const double w = columns * dx;
    const double h = rows * dy;
    for (int j = 0; j <= rows; ++j) {
        const std::vector<glm::dvec3> line{{-w / 2, -h / 2 + j * dy, 0.0}, {w / 2, -h / 2 + j * dy, 0.0}};
        (void)n.add_road(line, 1, 1);
    }
    for (int i = 0; i <= columns; ++i) {
        const std::vector<glm::dvec3> line{{-w / 2 + i * dx, -h / 2, 0.0}, {-w / 2 + i * dx, h / 2, 0.0}};
        (void)n.add_road(line, 1, 1);
    }
    for (const int64_t id : knotwork::id_values(n.get_node_ids())) {
        if (n.get_node(knotwork::NodeId(id))->segments.size() >= 3) n.set_node_control(knotwork::NodeId(id), control, 0);
    }
    n.take_changes();
    return n;
}

// Commutes: each home node sends its workers to `spread` job nodes, nearer
// ones more often.
std::vector<Row> commutes(const CityNetwork& net, const std::vector<int64_t>& homes, const std::vector<int64_t>& jobs,
                          double workers, int spread, uint64_t seed) {
    engine::Rng rng = engine::Rng::from_values({static_cast<int64_t>(seed), "commutes"});
    std::vector<Row> rows;
    const double per_home = workers / static_cast<double>(homes.size());
    for (const int64_t h : homes) {
        const glm::dvec3 p = net.get_node(knotwork::NodeId(h))->position;
        for (int k = 0; k < spread; ++k) {
            // The nearer of two random job nodes.
            const int64_t a = jobs[rng.below(jobs.size())];
            const int64_t b = jobs[rng.below(jobs.size())];
            const auto d = [&](int64_t j) {
                const glm::dvec3 q = net.get_node(knotwork::NodeId(j))->position;
                return std::hypot(q.x - p.x, q.y - p.y);
            };
            const int64_t job = d(a) <= d(b) ? a : b;
            if (job == h) continue;
            const double people = std::round(per_home / spread * (0.5 + rng.real()));
            const double per = people * 3.0;
            const knotwork::NodeId from(h), to(job);
            rows.emplace_back(from, to, per, CityNetwork::VEHICLE_CAR);
            rows.emplace_back(to, from, per * 0.5, CityNetwork::VEHICLE_CAR);
        }
    }
    return rows;
}

const City& benchmark_city() {
    static const City city = [] {
        City c;
        constexpr int COLUMNS = 13, ROWS = 40;
        c.network = street_grid(COLUMNS, ROWS, 150.0, 50.0, CityNetwork::CONTROL_PRIORITY);
        const double w = COLUMNS * 150.0, h = ROWS * 50.0;
        std::vector<int64_t> homes, jobs;
        for (const int64_t id : knotwork::id_values(c.network.get_node_ids())) {
            const glm::dvec3 p = c.network.get_node(knotwork::NodeId(id))->position;
            const int row = static_cast<int>(std::lround((p.y + h / 2) / 50.0));
            if (p.x > w / 2 - 0.1 * w || row % 6 == 0) jobs.push_back(id);
            else homes.push_back(id);
        }
        c.rows = commutes(c.network, homes, jobs, 70000.0, 12, 1);
        return c;
    }();
    return city;
}

const City& big_grid() {
    static const City city = [] {
        City c;
        c.network = street_grid(99, 99, 100.0, 100.0, CityNetwork::CONTROL_PRIORITY);
        const std::vector<int64_t> ids = knotwork::id_values(c.network.get_node_ids());
        std::vector<int64_t> homes, jobs;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i % 5 == 0) homes.push_back(ids[i]);  // 2,000 origins
            if (i % 23 == 0) jobs.push_back(ids[i]);
        }
        c.rows = commutes(c.network, homes, jobs, 70000.0, 8, 2);
        // Only the commutes out: every origin is a home.
        std::vector<Row> out;
        for (size_t i = 0; i < c.rows.size(); i += 2) out.push_back(c.rows[i]);
        c.rows = std::move(out);
        return c;
    }();
    return city;
}

// The same rows with every rate moved by up to 2 % (drawn per row).
std::vector<Row> changed(const std::vector<Row>& rows, uint64_t seed) {
    engine::Rng rng(seed);
    std::vector<Row> out = rows;
    for (Row& r : out) r.per_hour *= 1.0 + 0.02 * (2.0 * rng.real() - 1.0);
    return out;
}

// Counters of the junctions: the movements carrying flow at the lowest
// capacity a movement is given, and the largest delay of a movement with flow.
void junction_counters(benchmark::State& state, const CityTraffic& t, const CityNetwork& net) {
    int floor = 0;
    double largest = 0.0;
    for (const knotwork::NodeId id : net.get_node_ids()) {
        const auto load = t.get_node_load(id);
        if (!load) continue;
        for (const CityTraffic::Movement& m : load->movements) {
            if (m.flow <= 0.0) continue;
            // (Free movements report no capacity.)
            if (m.capacity > 0.0 && m.capacity <= knotwork::JunctionDelay::MIN_CAPACITY * (1.0 + 1e-9)) ++floor;
            largest = std::max(largest, m.delay);
        }
    }
    state.counters["floor"] = floor;
    state.counters["max_delay"] = largest;
}

// The flow hash's top 52 bits (a counter holds a double): the same on any
// number of threads.
void report(benchmark::State& state, const CityTraffic::AssignResult& r, size_t rows, uint64_t flow_hash) {
    state.counters["flow_hash"] = static_cast<double>(flow_hash >> 12);
    state.counters["gap"] = r.gap;
    state.counters["iterations"] = r.iterations;
    state.counters["solve_ms"] = r.milliseconds;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["unrouted"] = static_cast<double>(r.unrouted);
    state.counters["warm"] = r.warm ? 1 : 0;
}

void cold(benchmark::State& state, const City& (*make)(), int threads, bool junctions, double gap) {
    const City& c = make();
    CityTraffic::AssignResult r;
    double assign_total = 0.0;
    uint64_t hash = 0;
    for (auto _ : state) {
        CityTraffic t;
        t.set_junction_controls(junctions);
        t.set_target_gap(gap);
        t.set_threads(threads);
        t.set_time_budget_ms(BUDGET_MS);
        const auto begin = std::chrono::steady_clock::now();
        r = t.assign(c.network, c.rows);
        assign_total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        junction_counters(state, t, c.network);
        hash = t.get_flow_hash();
    }
    report(state, r, c.rows.size(), hash);
    // The assign call alone (the time above also holds the traffic object's
    // start and end and the junction figures read after it).
    state.counters["assign_ms"] = assign_total / static_cast<double>(state.iterations());
}

void warm(benchmark::State& state, const City& (*make)(), int threads, bool junctions, double gap) {
    const City& c = make();
    const std::vector<Row> a = changed(c.rows, 11);
    const std::vector<Row> b = changed(c.rows, 12);
    CityTraffic t;
    t.set_junction_controls(junctions);
    t.set_target_gap(gap);
    t.set_threads(threads);
    t.set_time_budget_ms(BUDGET_MS);
    if (!t.assign(c.network, a).ok) {
        state.SkipWithError(t.get_last_error().c_str());
        return;
    }
    CityTraffic::AssignResult r;
    bool flip = false;
    double solve_total = 0.0;
    double wall_total = 0.0;
    double passes = 0.0;
    for (auto _ : state) {
        flip = !flip;
        const auto begin = std::chrono::steady_clock::now();
        r = t.assign(c.network, flip ? b : a);
        wall_total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        solve_total += r.milliseconds;
        passes += r.iterations;
    }
    report(state, r, c.rows.size(), t.get_flow_hash());
    junction_counters(state, t, c.network);
    // Means over the iterations: the solver's own time, the time around it
    // (building the network, carrying routes, results) and the search passes.
    const double n = static_cast<double>(state.iterations());
    state.counters["mean_solve_ms"] = solve_total / n;
    state.counters["mean_outside_ms"] = (wall_total - solve_total) / n;
    state.counters["mean_passes"] = passes / n;
}

// Arguments: threads (0 all cores), junction delays (1 on).
void BM_BenchmarkCityCold(benchmark::State& s) {
    cold(s, benchmark_city, static_cast<int>(s.range(0)), s.range(1) != 0, 1e-3);
}
void BM_BenchmarkCityWarm(benchmark::State& s) {
    warm(s, benchmark_city, static_cast<int>(s.range(0)), s.range(1) != 0, 1e-3);
}
// The same, solved many times over: the warm solves of a running game after
// the first few, which start from the flows of a warm solve.
void BM_BenchmarkCityWarmSteady(benchmark::State& s) {
    warm(s, benchmark_city, static_cast<int>(s.range(0)), s.range(1) != 0, 1e-3);
}
void BM_Grid100Cold(benchmark::State& s) { cold(s, big_grid, static_cast<int>(s.range(0)), s.range(1) != 0, 1e-3); }
void BM_Grid100Warm(benchmark::State& s) { warm(s, big_grid, static_cast<int>(s.range(0)), s.range(1) != 0, 1e-3); }

BENCHMARK(BM_BenchmarkCityCold)->Args({0, 1})->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BenchmarkCityWarm)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Args({2, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_BenchmarkCityWarmSteady)->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);
BENCHMARK(BM_Grid100Cold)->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Grid100Warm)->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// advance() by one frame at 60 Hz with about 400 vehicles in the region.
void BM_Advance400Vehicles(benchmark::State& state) {
    const City& c = benchmark_city();
    CityTraffic t;
    t.reset(5);
    t.set_junction_controls(true);
    t.set_target_gap(1e-3);
    if (!t.assign(c.network, c.rows).ok) {
        state.SkipWithError(t.get_last_error().c_str());
        return;
    }
    // The segments nearest the centre until they hold about 400 vehicles.
    std::vector<std::pair<double, knotwork::SegmentId>> near;
    for (const knotwork::SegmentId id : c.network.get_segment_ids()) {
        const auto s = c.network.get_segment(id);
        const glm::dvec3 m = (s->points.front() + s->points.back()) * 0.5;
        near.emplace_back(std::hypot(m.x, m.y), id);
    }
    std::sort(near.begin(), near.end());
    // (The streets are so congested that the room on a segment, not its
    // expected vehicles, decides how many it holds.)
    std::vector<knotwork::SegmentId> region;
    for (const auto& [d, id] : near) {
        region.push_back(id);
        t.set_region_segments(region);
        if (t.get_vehicle_state().ids.size() >= 400) break;
    }
    for (int i = 0; i < 600; ++i) t.advance(1.0 / 60.0);  // settle
    int alive = 0;
    for (auto _ : state) {
        alive = t.advance(1.0 / 60.0);
        benchmark::DoNotOptimize(alive);
    }
    state.counters["vehicles"] = alive;
    state.counters["segments"] = static_cast<double>(region.size());
}
BENCHMARK(BM_Advance400Vehicles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
