// Decline's tick on the benchmark city of 100,000 people (some 8,100
// buildings, so a cycle of 32 ticks) with its coal plants enough for its
// demand and power required: a slice of 256 buildings asked for their utilities
// through the city's own registry while everything is supplied; a slice
// while half the buildings lack power and their timers run; and the worst
// tick, in which all 256 buildings of a slice are abandoned at once.
// Target: no tick over 4 ms; the ordinary tick far under 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/city/city.hpp"
#include "bench/cities/generated_city.hpp"

namespace {

using quarrow::BuildingId;
using quarrow::City;
using quarrow::CityDecline;

std::unique_ptr<City> powered_city() {
    auto city = bench_cities::powered_generated_city();
    city->power.solve(*city);
    return city;
}

void BM_DeclineTickSupplied(benchmark::State& state) {
    auto city = powered_city();
    for (auto _ : state) {
        ++city->tick_count;
        city->decline.step(*city);
    }
    state.counters["buildings"] = static_cast<double>(city->building_count());
    state.counters["unpowered"] = static_cast<double>(city->power.totals().unpowered);
    state.counters["lacking"] = static_cast<double>(city->decline.missing_ticks.size());
}
BENCHMARK(BM_DeclineTickSupplied)->Unit(benchmark::kMicrosecond);

// Half the buildings lack power; the timers are forgotten before any is
// abandoned, so every tick counts and none replaces buildings.
void BM_DeclineTickHalfLacking(benchmark::State& state) {
    auto city = bench_cities::generated_city();
    city->utilities.register_check(quarrow::Utility::POWER,
                                   [](const City&, BuildingId id) { return id.value() % 2 == 0; });
    std::int64_t ticks = 0;
    for (auto _ : state) {
        if (++ticks % 400 == 0) {
            state.PauseTiming();
            city->decline.clear();
            state.ResumeTiming();
        }
        ++city->tick_count;
        city->decline.step(*city);
    }
    state.counters["lacking"] = static_cast<double>(city->decline.missing_ticks.size());
    state.counters["abandoned"] = static_cast<double>(city->decline.total_abandoned);
}
BENCHMARK(BM_DeclineTickHalfLacking)->Unit(benchmark::kMicrosecond);

// Every building of the first slice one visit short of abandonment, and the
// visit that abandons them all.
void BM_DeclineTickAbandonsASlice(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto city = bench_cities::generated_city();
        city->utilities.register_check(quarrow::Utility::POWER, [](const City&, BuildingId) { return false; });
        const auto cycle = static_cast<std::int64_t>((city->building_count() + CityDecline::SLICE - 1) / CityDecline::SLICE);
        for (std::int64_t r = 0; r < CityDecline::SLICE; ++r)
            city->decline.missing_ticks[city->buildings.ids[static_cast<std::size_t>(r)]] = CityDecline::DECLINE_TICKS - 1;
        city->tick_count = 10 * cycle;  // a tick that visits the first slice
        state.ResumeTiming();
        city->decline.step(*city);
        state.PauseTiming();
        state.counters["abandoned"] = static_cast<double>(city->decline.total_abandoned);
        city.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeclineTickAbandonsASlice)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
