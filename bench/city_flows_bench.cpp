// The traffic scheduler on the benchmark city of 100,000 people: what a
// worker job costs the main thread when it starts (the trip-table parts, the
// road graph's JSON text, the limits) and when it is adopted (taking the
// assignment, publishing, refitting the region), and what the worker spends
// on loading its graph, the trip table with walking and the assignment.
// Targets: the main thread's share under 4 ms, the worker's under 250 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "bench/cities/generated_city.hpp"
#include "engine/core/worker_pool.hpp"
#include "knotwork/city_network.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using quarrow::CityFlows;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Figures {
    std::vector<double> start, adopt, worker;
    static double mean(const std::vector<double>& v) {
        double s = 0.0;
        for (double x : v) s += x;
        return v.empty() ? 0.0 : s / static_cast<double>(v.size());
    }
};

// Each iteration marks the city dirty, ticks up to the start of a job (the
// timed tick), waits for the worker and times the tick that adopts it. The
// first job solves cold; later ones start warm from the previous routes.
void BM_FlowsJob(benchmark::State& state) {
    auto city = bench_cities::generated_city();
    engine::WorkerPool pool(1);
    CityFlows flows(*city, &pool);
    flows.threaded = true;
    flows.follow_camera({0.0, 0.0}, 300.0);
    Figures f;
    double worker_ms = 0.0;
    flows.job_body = [&worker_ms](CityFlows::Job& job) {
        const auto t0 = Clock::now();
        CityFlows::run_job(job);
        worker_ms = ms_since(t0);
    };
    double first_worker = 0.0;
    for (auto _ : state) {
        flows.dirty = true;
        while (true) {
            const auto t0 = Clock::now();
            flows.tick();
            const double ms = ms_since(t0);
            if (flows.assigning()) {
                f.start.push_back(ms);
                break;
            }
        }
        pool.wait_all();
        const auto t1 = Clock::now();
        const bool ok = flows.tick();
        f.adopt.push_back(ms_since(t1));
        if (!ok) state.SkipWithError(flows.last_result.error.c_str());
        if (f.worker.empty()) first_worker = worker_ms;
        f.worker.push_back(worker_ms);
    }
    state.counters["people"] = static_cast<double>(city->population());
    state.counters["rows"] = static_cast<double>(flows.demand.size());
    state.counters["segments"] = static_cast<double>(city->segment_count());
    state.counters["start_ms"] = Figures::mean(f.start);
    state.counters["adopt_ms"] = Figures::mean(f.adopt);
    state.counters["worker_cold_ms"] = first_worker;
    state.counters["worker_ms"] = Figures::mean(f.worker);
    state.counters["region_segments"] = static_cast<double>(flows.traffic->get_region().size());
}
BENCHMARK(BM_FlowsJob)->Iterations(8)->Unit(benchmark::kMillisecond);

// The trip table with walking alone, on the worker's own graph, with a
// cold walking cache (the first job after a road change).
void BM_TripTableColdWalk(benchmark::State& state) {
    auto city = bench_cities::generated_city();
    const quarrow::TrafficDemand::Parts parts = quarrow::TrafficDemand::parts(*city);
    knotwork::CityNetwork network;
    if (!network.load_json(city->network.to_json())) {
        state.SkipWithError("the city's road graph did not load");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        quarrow::CityWalk walk;
        rows = quarrow::TrafficDemand::with_walking(parts, walk, network).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TripTableColdWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
