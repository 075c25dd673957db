// Undo in a city of about 20,000 segments: what 64 steps of road edits hold,
// and the time of one undo (with the redo that puts it back), of a road edit
// and of the other kinds of edits; and a zone paint on the same city.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "bench/cities/bench_cities.hpp"

namespace {

using bench_cities::grid_at;
using bench_cities::SPACING;
using quarrow::City;
using quarrow::CityHistory;

struct Undoable {
    std::unique_ptr<City> city = bench_cities::grid_city(bench_cities::NODES, SPACING);
    CityHistory history{*city};
    std::size_t text_bytes = 0;  // the graph texts of the steps, as written

    // Dead ends 40 m into 64 blocks along a row near the centre.
    Undoable() {
        for (std::size_t k = 0; k < CityHistory::LIMIT; ++k) {
            const glm::dvec2 from{grid_at(18 + static_cast<int>(k)) + SPACING / 2.0, grid_at(50)};
            const std::array<glm::dvec2, 2> stub{from, from + glm::dvec2{0.0, 40.0}};
            text_bytes += city->network.to_json().size();
            (void)history.run([&] { return city->add_road(stub); });
        }
    }
};

Undoable& undoable() {
    static Undoable u;
    return u;
}

void BM_UndoMemory(benchmark::State& state) {
    Undoable& u = undoable();
    for (auto _ : state) benchmark::DoNotOptimize(u.history.undo_count());
    state.counters["steps"] = static_cast<double>(u.history.undo_count());
    state.counters["segments"] = static_cast<double>(u.city->segment_count());
    state.counters["text_bytes"] = static_cast<double>(u.text_bytes);
    state.counters["held_bytes"] = static_cast<double>(u.history.held_bytes());
}
BENCHMARK(BM_UndoMemory)->Iterations(1);

void BM_UndoAndRedo(benchmark::State& state) {
    Undoable& u = undoable();
    for (auto _ : state) {
        if (!u.history.undo() || !u.history.redo()) {
            state.SkipWithError("undo or redo refused");
            break;
        }
    }
    state.counters["per_undo"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoAndRedo)->Unit(benchmark::kMillisecond);

// One step of each other kind of edit on the same city, each in a history of
// its own: undoing and redoing one puts the city back as the others found it.
struct OtherSteps {
    Undoable& u = undoable();
    City& city = *u.city;
    CityHistory zones{city};
    CityHistory facility{city};
    CityHistory control{city};
    std::string missing;

    OtherSteps() {
        const glm::dvec2 centre{grid_at(50) + SPACING / 2.0, grid_at(40)};
        std::vector<std::int32_t> plots;
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            if (glm::distance(city.plots->centre[i], centre) < 60.0) plots.push_back(static_cast<std::int32_t>(i));
        }
        if (!zones.run([&] { return city.paint_zone(plots, City::COMMERCIAL, City::HIGH); }).ok) missing += "zones ";
        bool placed = false;
        std::string why;
        // On the plots the paint cleared of the houses that no longer fit.
        for (int k = 0; k < 40 && !placed; ++k) {
            const glm::dvec2 at = centre + glm::dvec2{(k % 8) * 5.0 - 20.0, (k / 8) * 6.0 - 12.0};
            const auto r = facility.run([&] { return city.utilities.place(city, "service.garden", at); });
            placed = r.ok;
            if (!placed) why = r.error;
        }
        if (!placed) missing += "facility (" + why + ") ";
        const knotwork::NodeId node = city.nodes_near({grid_at(60), grid_at(60)}, 5.0).front();
        if (!control.run([&] { return city.set_junction_control(node, quarrow::CityJunctionControls::SIGNALS); }).ok) {
            missing += "control ";
        }
    }
};

OtherSteps& other_steps() {
    static OtherSteps o;
    return o;
}

// 0 a zone paint, 1 a facility, 2 a junction control.
void BM_UndoAndRedoOf(benchmark::State& state) {
    OtherSteps& o = other_steps();
    if (!o.missing.empty()) {
        state.SkipWithError(("no step of " + o.missing).c_str());
        return;
    }
    CityHistory* histories[] = {&o.zones, &o.facility, &o.control};
    CityHistory& h = *histories[state.range(0)];
    for (auto _ : state) {
        if (!h.undo() || !h.redo()) {
            state.SkipWithError("undo or redo refused");
            break;
        }
    }
    state.counters["per_undo"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoAndRedoOf)->DenseRange(0, 2)->ArgName("kind")->Unit(benchmark::kMillisecond);

// A paint of the plots within 60 m of a point (about 30 plots, some of them
// built on), to shops and then to industry, over and over: after the first
// paint took the houses there, the time is that of finding which buildings
// still fit their zones. Last, as it leaves its paint on the shared city.
void BM_ZonePaint(benchmark::State& state) {
    City& city = *undoable().city;
    const glm::dvec2 centre{grid_at(30) + SPACING / 2.0, grid_at(70)};
    std::vector<std::int32_t> plots;
    for (std::size_t i = 0; i < city.plots->count(); ++i) {
        if (glm::distance(city.plots->centre[i], centre) < 60.0) plots.push_back(static_cast<std::int32_t>(i));
    }
    const std::size_t buildings = city.building_count();
    for (auto _ : state) {
        if (!city.paint_zone(plots, City::COMMERCIAL).ok || !city.paint_zone(plots, City::INDUSTRIAL).ok) {
            state.SkipWithError("paint refused");
            break;
        }
    }
    state.counters["plots"] = static_cast<double>(plots.size());
    state.counters["buildings"] = static_cast<double>(buildings);
    state.counters["per_paint"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZonePaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
