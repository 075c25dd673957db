#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.hpp"
#include "knotwork/city_network.hpp"
#include "bench/grids/street_grid.hpp"

namespace {

using knotwork::CityNetwork;

constexpr int GRID = 100;        // streets each way
constexpr double SPACING = 50.0;  // metres between streets

// The GRID x GRID street grid: GRID * GRID nodes, 2 * GRID * (GRID - 1) segments.
const CityNetwork& street_grid() {
    static const CityNetwork net = bench::street_grid(GRID, SPACING);
    return net;
}

int64_t corner(const CityNetwork& net, double x, double y) {
    for (const int64_t id : knotwork::id_values(net.get_node_ids())) {
        const auto n = net.get_node(knotwork::NodeId(id));
        if (n->position.x == x && n->position.y == y) return id;
    }
    return 0;
}

void BM_BuildStreetGrid(benchmark::State& state) {
    for (auto _ : state) {
        const CityNetwork n = bench::street_grid(GRID, SPACING);
        benchmark::DoNotOptimize(n.segment_count());
    }
    state.counters["segments"] = double(street_grid().segment_count());
}
BENCHMARK(BM_BuildStreetGrid)->Unit(benchmark::kMillisecond);

void BM_FindRouteCrossMap(benchmark::State& state) {
    CityNetwork net = street_grid();
    const double far = (GRID - 1) * SPACING;
    CityNetwork::RouteQuery q;
    q.origin = knotwork::NodeId(corner(net, 0.0, 0.0));
    q.destination = knotwork::NodeId(corner(net, far, far));
    q.vehicle = static_cast<knotwork::VehicleClass>(state.range(0));
    net.find_route(q);  // builds the routing arrays once
    for (auto _ : state) {
        const auto r = net.find_route(q);
        benchmark::DoNotOptimize(r.length);
    }
}
BENCHMARK(BM_FindRouteCrossMap)->Arg(knotwork::index(CityNetwork::VEHICLE_CAR))->Unit(benchmark::kMicrosecond);

void BM_FindRouteAfterEdit(benchmark::State& state) {
    // A small road added and removed far from the route, then the route: the
    // routing arrays are rebuilt first, as after any road edit.
    CityNetwork net = street_grid();
    const double far = (GRID - 1) * SPACING;
    CityNetwork::RouteQuery q;
    q.origin = knotwork::NodeId(corner(net, 0.0, 0.0));
    q.destination = knotwork::NodeId(corner(net, far, far));
    const std::vector<glm::dvec3> stub{{-500.0, -500.0, 0.0}, {-400.0, -500.0, 0.0}};
    for (auto _ : state) {
        const auto added = net.add_road(stub, 1, 1);
        (void)net.remove_segment(added.segments.front());
        const auto r = net.find_route(q);
        benchmark::DoNotOptimize(r.length);
    }
}
BENCHMARK(BM_FindRouteAfterEdit)->Unit(benchmark::kMicrosecond);

void BM_CopyGraph(benchmark::State& state) {
    const CityNetwork& net = street_grid();
    for (auto _ : state) {
        CityNetwork copy = net;
        benchmark::DoNotOptimize(copy.segment_count());
    }
}
BENCHMARK(BM_CopyGraph)->Unit(benchmark::kMillisecond);

void BM_WalkQuery(benchmark::State& state) {
    CityNetwork net = street_grid();
    CityNetwork::RouteQuery q;
    q.origin = knotwork::NodeId(corner(net, 2000.0, 2000.0));
    q.destination = knotwork::NodeId(corner(net, 2200.0, 2250.0));
    q.max_walk = 500.0;
    q.board_at = std::vector<knotwork::NodeId>{knotwork::NodeId(4294967295)};
    for (auto _ : state) {
        const auto r = net.find_route(q);
        benchmark::DoNotOptimize(r.length);
    }
}
BENCHMARK(BM_WalkQuery)->Unit(benchmark::kMicrosecond);

void BM_ToJson(benchmark::State& state) {
    const CityNetwork& net = street_grid();
    for (auto _ : state) {
        const std::string text = net.to_json();
        benchmark::DoNotOptimize(text.data());
        state.counters["bytes"] = double(text.size());
    }
}
BENCHMARK(BM_ToJson)->Unit(benchmark::kMillisecond);

void BM_LoadDictFromText(benchmark::State& state) {
    const std::string text = street_grid().to_json();
    for (auto _ : state) {
        CityNetwork net;
        const bool ok = net.load_dict(nlohmann::ordered_json::parse(text));
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_LoadDictFromText)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const std::string text = street_grid().to_json();
    for (auto _ : state) {
        const auto dict = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(dict.size());
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_LoadDictParsed(benchmark::State& state) {
    const nlohmann::ordered_json dict = street_grid().to_dict();
    for (auto _ : state) {
        CityNetwork net;
        const bool ok = net.load_dict(dict);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_LoadDictParsed)->Unit(benchmark::kMillisecond);

void BM_LoadJson(benchmark::State& state) {
    const std::string text = street_grid().to_json();
    for (auto _ : state) {
        CityNetwork net;
        const bool ok = net.load_json(text);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_LoadJson)->Unit(benchmark::kMillisecond);

// The two ways from text to a graph, in the same run: load_json (the JSON
// library's event parser filling the graph's record) against reading the
// text into a JSON value with the JSON reader and loading that (load_dict).
// The counters give each one's mean time per load and the ratio (the value
// way's time over load_json's); the two alternate, so load on the machine
// falls on both alike. (A scanner of the graph's own, timed here against the
// event parser, read the record alone 2.3 times as fast and the whole load
// 1.8 times; it was dropped for the one JSON reader.)
void BM_LoadJsonAgainstValue(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string text = street_grid().to_json();
    const auto events = [&] {
        CityNetwork net;
        return net.load_json(text);
    };
    const auto value = [&] {
        CityNetwork net;
        const engine::JsonReader::Result read = engine::JsonReader::read(text, "network");
        return read.ok() && net.load_dict(*read.value);
    };
    double events_s = 0.0, value_s = 0.0;
    bool flip = false;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool by_value = (k == 0) == flip;
            const Clock::time_point t0 = Clock::now();
            const bool ok = by_value ? value() : events();
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (!ok) state.SkipWithError("the graph did not load");
            (by_value ? value_s : events_s) += s;
        }
        flip = !flip;
    }
    const double n = double(state.iterations());
    state.counters["load_json_ms"] = 1e3 * events_s / n;
    state.counters["value_ms"] = 1e3 * value_s / n;
    state.counters["value_over_load_json"] = value_s / events_s;
}
BENCHMARK(BM_LoadJsonAgainstValue)->Unit(benchmark::kMillisecond);

// to_json, then a fresh graph loads the text, as the traffic job gets its graph.
void BM_JsonRoundTrip(benchmark::State& state) {
    const CityNetwork& source = street_grid();
    for (auto _ : state) {
        CityNetwork net;
        const bool ok = net.load_json(source.to_json());
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_JsonRoundTrip)->Unit(benchmark::kMillisecond);

// The same through a parsed JSON value (to_json, parse, load_dict).
void BM_JsonRoundTripParsed(benchmark::State& state) {
    const CityNetwork& source = street_grid();
    for (auto _ : state) {
        CityNetwork net;
        const bool ok = net.load_dict(nlohmann::ordered_json::parse(source.to_json()));
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_JsonRoundTripParsed)->Unit(benchmark::kMillisecond);

// The graph's own part of it: lanes and flags set in place.
void BM_SetSegmentLanes(benchmark::State& state) {
    CityNetwork net = street_grid();
    const int64_t id = net.get_segment_ids()[net.segment_count() / 2].value();
    const auto two = CityNetwork::make_lanes(1, 1);
    const auto four = CityNetwork::make_lanes(2, 2);
    for (auto _ : state) {
        (void)net.set_segment_lanes(knotwork::SegmentId(id), four, 3);
        (void)net.set_segment_lanes(knotwork::SegmentId(id), two, 1);
        benchmark::DoNotOptimize(net.take_changes().segments.size());
    }
}
BENCHMARK(BM_SetSegmentLanes)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
