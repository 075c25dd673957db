#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/city/city_terrain.hpp"

namespace {

using quarrow::CityTerrain;
using quarrow::PlanPoint;

// A whole hilly map: hills, plateau, river, lake and the four resource layers.
void BM_GenerateHillyMap(benchmark::State& state) {
    int64_t seed = 1;
    for (auto _ : state) {
        CityTerrain t = CityTerrain::generate(seed++);
        benchmark::DoNotOptimize(t.heights().data());
    }
}
BENCHMARK(BM_GenerateHillyMap)->Unit(benchmark::kMillisecond);

// The terrain section of a save, written and read back. The first save of
// a terrain packs its chunks; later ones reuse them.
void BM_FirstSaveSection(benchmark::State& state) {
    const CityTerrain::Json d = CityTerrain::generate(7).to_save();
    for (auto _ : state) {
        state.PauseTiming();
        const CityTerrain t = *CityTerrain::from_save(d);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.to_save());
    }
}
BENCHMARK(BM_FirstSaveSection)->Unit(benchmark::kMillisecond);

void BM_SaveSection(benchmark::State& state) {
    const CityTerrain t = CityTerrain::generate(7);
    benchmark::DoNotOptimize(t.to_save());
    for (auto _ : state) benchmark::DoNotOptimize(t.to_save());
}
BENCHMARK(BM_SaveSection)->Unit(benchmark::kMillisecond);

void BM_LoadSection(benchmark::State& state) {
    const CityTerrain::Json d = CityTerrain::generate(7).to_save();
    for (auto _ : state) {
        auto t = CityTerrain::from_save(d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_LoadSection)->Unit(benchmark::kMillisecond);

// The land check of a 300 m road 18 m wide across the centre tile.
void BM_CheckLine(benchmark::State& state) {
    const CityTerrain t = CityTerrain::generate(1);
    const std::vector<PlanPoint> line{{-150.0, -40.0}, {150.0, 40.0}};
    for (auto _ : state) benchmark::DoNotOptimize(t.check_line(line, 18.0));
}
BENCHMARK(BM_CheckLine);

}  // namespace

BENCHMARK_MAIN();
