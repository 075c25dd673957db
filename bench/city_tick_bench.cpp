// The clock tick on the benchmark's own generated cities (25,000, 50,000 and
// 100,000 people, every system the generator builds running): the first 60
// ticks after the city is made, as the benchmark's report times them, and
// the 2,000 ticks after those; each with its mean, 95th percentile and
// maximum, and the ticks that took over 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/bench/model/city_bench.hpp"

namespace {

using quarrow::CityBench;

void BM_BenchCityTicks(benchmark::State& state) {
    CityBench bench;
    (void)bench.generate(state.range(0));
    bench.sim.flows = nullptr;  // no traffic assignment starts while the ticks are timed
    const int skip = static_cast<int>(state.range(1));
    for (int t = 0; t < skip; ++t) bench.sim.tick();
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        bench.sim.tick();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const CityBench::Json s = CityBench::stats(ms);
    state.counters["mean_ms"] = s["mean_ms"].get<double>();
    state.counters["p95_ms"] = s["p95_ms"].get<double>();
    state.counters["max_ms"] = s["max_ms"].get<double>();
    state.counters["over_1ms"] = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 1.0; }));
    state.counters["people"] = static_cast<double>(bench.city->population());
    state.counters["buildings"] = static_cast<double>(bench.city->building_count());
}
// The report's 60 ticks, straight after the city is made.
BENCHMARK(BM_BenchCityTicks)
    ->ArgNames({"people", "after"})
    ->Args({25000, 0})
    ->Args({50000, 0})
    ->Args({100000, 0})
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
// The ticks of the game's second month and on.
BENCHMARK(BM_BenchCityTicks)
    ->ArgNames({"people", "after"})
    ->Args({25000, 60})
    ->Args({100000, 60})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
