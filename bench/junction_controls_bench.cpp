// Junction controls on the 100 x 100 street grid (10,000 nodes, every
// fifth street four lanes): the refresh of every node that each full re-index
// (undo, redo, loading) and each chosen control runs, and one chosen control
// with its price and refresh; and the save section written and read back, as
// every undo snapshot writes it. Target: a refresh of the whole grid under one
// frame's budget (4 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/cities/bench_cities.hpp"

namespace {

using quarrow::City;
using quarrow::CityJunctionControls;

// The grid with a stop sign at every tenth junction and lane arrows on one
// arm of every twentieth.
std::unique_ptr<City> controlled_city() {
    std::unique_ptr<City> city = bench_cities::grid_city(bench_cities::NODES, bench_cities::SPACING);
    CityJunctionControls& controls = city->junction_controls;
    const std::vector<knotwork::NodeId> nodes = city->node_ids();
    for (std::size_t i = 0; i < nodes.size(); i += 10) {
        if (!controls.set_kind(nodes[i], CityJunctionControls::STOP)) continue;
        const knotwork::SegmentId arm = city->node_segments(nodes[i]).front();
        if (i % 20 == 0) controls.set_lane_arrows(nodes[i], arm, std::vector<std::string>(controls.lanes_in(nodes[i], arm), "LS"));
    }
    controls.refresh();
    return city;
}

void BM_RefreshEveryNode(benchmark::State& state) {
    std::unique_ptr<City> city = controlled_city();
    for (auto _ : state) benchmark::DoNotOptimize(city->junction_controls.refresh());
    state.counters["nodes"] = static_cast<double>(city->node_count());
}
BENCHMARK(BM_RefreshEveryNode)->Unit(benchmark::kMillisecond);

void BM_SetJunctionControl(benchmark::State& state) {
    std::unique_ptr<City> city = controlled_city();
    const knotwork::NodeId node = city->node_ids()[city->node_count() / 2 + 1];
    CityJunctionControls::Kind kind = CityJunctionControls::SIGNALS;
    for (auto _ : state) {
        city->money = City::START_MONEY;
        benchmark::DoNotOptimize(city->set_junction_control(node, kind));
        kind = kind == CityJunctionControls::SIGNALS ? CityJunctionControls::ROUNDABOUT : CityJunctionControls::SIGNALS;
    }
}
BENCHMARK(BM_SetJunctionControl)->Unit(benchmark::kMillisecond);

void BM_SaveSection(benchmark::State& state) {
    std::unique_ptr<City> city = controlled_city();
    for (auto _ : state) {
        const CityJunctionControls::Json d = city->junction_controls.to_dict();
        benchmark::DoNotOptimize(CityJunctionControls::from_dict(d));
    }
}
BENCHMARK(BM_SaveSection)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
