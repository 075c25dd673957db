// Goods deliveries and shop parking on the benchmark city of 100,000
// people: the plan made at every trip-table build, one phase-13 routing step
// (six legs) with the segment times cached and with the cache rebuilt for new
// flows, and a parking recomputation. Target: the step under 0.5 ms on the
// main thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "bench/cities/generated_city.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace {

using quarrow::City;

// The living city with one assignment of its own trip table adopted.
std::unique_ptr<City> assigned_city() {
    auto city = bench_cities::generated_city();
    auto traffic = std::make_shared<knotwork::CityTraffic>();
    const std::vector<knotwork::CityTraffic::TripRow> rows = quarrow::TrafficDemand::build(*city);
    const knotwork::CityTraffic::AssignResult r = traffic->assign(city->network, rows);
    if (!r.ok) std::fprintf(stderr, "assignment failed: %s\n", r.error.c_str());
    city->traffic = traffic;
    return city;
}

void BM_GoodsPlan(benchmark::State& state) {
    auto city = bench_cities::generated_city();
    for (auto _ : state) benchmark::DoNotOptimize(city->goods.plan(*city).size());
    state.counters["legs"] = static_cast<double>(city->goods.legs.size());
}
BENCHMARK(BM_GoodsPlan)->Unit(benchmark::kMillisecond);

// The steps route legs across the city, whatever its own plan: each node to
// the node at the other end of the id list.
void cross_city_legs(City& city) {
    const std::vector<knotwork::NodeId>& ids = city.node_ids();
    city.goods.legs.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const knotwork::NodeId to = ids[ids.size() - 1 - i];
        if (to != ids[i]) city.goods.legs.push_back({ids[i], to, 1.0, knotwork::CityNetwork::VEHICLE_GOODS, quarrow::CityGoods::LOCAL});
    }
}

void BM_GoodsStep(benchmark::State& state) {
    auto city = assigned_city();
    cross_city_legs(*city);
    city->goods.step(*city);  // builds the segment cache
    for (auto _ : state) city->goods.step(*city);
    state.counters["legs"] = static_cast<double>(city->goods.legs.size());
    state.counters["supply"] = city->goods.supply();
    state.counters["routed"] = static_cast<double>(city->goods.ratio.size());
}
BENCHMARK(BM_GoodsStep)->Unit(benchmark::kMicrosecond);

// The first step after new flows: the segment cache is rebuilt too.
void BM_GoodsStepNewFlows(benchmark::State& state) {
    auto city = assigned_city();
    for (auto _ : state) {
        state.PauseTiming();
        city->goods.clear();
        cross_city_legs(*city);
        state.ResumeTiming();
        city->goods.step(*city);
    }
}
BENCHMARK(BM_GoodsStepNewFlows)->Unit(benchmark::kMicrosecond);

void BM_ParkingUpdate(benchmark::State& state) {
    auto city = bench_cities::generated_city();
    for (auto _ : state) city->parking.update(*city);
    state.counters["areas"] = static_cast<double>(city->parking.areas().size());
}
BENCHMARK(BM_ParkingUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
