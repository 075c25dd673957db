// The road meshes of a whole city in one pass: a street grid of 19,800
// segments and 10,000 junctions on a hilly map's level ground (so every line
// is cut to 8 m pieces and draped), with the triangles it makes.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/city/city.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "bench/cities/bench_cities.hpp"

namespace {

using quarrow::City;
using quarrow::CityRoadMesh;

const City& shared_city() {
    static std::unique_ptr<City> city = bench_cities::grid_city(bench_cities::NODES, bench_cities::SPACING);
    return *city;
}

void BM_RoadMeshBuild(benchmark::State& state) {
    const City& city = shared_city();
    std::size_t lit = 0, unlit = 0;
    for (auto _ : state) {
        const CityRoadMesh::Built built = CityRoadMesh::build(city);
        lit = built.lit.triangle_count();
        unlit = built.unlit.triangle_count();
        benchmark::DoNotOptimize(built.lit.vertices.data());
    }
    state.counters["segments"] = static_cast<double>(city.segment_count());
    state.counters["lit_triangles"] = static_cast<double>(lit);
    state.counters["unlit_triangles"] = static_cast<double>(unlit);
}
BENCHMARK(BM_RoadMeshBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
