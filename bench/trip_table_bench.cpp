// The trip table with bus lines on the benchmark city of 100,000 people: its
// two lines of 6 buses, one across the grid from west to east with a stop
// every 300 m, one up its middle road from south to north with a stop every
// 100 m.
//
// Measured on the worker's part of the build (with_walking, the assignment
// of the same table adopted so that the choice runs at assigned times):
// planning both lines, the whole table with the lines and without them (the
// difference is the transit choice and the bus rows), with the walking cache
// kept as the worker keeps it while the roads stay the same and emptied as
// after a road change. Target: the choice well inside the worker's 250 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/traffic/city_walk.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "bench/cities/generated_city.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/city_transit.hpp"

namespace {

using quarrow::City;
using quarrow::CityLines;
using quarrow::CityWalk;
using quarrow::TrafficDemand;

struct LinedCity {
    std::unique_ptr<City> city = bench_cities::generated_city();
    TrafficDemand::Parts parts = TrafficDemand::parts(*city);
    knotwork::CityTraffic traffic;

    LinedCity() {
        if (parts.lines.size() != 2) std::fprintf(stderr, "the city has %zu bus lines, not 2\n", parts.lines.size());
        CityWalk walk;
        const std::vector<TrafficDemand::TripRow> rows = TrafficDemand::with_walking(parts, walk, city->network);
        const knotwork::CityTraffic::AssignResult r = traffic.assign(city->network, rows);
        if (!r.ok) std::fprintf(stderr, "assignment failed: %s\n", r.error.c_str());
    }
};

const LinedCity& lined() {
    static const LinedCity c;
    return c;
}

void BM_TripTablePlanLines(benchmark::State& state) {
    const LinedCity& c = lined();
    for (auto _ : state) {
        for (const CityLines::Setup& s : c.parts.lines) {
            benchmark::DoNotOptimize(
                knotwork::CityTransit::plan_line(c.city->network, s.stops));
        }
    }
}
BENCHMARK(BM_TripTablePlanLines)->Unit(benchmark::kMillisecond);

void table(benchmark::State& state, bool with_lines, bool cold) {
    const LinedCity& c = lined();
    TrafficDemand::Parts parts = c.parts;
    if (!with_lines) parts.lines.clear();
    CityWalk walk;
    std::vector<TrafficDemand::TripRow> rows = TrafficDemand::with_walking(parts, walk, c.city->network, &c.traffic);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            walk.clear();
            state.ResumeTiming();
        }
        rows = TrafficDemand::with_walking(parts, walk, c.city->network, &c.traffic);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["riders"] = walk.transit ? walk.transit->total : 0.0;
    state.counters["walkers"] = walk.walkers;
}

void BM_TripTableNoLines(benchmark::State& state) { table(state, false, false); }
void BM_TripTableTwoLines(benchmark::State& state) { table(state, true, false); }
void BM_TripTableTwoLinesColdWalks(benchmark::State& state) { table(state, true, true); }
BENCHMARK(BM_TripTableNoLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TripTableTwoLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TripTableTwoLinesColdWalks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
