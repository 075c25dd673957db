// The growing city a player has: the benchmark's generated city served as
// a player serves it (CityBench::served: incinerators and service buildings
// of every kind), its zones keeping vacant plots in demand, so that sites
// open and finish as the clock runs, and the traffic jobs starting on a
// worker on their own schedule and being adopted. At 100,000 people and,
// for scale, at 400,000 (the same grid, four times as dense).
//
// Each tick's time (mean, 95th percentile, maximum), and apart the ticks
// that start a traffic job (its start on the main thread: the trip table's
// parts and the road graph's copy) and those that adopt one. A running job
// is waited for between the timed ticks, as the frames between ticks give
// it time, so that no wait falls in a timed tick; the jobs' own times are
// counted beside.
#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bench/model/city_bench.hpp"
#include "app/city/city_history.hpp"
#include "app/city/save/city_save.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/city_network.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/stable_hash.hpp"
#include "engine/core/worker_pool.hpp"

namespace {

using quarrow::CityBench;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The city's whole saved state as a number (its top 53 bits, as a counter
// holds it): the same run gives the same value, so two builds' runs can be
// told apart.
double save_hash(const quarrow::City& city, quarrow::CitySim& sim) {
    return static_cast<double>(engine::stable_hash({quarrow::CitySave::to_text(city, &sim, std::nullopt, 0)}) >> 11);
}

void put_stats(benchmark::State& state, const std::string& prefix, const std::vector<double>& ms) {
    const CityBench::Json s = CityBench::stats(ms);
    state.counters[prefix + "mean_ms"] = s["mean_ms"].get<double>();
    state.counters[prefix + "p95_ms"] = s["p95_ms"].get<double>();
    state.counters[prefix + "max_ms"] = s["max_ms"].get<double>();
}

// The served generated city of that many people, its jobs on the pool.
std::unique_ptr<CityBench> served_city(engine::WorkerPool& pool, std::int64_t people) {
    quarrow::City::load_data_files();
    auto bench = std::make_unique<CityBench>(&pool);
    bench->served = true;
    (void)bench->generate(people);
    return bench;
}

void BM_GrowingCityTick(benchmark::State& state) {
    engine::WorkerPool pool(1);
    const std::unique_ptr<CityBench> made = served_city(pool, state.range(0));
    CityBench& bench = *made;
    quarrow::City& city = *bench.city;
    std::vector<double> ticks, starts, adopts, jobs;
    std::array<double, quarrow::CitySim::PHASES> phase_ms{};
    const auto threads = static_cast<int>(state.range(1));
    bench.flows.job_body = [&jobs, threads](quarrow::CityFlows::Job& job) {
        if (threads > 0) job.traffic->set_threads(threads);
        const auto t0 = Clock::now();
        quarrow::CityFlows::run_job(job);
        jobs.push_back(ms_since(t0));
    };
    const std::int64_t built = city.construction.total_built;
    const std::int64_t abandoned = city.decline.total_abandoned;
    std::int64_t opened = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pool.wait_all();
        const bool running = bench.flows.assigning();
        const std::int64_t assigns = bench.flows.assigns;
        const std::int64_t sites = city.construction.count() + city.construction.total_built;
        state.ResumeTiming();
        const auto t0 = Clock::now();
        bench.sim.tick();
        const double ms = ms_since(t0);
        ticks.push_back(ms);
        for (std::size_t p = 0; p < phase_ms.size(); ++p) phase_ms[p] += bench.sim.phase_last_ms()[p];
        if (!running && bench.flows.assigning()) starts.push_back(ms);
        if (bench.flows.assigns != assigns) adopts.push_back(ms);
        opened += city.construction.count() + city.construction.total_built - sites;
    }
    pool.wait_all();
    put_stats(state, "", ticks);
    put_stats(state, "start_", starts);
    put_stats(state, "adopt_", adopts);
    put_stats(state, "job_", jobs);
    state.counters["jobs"] = static_cast<double>(jobs.size());
    // Each phase's mean time a tick, to show where the ticks go.
    for (std::size_t p = 0; p < phase_ms.size(); ++p) {
        const std::string name = (p < 10 ? "phase0" : "phase") + std::to_string(p) + "_ms";
        state.counters[name] = phase_ms[p] / static_cast<double>(std::max<std::size_t>(1, ticks.size()));
    }
    // The last adopted flows' hash (its top 53 bits), to tell two builds'
    // runs apart: the same city grown the same way gives the same flows.
    state.counters["flow_hash"] = city.traffic ? static_cast<double>(city.traffic->get_flow_hash() >> 11) : 0.0;
    state.counters["save_hash"] = save_hash(city, bench.sim);
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["buildings"] = static_cast<double>(city.buildings.count());
    state.counters["segments"] = static_cast<double>(city.segment_count());
    state.counters["sites_opened"] = static_cast<double>(opened);
    state.counters["sites_finished"] = static_cast<double>(city.construction.total_built - built);
    state.counters["abandoned"] = static_cast<double>(city.decline.total_abandoned - abandoned);
    state.counters["incinerators"] = bench.service_counts()["incinerators"].get<double>();
    state.counters["services"] = bench.service_counts()["services"].get<double>();
}
// Two minutes of game time; the jobs' assignments on as many threads as the
// game gives them (0), and on one beside, to show what their threads cost
// the main thread on a busy machine.
BENCHMARK(BM_GrowingCityTick)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({400000, 0})
    ->ArgNames({"people", "threads"})
    ->Iterations(480)
    ->Unit(benchmark::kMicrosecond);

// The first ticks after the served city is loaded from its save, as the game
// loads it before its first frame: the first of them starts the first
// traffic job, with whatever the caches of a new city build on first use.
// Each iteration loads the save again and times its first ticks.
void BM_GrowingCityTicksAfterLoad(benchmark::State& state) {
    constexpr int TICKS = 8;
    engine::WorkerPool pool(1);
    const std::unique_ptr<CityBench> made = served_city(pool, state.range(0));
    CityBench& bench = *made;
    quarrow::City& city = *bench.city;
    const std::string saved = quarrow::CitySave::to_text(city, &bench.sim);
    std::vector<double> firsts, starts, others;
    for (auto _ : state) {
        state.PauseTiming();
        pool.wait_all();
        if (!quarrow::CitySave::apply(saved, city, &bench.sim).ok) {
            state.SkipWithError("the save did not load");
            break;
        }
        state.ResumeTiming();
        for (int t = 0; t < TICKS; ++t) {
            const bool running = bench.flows.assigning();
            const auto t0 = Clock::now();
            bench.sim.tick();
            const double ms = ms_since(t0);
            (t == 0 ? firsts : others).push_back(ms);
            if (!running && bench.flows.assigning()) starts.push_back(ms);
            state.PauseTiming();
            pool.wait_all();
            state.ResumeTiming();
        }
    }
    pool.wait_all();
    put_stats(state, "first_", firsts);
    put_stats(state, "start_", starts);
    put_stats(state, "later_", others);
    state.counters["people"] = static_cast<double>(city.population());
}
BENCHMARK(BM_GrowingCityTicksAfterLoad)->Arg(100000)->ArgName("people")->Iterations(5)->Unit(benchmark::kMillisecond);

// The tick after a player's road edit on the served city, and the tick
// after its undo: what follows a change of the roads (the facilities' road
// searches that the change may have moved, the access nodes, the plots) runs
// in the next tick. The edits are short dead ends from the middle of streets
// drawn at random, each undone after its tick.
void BM_GrowingCityTickAfterRoadEdit(benchmark::State& state) {
    engine::WorkerPool pool(1);
    const std::unique_ptr<CityBench> made = served_city(pool, state.range(0));
    CityBench& bench = *made;
    quarrow::City& city = *bench.city;
    quarrow::CityHistory history(city);
    for (int t = 0; t < 60; ++t) {
        pool.wait_all();
        bench.sim.tick();
    }
    engine::Rng rng(34);
    std::vector<double> added, undone;
    const std::uint64_t searches = city.garbage.cover_searches() + city.services.reach_searches();
    const auto timed_tick = [&](std::vector<double>& into) {
        pool.wait_all();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        bench.sim.tick();
        into.push_back(ms_since(t0));
        state.PauseTiming();
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<knotwork::SegmentId>& ids = city.segment_ids();
        const std::vector<glm::dvec2>& line = city.segment_line(ids[rng.below(ids.size())]);
        const glm::dvec2 a = line.front();
        const glm::dvec2 b = line.back();
        const glm::dvec2 mid = (a + b) * 0.5;
        const glm::dvec2 side = glm::normalize(glm::dvec2{b.y - a.y, a.x - b.x}) * 25.0;
        if (!history.run([&] { return city.add_road(std::vector<glm::dvec2>{mid, mid + side}); }).ok) {
            state.ResumeTiming();
            continue;
        }
        timed_tick(added);
        (void)history.undo();
        timed_tick(undone);
        state.ResumeTiming();
    }
    pool.wait_all();
    put_stats(state, "edit_", added);
    put_stats(state, "undo_", undone);
    const auto edits = static_cast<double>(added.size() + undone.size());
    state.counters["searches_per_change"] =
        static_cast<double>(city.garbage.cover_searches() + city.services.reach_searches() - searches) / std::max(1.0, edits);
    state.counters["facilities"] = static_cast<double>(city.garbage.count() + city.services.count());
    state.counters["save_hash"] = save_hash(city, bench.sim);
}
BENCHMARK(BM_GrowingCityTickAfterRoadEdit)->Arg(100000)->ArgName("people")->Iterations(20)->Unit(benchmark::kMillisecond);

// What a job's start does on the main thread, apart, on the same city after
// a minute of game time: the trip table's parts and the road graph's copy
// (taken when the roads changed since the last job).
void BM_GrowingCityJobStart(benchmark::State& state) {
    engine::WorkerPool pool(1);
    const std::unique_ptr<CityBench> made = served_city(pool, state.range(0));
    CityBench& bench = *made;
    for (int t = 0; t < 240; ++t) {
        pool.wait_all();
        bench.sim.tick();
    }
    pool.wait_all();
    quarrow::City& city = *bench.city;
    std::vector<double> parts, copy, commute, goods, trucks, cruising, lines;
    const auto timed = [](std::vector<double>& into, auto&& make) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(make());
        into.push_back(ms_since(t0));
    };
    for (auto _ : state) {
        auto t0 = Clock::now();
        const quarrow::TrafficDemand::Parts p = quarrow::TrafficDemand::parts(city);
        parts.push_back(ms_since(t0));
        benchmark::DoNotOptimize(p);
        // The same parts one by one.
        timed(commute, [&] { return quarrow::TrafficDemand::commute_input(city); });
        timed(goods, [&] { return quarrow::TrafficDemand::goods(city); });
        timed(trucks, [&] { return city.garbage.trips(city); });
        timed(cruising, [&] { return city.parking.cruise_rows(city); });
        timed(lines, [&] { return quarrow::TrafficDemand::line_setups(city); });
        t0 = Clock::now();
        const auto graph = std::make_shared<const knotwork::CityNetwork>(city.network);
        copy.push_back(ms_since(t0));
        benchmark::DoNotOptimize(graph);
    }
    put_stats(state, "parts_", parts);
    put_stats(state, "copy_", copy);
    state.counters["commute_mean_ms"] = CityBench::stats(commute)["mean_ms"].get<double>();
    state.counters["goods_mean_ms"] = CityBench::stats(goods)["mean_ms"].get<double>();
    state.counters["trucks_mean_ms"] = CityBench::stats(trucks)["mean_ms"].get<double>();
    state.counters["cruising_mean_ms"] = CityBench::stats(cruising)["mean_ms"].get<double>();
    state.counters["lines_mean_ms"] = CityBench::stats(lines)["mean_ms"].get<double>();
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["segments"] = static_cast<double>(city.segment_count());
}
BENCHMARK(BM_GrowingCityJobStart)->Arg(100000)->Arg(400000)->ArgName("people")->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
