// The benchmark city at each of its sizes (25,000, 50,000 and 100,000
// people): its generation, stage by stage, and the traffic assignment the
// benchmark's report times (the trip table, then the assignment to the
// report's gap on this thread, cold), with what makes it slow: the trips,
// the roads they share, the iterations and the gap reached.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/bench/model/city_bench.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/city_network.hpp"

namespace {

using quarrow::CityBench;

void city_counters(benchmark::State& state, CityBench& bench) {
    const CityBench::Json s = bench.summary();
    state.counters["people"] = s["population"].get<double>();
    state.counters["buildings"] = s["buildings"].get<double>();
    state.counters["segments"] = s["segments"].get<double>();
    state.counters["density"] = s["density"]["residential"].get<double>();
}

void BM_GenerateCity(benchmark::State& state) {
    quarrow::City::load_data_files();
    CityBench bench;
    for (auto _ : state) (void)bench.generate(state.range(0));
    city_counters(state, bench);
    for (const char* stage : CityBench::STAGES) state.counters[std::string(stage) + "_ms"] = bench.timings[stage];
}
BENCHMARK(BM_GenerateCity)->Arg(25000)->Arg(50000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The trip table and its assignment to the game's own gap, as the report
// timed them before it solved to its own.
CityBench::Json at_game_gap(CityBench& bench) {
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    std::vector<quarrow::CityFlows::TripRow> rows = quarrow::TrafficDemand::build(*bench.city);
    const double demand_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const std::size_t count = rows.size();
    t0 = Clock::now();
    const quarrow::CityFlows::AssignResult r = bench.flows.assign(std::move(rows));
    const double assign_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return {{"demand_ms", demand_ms}, {"assign_ms", assign_ms}, {"rows", count}, {"gap", r.gap}, {"iterations", r.iterations}};
}

// Each iteration generates the city afresh (not timed), so that every
// assignment starts cold as the report's does. The second argument: 0 as
// the report runs it; 1 without the junctions' controls (the roads' own
// delays and uncontrolled junctions), to show the junction model's share; 2
// on one thread, to show what the solver's threads give; 3 to the game's own
// gap (CityFlows::TARGET_GAP).
void BM_MeasureAssign(benchmark::State& state) {
    quarrow::City::load_data_files();
    CityBench bench;
    CityBench::Json a;
    double demand = 0.0;
    double assign = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)bench.generate(state.range(0));
        if (state.range(1) == 1) bench.flows.traffic->set_junction_controls(false);
        if (state.range(1) == 2) bench.flows.traffic->set_threads(1);
        state.ResumeTiming();
        a = state.range(1) == 3 ? at_game_gap(bench) : bench.measure_assign();
        demand += a["demand_ms"].get<double>();
        assign += a["assign_ms"].get<double>();
    }
    const auto n = static_cast<double>(state.iterations());
    city_counters(state, bench);
    state.counters["demand_ms"] = demand / n;
    state.counters["assign_ms"] = assign / n;
    state.counters["rows"] = a["rows"].get<double>();
    state.counters["iterations"] = a["iterations"].get<double>();
    state.counters["gap"] = a["gap"].get<double>();
    // The load: trips an hour, and over the directions with lanes the mean
    // volume over capacity and the share loaded past capacity.
    double trips = 0.0;
    for (const auto& row : bench.flows.demand) trips += row.per_hour;
    double ratios = 0.0;
    double over = 0.0;
    double ways = 0.0;
    for (const knotwork::SegmentId id : bench.city->network.get_segment_ids()) {
        const auto f = bench.flows.traffic->get_segment_flow(id);
        if (!f) continue;
        for (const auto* d : {&f->forward, &f->backward}) {
            if (d->time <= 0.0) continue;
            ways += 1.0;
            ratios += d->ratio;
            if (d->ratio > 1.0) over += 1.0;
        }
    }
    state.counters["trips_per_hour"] = trips;
    state.counters["mean_ratio"] = ways > 0.0 ? ratios / ways : 0.0;
    state.counters["over_capacity"] = ways > 0.0 ? over / ways : 0.0;
}
BENCHMARK(BM_MeasureAssign)
    ->ArgsProduct({{25000, 50000, 100000}, {0, 1, 2, 3}})
    ->ArgNames({"people", "mode"})
    ->Iterations(3)->Unit(benchmark::kMillisecond);

// The report's burst at each size: the city generated and assigned as the
// report does, its 60 ticks, then the burst's road edits and their
// re-routes (frames of 1/60 s, the camera as the wide view leaves it): its
// worst frame and the others of its figures, the jobs' own times and
// iterations beside, and "waited", the jobs the main thread waited for.
void BM_Burst(benchmark::State& state) {
    quarrow::City::load_data_files();
    // Before the bench, whose flows wait for a running job when destroyed.
    std::vector<double> job_ms;
    std::vector<double> job_iterations;
    CityBench bench;
    bench.flows.job_body = [&](quarrow::CityFlows::Job& job) {
        const auto t0 = std::chrono::steady_clock::now();
        quarrow::CityFlows::run_job(job);
        job_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        job_iterations.push_back(job.result.iterations);
    };
    CityBench::Json b;
    for (auto _ : state) {
        state.PauseTiming();
        (void)bench.generate(state.range(0));
        (void)bench.measure_assign();
        (void)bench.measure_ticks(60);
        state.ResumeTiming();
        b = bench.measure_burst(8, 1.0 / 60.0, {0.0, 0.0}, 900.0);
        state.PauseTiming();
        bench.flows.ensure_fresh();
        state.ResumeTiming();
    }
    city_counters(state, bench);
    for (const char* key : {"worst_frame_ms", "p95_ms", "edit_ms", "reroute_ms", "save_ms", "reroutes", "frames"}) {
        state.counters[key] = b[key].get<double>();
    }
    const CityBench::Json jobs = CityBench::stats(job_ms);
    state.counters["jobs"] = static_cast<double>(job_ms.size());
    state.counters["job_mean_ms"] = jobs["mean_ms"].get<double>();
    state.counters["job_max_ms"] = jobs["max_ms"].get<double>();
    state.counters["job_max_iterations"] =
        job_iterations.empty() ? 0.0 : *std::max_element(job_iterations.begin(), job_iterations.end());
    state.counters["waited"] = static_cast<double>(bench.flows.waited);
}
BENCHMARK(BM_Burst)->Arg(25000)->Arg(50000)->Arg(100000)->ArgName("people")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
