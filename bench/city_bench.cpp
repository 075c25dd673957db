// The city's road index: a road edit's incremental re-index, the full re-index
// of a load, and the position queries every tool and model asks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"

namespace {

using quarrow::City;

// A street grid of n x n blocks of 80 m, centred on the map.
std::unique_ptr<City> grid_city(int n) {
    auto city = std::make_unique<City>();
    const double half = n * 40.0;
    for (int i = 0; i <= n; ++i) {
        const double c = -half + i * 80.0;
        const std::array<glm::dvec2, 2> across{glm::dvec2{-half, c}, glm::dvec2{half, c}};
        const std::array<glm::dvec2, 2> up{glm::dvec2{c, -half}, glm::dvec2{c, half}};
        (void)city->add_road(across);
        (void)city->add_road(up, "road4");
    }
    return city;
}

void BM_RoadEdit(benchmark::State& state) {
    auto city = grid_city(static_cast<int>(state.range(0)));
    const std::array<glm::dvec2, 3> line{glm::dvec2{-300.0, 20.0}, glm::dvec2{0.0, 60.0}, glm::dvec2{300.0, 20.0}};
    for (auto _ : state) {
        const auto added = city->add_road(line);
        for (const knotwork::SegmentId id : added.segments) (void)city->remove_segment(id);
    }
    state.counters["segments"] = static_cast<double>(city->segment_count());
}
BENCHMARK(BM_RoadEdit)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_FullReindex(benchmark::State& state) {
    auto city = grid_city(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        quarrow::CityTerrain flat;
        state.ResumeTiming();
        city->set_terrain(std::move(flat));
    }
    state.counters["segments"] = static_cast<double>(city->segment_count());
}
BENCHMARK(BM_FullReindex)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

// Asks one query at 1024 points spread over the 60 x 60 grid.
template <class Query>
void run_queries(benchmark::State& state, Query query) {
    auto city = grid_city(60);
    std::vector<glm::dvec2> probes;
    for (int i = 0; i < 1024; ++i) probes.emplace_back((i * 7919 % 4800) - 2400.0, (i * 104729 % 4800) - 2400.0);
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(query(*city, probes[k++ & 1023]));
}

void BM_NodesNear(benchmark::State& state) {
    run_queries(state, [](const City& c, glm::dvec2 p) { return c.nodes_near(p, 20.0); });
}
BENCHMARK(BM_NodesNear);

void BM_SegmentsNear(benchmark::State& state) {
    run_queries(state, [](const City& c, glm::dvec2 p) { return c.segments_near(p, 40.0); });
}
BENCHMARK(BM_SegmentsNear);

}  // namespace

BENCHMARK_MAIN();
