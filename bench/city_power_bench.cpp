// The power grid of the benchmark city of 100,000 people with its coal
// plants, enough for its demand, in a column west of its grid: a whole
// solve (a load or a new city), and the solve spread over ticks as the
// clock runs it (every tick of a solve: mean and slowest, and the ticks one
// solve takes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "bench/cities/generated_city.hpp"

namespace {

using quarrow::City;

std::unique_ptr<City> powered_city() { return bench_cities::powered_generated_city(); }

void counters(benchmark::State& state, City& city) {
    const quarrow::CityPower::Totals t = city.power.totals();
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["buildings"] = static_cast<double>(city.building_count());
    state.counters["plants"] = static_cast<double>(city.power.plant_ids.size());
    state.counters["supply_kw"] = static_cast<double>(t.supply);
    state.counters["demand_kw"] = static_cast<double>(t.demand);
    state.counters["unpowered"] = static_cast<double>(t.unpowered);
}

void BM_PowerSolveWhole(benchmark::State& state) {
    auto city = powered_city();
    for (auto _ : state) {
        city->power.solve(*city);
        benchmark::DoNotOptimize(city->power.grids().data());
    }
    counters(state, *city);
}
BENCHMARK(BM_PowerSolveWhole)->Unit(benchmark::kMillisecond);

// Every tick of back-to-back solves: each one due as soon as the last ends.
void BM_PowerSolveSlices(benchmark::State& state) {
    auto city = powered_city();
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    std::int64_t solves_before = city->power.solves();
    for (auto _ : state) {
        if (!city->power.solving()) {
            city->power.mark_dirty();
            city->tick_count = 0;  // on the interval
        }
        const auto t0 = std::chrono::steady_clock::now();
        const bool worked = city->power.tick(*city);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(worked);
    }
    const std::int64_t solves = city->power.solves() - solves_before;
    double sum = 0.0;
    for (const double m : ms) sum += m;
    counters(state, *city);
    state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["ticks_per_solve"] = static_cast<double>(ms.size()) / static_cast<double>(std::max<std::int64_t>(1, solves));
}
BENCHMARK(BM_PowerSolveSlices)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The clock's tick of a solved city that nothing changed.
void BM_PowerTickIdle(benchmark::State& state) {
    auto city = powered_city();
    city->power.solve(*city);
    for (auto _ : state) benchmark::DoNotOptimize(city->power.tick(*city));
    counters(state, *city);
}
BENCHMARK(BM_PowerTickIdle)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
