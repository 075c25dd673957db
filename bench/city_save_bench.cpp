// The save of the living city of about 100,000 people: what a frame pays to
// prepare it on the main thread, the whole background save (prepare, then
// the worker's write to the file), the file's size, and a load (the file
// read, parsed, checked and committed to a city).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "bench/cities/living_city.hpp"
#include "engine/core/worker_pool.hpp"

namespace {

using quarrow::City;
using quarrow::CitySave;
using bench_cities::living_city;

const quarrow::SaveCamera CAMERA{120.0, -80.0, 0.6, 0.9, 400.0};

// The bench's own save file, in the system's temporary folder.
std::filesystem::path save_path() {
    return std::filesystem::temp_directory_path() / "quarrow-city-save-bench.json";
}

void BM_SavePrepare(benchmark::State& state) {
    auto city = living_city(true);
    quarrow::CitySim sim(*city);
    for (auto _ : state) {
        CitySave::Prepared p = CitySave::prepare(*city, &sim, CAMERA);
        benchmark::DoNotOptimize(p);
    }
    state.counters["people"] = static_cast<double>(city->population());
}
BENCHMARK(BM_SavePrepare)->Unit(benchmark::kMillisecond);

void BM_SaveInBackground(benchmark::State& state) {
    auto city = living_city(true);
    quarrow::CitySim sim(*city);
    engine::WorkerPool pool(1);
    const std::filesystem::path path = save_path();
    for (auto _ : state) {
        auto job = CitySave::save_in_background(path, *city, &sim, CAMERA, pool);
        const engine::FileStatus error = job->finish();
        if (!error.ok()) state.SkipWithError(error.error.c_str());
    }
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_SaveInBackground)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
