// Undo in a city of about 20,000 segments: what 64 steps of road edits hold,
// and the time of one undo (with the redo that puts it back).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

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

}  // namespace

BENCHMARK_MAIN();
