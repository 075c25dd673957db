// Garbage on the living city of about 100,000 people with landfills and
// incinerators spread over it: the phase's tick (burning, one slice of 256
// buildings collected, the field drawing in its slices), the tick that
// rebuilds the cover after a road change, a whole redraw of the field, and
// the garbage trucks' rows of a trip-table build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/city/city.hpp"
#include "bench/cities/living_city.hpp"

namespace {

using quarrow::City;
using quarrow::CityGarbage;

// The living city with its garbage sites (bench_cities::add_garbage_sites).
std::unique_ptr<City> garbage_city() {
    auto city = bench_cities::living_city(false);
    (void)city->progression.mark_reached("village");
    bench_cities::add_garbage_sites(*city);
    CityGarbage& g = city->garbage;
    // A month of waste and collection, so the slices meet a city in balance.
    for (int t = 0; t < 240; ++t) {
        ++city->tick_count;
        g.step(*city);
    }
    return city;
}

void counters(benchmark::State& state, City& city) {
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["buildings"] = static_cast<double>(city.building_count());
    state.counters["sites"] = static_cast<double>(city.garbage.count());
    state.counters["collected"] = static_cast<double>(city.garbage.collected);
    state.counters["uncollected"] = static_cast<double>(city.garbage.uncollected());
}

// The ticks one after another, as the clock runs them; the slowest one seen
// is reported too (it is the one that starts a drawing of the field).
void BM_GarbageTick(benchmark::State& state) {
    auto city = garbage_city();
    double worst = 0.0;
    for (auto _ : state) {
        ++city->tick_count;
        const auto t0 = std::chrono::steady_clock::now();
        city->garbage.step(*city);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    counters(state, *city);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_GarbageTick)->Unit(benchmark::kMillisecond);

// A tick after a road change: the cover is rebuilt first.
void BM_GarbageTickAfterRoadChange(benchmark::State& state) {
    auto city = garbage_city();
    for (auto _ : state) {
        city->garbage.mark_roads_changed();
        ++city->tick_count;
        city->garbage.step(*city);
    }
    counters(state, *city);
}
BENCHMARK(BM_GarbageTickAfterRoadChange)->Unit(benchmark::kMillisecond);

void BM_GarbageRedrawWhole(benchmark::State& state) {
    auto city = garbage_city();
    for (auto _ : state) city->garbage.redraw_field(*city);
    counters(state, *city);
}
BENCHMARK(BM_GarbageRedrawWhole)->Unit(benchmark::kMillisecond);

void BM_GarbageTrips(benchmark::State& state) {
    auto city = garbage_city();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto trips = city->garbage.trips(*city);
        rows = trips.size();
        benchmark::DoNotOptimize(trips.data());
    }
    counters(state, *city);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GarbageTrips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
