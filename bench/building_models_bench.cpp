// The one-time pause when the player changes the graphics level: building
// all 54 bodies and caps of one tier (drawn, window-detail dry runs
// included, graded and committed to meshes). Target: under 50 ms at MEDIUM.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/residential_models.hpp"

namespace {

using quarrow::BuildingModels;

void BM_BuildLevel(benchmark::State& state) {
    const auto q = BuildingModels::quality_of(static_cast<int>(state.range(0)));
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto level = BuildingModels::make_level(q);
        triangles = 0;
        for (const auto& m : level.bodies) triangles += m->triangle_count();
        for (const auto& m : level.caps)
            if (m) triangles += m->triangle_count();
        benchmark::DoNotOptimize(level);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_BuildLevel)->Arg(BuildingModels::LOW)->Arg(BuildingModels::MEDIUM)->Arg(BuildingModels::HIGH)
    ->Unit(benchmark::kMillisecond);

// One residential model with its dry run, the bulk of a tier's work.
void BM_DrawResidential(benchmark::State& state) {
    const auto q = BuildingModels::quality_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int k = 0; k < 18; ++k) {
            knotwork::TrafficMeshBuffer body, cap;
            quarrow::ResidentialModels::draw(k / 6, k % 6, q, body, cap);
            benchmark::DoNotOptimize(body.vertices.data());
        }
    }
}
BENCHMARK(BM_DrawResidential)->Arg(BuildingModels::MEDIUM)->Arg(BuildingModels::HIGH)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
