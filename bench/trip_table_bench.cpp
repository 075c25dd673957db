// The trip table with bus lines on the living city of about 100,000 people:
// two lines of 6 buses, one along the middle road from south to north with a
// stop at every street, one along a street from west to east and back.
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

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/traffic/city_walk.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "bench/cities/living_city.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/city_transit.hpp"

namespace {

using quarrow::City;
using quarrow::CityLines;
using quarrow::CityWalk;
using quarrow::TrafficDemand;

struct LinedCity {
    std::unique_ptr<City> city = bench_cities::living_city(true);
    TrafficDemand::Parts parts;
    knotwork::CityTraffic traffic;

    knotwork::NodeId node_at(double x, double y) const {
        for (const knotwork::NodeId id : city->node_ids()) {
            if (glm::distance(city->node_position(id), glm::dvec2{x, y}) < 1.0) return id;
        }
        return knotwork::NodeId::none();
    }

    LinedCity() {
        CityLines::Setup north{1, {}, 6};
        for (int i = 0; i < 16; ++i) north.stops.push_back(node_at(0.0, -600.0 + 100.0 * i));
        const CityLines::Setup east{2, {node_at(-900.0, 100.0), node_at(0.0, 100.0), node_at(900.0, 100.0)}, 6};
        parts = TrafficDemand::parts(*city);
        parts.lines = {north, east};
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
