/*
 * Times building the city terrain's view geometry on the CPU: ground, water and border meshes, one
 * resource overlay and the forest's spots. The benchmarks share one generated map, which they only
 * read, so their order doesn't change the input.
 */
#include <benchmark/benchmark.h>

#include "app/city/city_terrain.hpp"
#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_terrain_mesh.hpp"

namespace {

using quarrow::CityForest;
using quarrow::CityTerrain;
using quarrow::CityTerrainMesh;

const CityTerrain& map() {
    // Generated on the first call and kept until exit, so later calls cost next to nothing.
    static const CityTerrain t = CityTerrain::generate(1);
    return t;
}

// Everything the terrain layer builds when the terrain changes: the ground
// and water of the 25 tiles and the owned-land border.
void BM_TerrainLayer(benchmark::State& state) {
    // Fetched before the loop so that generating the map is not timed.
    const CityTerrain& t = map();
    for (auto _ : state) {
        // Restarts at zero each pass, so the counter below shows one build's triangles, not a
        // running sum.
        std::size_t triangles = 0;
        for (int ty = 0; ty < CityTerrain::TILES; ++ty) {
            for (int tx = 0; tx < CityTerrain::TILES; ++tx) {
                triangles += CityTerrainMesh::tile(t, tx, ty, CityTerrainMesh::step_for(t, tx, ty)).triangle_count();
                triangles += CityTerrainMesh::water(t, tx, ty).triangle_count();
            }
        }
        triangles += CityTerrainMesh::border(t).triangle_count();
        benchmark::DoNotOptimize(triangles);
        state.counters["triangles"] = static_cast<double>(triangles);
    }
}
BENCHMARK(BM_TerrainLayer)->Unit(benchmark::kMillisecond);

void BM_ResourceOverlay(benchmark::State& state) {
    // Using the count keeps the mesh build from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(CityTerrainMesh::overlay(map(), CityTerrain::FOREST).triangle_count());
}
BENCHMARK(BM_ResourceOverlay)->Unit(benchmark::kMillisecond);

// The forest's scatter of a whole map.
void BM_ForestSpots(benchmark::State& state) {
    for (auto _ : state) {
        const CityForest::Groups g = CityForest::spots(map());
        benchmark::DoNotOptimize(g.data());
    }
}
BENCHMARK(BM_ForestSpots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
