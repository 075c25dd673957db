// The bus lines' save section read back: many lines, each of whose ids is
// checked against the others, must read in time in proportion to the lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/transit/city_lines.hpp"

namespace {

using quarrow::CityLines;

CityLines::Json section(int lines) {
    CityLines::Json rows = CityLines::Json::array();
    for (int i = 1; i <= lines; ++i) {
        rows.push_back(CityLines::Json{{"id", i}, {"name", "Line " + std::to_string(i)}, {"color", (i - 1) % 8},
                                       {"depot", 4}, {"stops", {5, 6, 7}},
                                       {"buses", knotwork::CityTransit::MIN_BUSES}});
    }
    return CityLines::Json{{"layout", CityLines::LAYOUT}, {"next_id", lines + 1}, {"lines", std::move(rows)}};
}

void BM_ReadLines(benchmark::State& state) {
    const CityLines::Json d = section(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<CityLines> read = CityLines::from_dict(d);
        if (read == nullptr) state.SkipWithError("the section was refused");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadLines)->Arg(1000)->Arg(80000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
