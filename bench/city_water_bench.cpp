// The water works of the living city of about 100,000 people: 208 pumps and
// 160 outflows beside its streets and 48 pipes between them, enough for
// every building. A whole recompute (the networks, the supply in id order
// and the outflows' pollution), and the clock's water tick on the ticks
// between two recomputes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/city/city.hpp"
#include "app/utilities/city_water.hpp"
#include "bench/cities/living_city.hpp"

namespace {

using quarrow::City;
using quarrow::CityWater;

std::unique_ptr<City> watered_city() {
    auto city = bench_cities::living_city(false);
    CityWater& w = city->water;
    for (int i = 0; i < 16; ++i) {
        const double y = -600.0 + 100.0 * i + 35.0;
        for (int k = 0; k < 13; ++k) w.add(CityWater::Kind::PUMP, {-870.0 + 140.0 * k, y});
        for (int k = 0; k < 10; ++k) w.add(CityWater::Kind::OUTFLOW, {-800.0 + 170.0 * k, y});
        for (int k = 0; k < 3; ++k) w.add_pipe({-600.0 + 500.0 * k, y - 30.0}, {-600.0 + 500.0 * k, y + 30.0});
    }
    return city;
}

void counters(benchmark::State& state, City& city) {
    const CityWater& w = city.water;
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["buildings"] = static_cast<double>(city.building_count());
    state.counters["segments"] = static_cast<double>(city.segment_count());
    state.counters["facilities"] = static_cast<double>(w.facility_count());
    state.counters["served"] = static_cast<double>(w.served().size());
}

void BM_WaterRecompute(benchmark::State& state) {
    auto city = watered_city();
    city->water.recompute(*city);  // the access nodes are cached as in a running game
    for (auto _ : state) {
        city->water.recompute(*city);
        benchmark::DoNotOptimize(city->water.served().size());
    }
    counters(state, *city);
}
BENCHMARK(BM_WaterRecompute)->Unit(benchmark::kMillisecond);

// Eight ticks of the clock's water phase with a change at the first: one
// recompute and seven ticks that find nothing to do.
void BM_WaterEightTicks(benchmark::State& state) {
    auto city = watered_city();
    city->water.recompute(*city);
    for (auto _ : state) {
        city->water.mark_stale();
        for (int t = 0; t < 8; ++t) {
            ++city->tick_count;
            city->water.tick(*city);
        }
        benchmark::DoNotOptimize(city->water.last_tick());
    }
    counters(state, *city);
}
BENCHMARK(BM_WaterEightTicks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
