// Junction design on the benchmark city of 100,000 people: the
// designer's estimate and price after one edit (it runs on every tap and
// drag; target under 1 ms), and a design built into the city, its import
// with the city's re-index (target under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/junction/junction_redesign.hpp"
#include "bench/cities/generated_city.hpp"
#include "knotwork/editor/traffic_junction_editor.hpp"

namespace {

using quarrow::City;
using Json = nlohmann::ordered_json;

// A crossroads near the middle of the grid.
knotwork::NodeId crossroads(City& city, knotwork::CityJunction& j) {
    for (const knotwork::NodeId n : city.nodes_near({0.0, 0.0}, 200.0)) {
        if (j.check(city.network, n, quarrow::JunctionRedesign::ZONE).ok) return n;
    }
    return knotwork::NodeId::none();
}

void BM_EstimateAfterOneEdit(benchmark::State& state) {
    std::unique_ptr<City> city = bench_cities::generated_city();
    quarrow::CityHistory history(*city);
    quarrow::JunctionRedesign redesign(*city, history);
    const knotwork::NodeId node = crossroads(*city, redesign.junction);
    const Json bundle = redesign.bundle(node);
    std::string why;
    knotwork::JunctionLayout layout = *knotwork::JunctionLayout::from_json(bundle["layout"], why);
    layout.control = knotwork::JunctionLayout::Control::SIGNALS;
    int lanes = 1;
    for (auto _ : state) {
        lanes = lanes == 1 ? 2 : 1;  // one lane more or less on the north arm
        layout.arms[0].in = lanes;
        layout.fill_arrows();
        benchmark::DoNotOptimize(redesign.junction.estimate(bundle, layout));
        benchmark::DoNotOptimize(knotwork::CityJunction::quote(bundle, layout));
    }
    state.counters["plots"] = static_cast<double>(bundle["plots"].size());
}
BENCHMARK(BM_EstimateAfterOneEdit)->Unit(benchmark::kMicrosecond);

// The same through the designer itself: one tap's edit with everything the
// screen then shows (the estimate, the price, the texts, the drawing), a lane
// added and taken back by undo in turn, under signals with a plan of three
// phases.
void BM_DesignerAfterOneTap(benchmark::State& state) {
    std::unique_ptr<City> city = bench_cities::generated_city();
    quarrow::CityHistory history(*city);
    quarrow::JunctionRedesign redesign(*city, history);
    const Json bundle = redesign.bundle(crossroads(*city, redesign.junction));
    knotwork::TrafficJunctionEditor editor;
    if (!editor.open(bundle, {{"features", knotwork::TrafficEditorRules::feature_ids()}})) {
        state.SkipWithError(editor.get_last_error().c_str());
        return;
    }
    editor.set_control(knotwork::JunctionLayout::Control::SIGNALS);
    editor.add_phase();
    editor.toggle_move(0, 1);
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        if (wider) {
            editor.add_lane(0, true, 1);
        } else {
            (void)editor.undo();
        }
        benchmark::DoNotOptimize(editor.estimate().delay);
    }
    state.counters["phases"] = static_cast<double>(editor.plan().size());
}
BENCHMARK(BM_DesignerAfterOneTap)->Unit(benchmark::kMicrosecond);

void BM_BuildADesign(benchmark::State& state) {
    std::unique_ptr<City> city = bench_cities::generated_city();
    quarrow::CityHistory history(*city);
    quarrow::JunctionRedesign redesign(*city, history);
    const knotwork::NodeId node = crossroads(*city, redesign.junction);
    Json layouts[2];
    for (int k = 0; k < 2; ++k) {
        city->money = 1'000'000'000;
        const Json bundle = redesign.bundle(node);
        layouts[k] = bundle["layout"];
        // Signals with a lane more into the junction from the north, then
        // a roundabout with the lanes as they were.
        layouts[k]["control"] = k == 0 ? "signals" : "roundabout";
        layouts[k]["arms"][0]["in"] = k == 0 ? 2 : 1;
        layouts[k]["arms"][0]["arrows"] = Json::array();
    }
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        city->money = 1'000'000'000;
        const Json bundle = redesign.bundle(node);
        state.ResumeTiming();
        benchmark::DoNotOptimize(city->apply_junction(redesign.junction, bundle, layouts[k]));
        k = 1 - k;
    }
    state.counters["segments"] = static_cast<double>(city->segment_count());
    state.counters["buildings"] = static_cast<double>(city->building_count());
    state.counters["people"] = static_cast<double>(city->population());
}
BENCHMARK(BM_BuildADesign)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
