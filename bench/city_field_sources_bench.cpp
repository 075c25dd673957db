// The field sources of the benchmark city of 100,000 people, with a
// traffic assignment adopted: a full rebuild of the four fields' sources
// with the road painting redone (a road or traffic change) and with it
// taken from the cache (a building change), and the clock's rebuild of the
// noise field alone.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "app/city/city.hpp"
#include "app/fields/city_field_sources.hpp"
#include "app/traffic/city_flows.hpp"
#include "bench/cities/generated_city.hpp"

namespace {

using quarrow::City;
using quarrow::CityFieldSources;

std::unique_ptr<City> assigned_city() {
    auto city = bench_cities::generated_city();
    quarrow::CityFlows flows(*city);
    flows.dirty = true;
    (void)flows.tick();  // assigns at once, on this thread
    return city;
}

void counters(benchmark::State& state, City& city) {
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["buildings"] = static_cast<double>(city.building_count());
    state.counters["segments"] = static_cast<double>(city.segment_count());
    state.counters["assigned"] = city.traffic != nullptr && city.traffic->is_assigned() ? 1.0 : 0.0;
}

void BM_FieldSourcesRepaint(benchmark::State& state) {
    auto city = assigned_city();
    for (auto _ : state) {
        city->fields.source_cache.clear();
        CityFieldSources::rebuild(*city);
        benchmark::DoNotOptimize(city->fields.sources(0).data());
    }
    counters(state, *city);
}
BENCHMARK(BM_FieldSourcesRepaint)->Unit(benchmark::kMillisecond);

void BM_FieldSourcesCached(benchmark::State& state) {
    auto city = assigned_city();
    CityFieldSources::rebuild(*city);
    for (auto _ : state) {
        CityFieldSources::rebuild(*city);
        benchmark::DoNotOptimize(city->fields.sources(0).data());
    }
    counters(state, *city);
}
BENCHMARK(BM_FieldSourcesCached)->Unit(benchmark::kMillisecond);

void BM_FieldSourcesNoiseAlone(benchmark::State& state) {
    auto city = assigned_city();
    const std::array<std::int32_t, 1> noise{city->fields.index("noise")};
    CityFieldSources::rebuild(*city);
    for (auto _ : state) {
        CityFieldSources::rebuild(*city, noise);
        benchmark::DoNotOptimize(city->fields.sources(noise[0]).data());
    }
    counters(state, *city);
}
BENCHMARK(BM_FieldSourcesNoiseAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
