// The one-time pause when the player changes the graphics level: building
// all 54 bodies and caps of one tier (drawn, window-detail dry runs
// included, graded and committed to meshes) and the 54 lots of that tier,
// through the catalogues. Targets: under 50 ms at MEDIUM, under 150 ms at HIGH.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace {

using quarrow::BuildingModels;
using quarrow::LotModels;

template <class List>
std::size_t triangles_of(const List& meshes) {
    std::size_t n = 0;
    for (const auto& m : meshes)
        if (m) n += m->triangle_count();
    return n;
}

BuildingModels::Quality tier(const benchmark::State& state, int arg) {
    return BuildingModels::quality_of(static_cast<int>(state.range(arg)));
}

// Bodies, caps and lots of a tier: what a change of level costs.
void BM_BuildTier(benchmark::State& state) {
    const auto q = tier(state, 0);
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto models = BuildingModels::make_level(q);
        const auto lots = LotModels::make_level(q);
        triangles = triangles_of(models.bodies) + triangles_of(models.caps) + triangles_of(lots);
        benchmark::DoNotOptimize(models);
        benchmark::DoNotOptimize(lots);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_BuildTier)->DenseRange(BuildingModels::LOW, BuildingModels::HIGH)->Unit(benchmark::kMillisecond);

// The bodies and caps alone.
void BM_BuildLevel(benchmark::State& state) {
    const auto q = tier(state, 0);
    for (auto _ : state) {
        auto level = BuildingModels::make_level(q);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_BuildLevel)->DenseRange(BuildingModels::LOW, BuildingModels::HIGH)->Unit(benchmark::kMillisecond);

// The 18 models and lots of one zone drawn into buffers, without the grade
// and the commit: where a tier's time goes. Arguments: zone, tier.
void BM_DrawZone(benchmark::State& state) {
    const int first = (static_cast<int>(state.range(0)) - 1) * 18;
    const auto q = tier(state, 1);
    std::size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (int k = first; k < first + 18; ++k) {
            knotwork::TrafficMeshBuffer body, cap, lot;
            BuildingModels::draw(k, body, cap, q);
            LotModels::draw(k, lot, q);
            triangles += body.triangle_count() + cap.triangle_count() + lot.triangle_count();
            benchmark::DoNotOptimize(body.vertices.data());
            benchmark::DoNotOptimize(cap.vertices.data());
            benchmark::DoNotOptimize(lot.vertices.data());
        }
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_DrawZone)
    ->ArgsProduct({{1, 2, 3}, {BuildingModels::LOW, BuildingModels::MEDIUM, BuildingModels::HIGH}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
