// Building plots and building checks in a city of about 20,000 segments: one
// road edit with its incremental plot rebuild and building checks, the road
// graph's share of that edit alone, and a full plot build. Beside them the same
// local edit in street grids of 5,000, 20,000 and 80,000 segments, whose time
// should hardly grow with the city.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/roads/road_types.hpp"
#include "bench/cities/bench_cities.hpp"

namespace {

using quarrow::City;

using bench_cities::grid_at;
using bench_cities::grid_city;
using bench_cities::NODES;
using bench_cities::GROUND;
using bench_cities::SPACING;

// 99 x 99 blocks: 19,800 segments.
City& shared_city() {
    static std::unique_ptr<City> city = grid_city(NODES, SPACING);
    return *city;
}

void counters(benchmark::State& state, const City& city) {
    state.counters["segments"] = static_cast<double>(city.segment_count());
    state.counters["plots"] = static_cast<double>(city.plots->count());
    state.counters["buildings"] = static_cast<double>(city.building_count());
}

// A dead end 40 m into a block from the middle of a street, added and
// removed again: two road edits a round.
const std::array<glm::dvec2, 2> STUB{glm::dvec2{grid_at(40) + SPACING / 2.0, grid_at(40)},
                                     glm::dvec2{grid_at(40) + SPACING / 2.0, grid_at(40) + 40.0}};

// Adds the stub and removes it again at every round.
void add_and_remove(benchmark::State& state, City& city, const std::array<glm::dvec2, 2>& stub) {
    for (auto _ : state) {
        const auto added = city.add_road(stub);
        if (!added.ok) {
            state.SkipWithError(added.error.c_str());
            break;
        }
        for (const knotwork::SegmentId id : added.segments) (void)city.remove_segment(id);
    }
}

void BM_RoadEditWithPlotsAndChecks(benchmark::State& state) {
    City& city = shared_city();
    add_and_remove(state, city, STUB);
    state.SetItemsProcessed(2 * state.iterations());
    counters(state, city);
}
BENCHMARK(BM_RoadEditWithPlotsAndChecks)->Unit(benchmark::kMicrosecond);

// The same two edits on a copy of the road graph alone: what the edit costs
// before the city re-indexes.
void BM_RoadEditGraphOnly(benchmark::State& state) {
    knotwork::CityNetwork network = shared_city().network;
    const std::array<glm::dvec3, 2> stub{glm::dvec3{STUB[0].x, STUB[0].y, GROUND},
                                         glm::dvec3{STUB[1].x, STUB[1].y, GROUND}};
    for (auto _ : state) {
        const auto added = network.add_road(stub, 1, 1);
        for (const knotwork::SegmentId id : added.segments) (void)network.remove_segment(id);
        benchmark::DoNotOptimize(network.take_changes());
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_RoadEditGraphOnly)->Unit(benchmark::kMicrosecond);

void BM_PlotsFullBuild(benchmark::State& state) {
    City& city = shared_city();
    for (auto _ : state) benchmark::DoNotOptimize(quarrow::CityPlots::build(city));
    counters(state, city);
}
BENCHMARK(BM_PlotsFullBuild)->Unit(benchmark::kMillisecond);

// A dead end 20 m into a block of 48 m from the middle of a street, near the
// grid's centre, added and removed again; per_edit is the time of one edit
// with everything after it (re-index, plot rebuild, building checks).
constexpr double SMALL_BLOCK = 48.0;

void BM_LocalEdit(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    static std::map<int, std::unique_ptr<City>> cities;
    std::unique_ptr<City>& slot = cities[blocks];
    if (!slot) slot = grid_city(blocks + 1, SMALL_BLOCK);
    City& city = *slot;
    const int mid = blocks / 2;
    const glm::dvec2 from{grid_at(mid, blocks + 1, SMALL_BLOCK) + SMALL_BLOCK / 2.0, grid_at(mid, blocks + 1, SMALL_BLOCK)};
    const std::array<glm::dvec2, 2> stub{from, from + glm::dvec2{0.0, 20.0}};
    add_and_remove(state, city, stub);
    state.counters["per_edit"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    counters(state, city);
}
// 50, 100 and 200 blocks a side: about 5,000, 20,000 and 80,000 segments.
BENCHMARK(BM_LocalEdit)->Arg(50)->Arg(100)->Arg(200)->ArgName("blocks")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
