// The save of a city of about 100,000 people: what a frame pays to prepare it
// on the main thread, the whole background save (prepare, then the worker's
// write to the file), the file's size, and a load (the file read, parsed,
// checked and committed to a city).
//
// The city is the benchmark city of 100,000 people, every home lived in and
// every worker matched to a job, with its coal plants and bus lines. (The
// living city of the job-matching benchmark puts its buildings straight into
// the building table, on no zoned plot: any restore, a load among them, finds
// that none of them fits and removes them all.)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "bench/cities/generated_city.hpp"
#include "engine/core/worker_pool.hpp"

namespace {

using quarrow::City;
using quarrow::CitySave;

std::unique_ptr<City> peopled_city() { return bench_cities::generated_city(); }

const quarrow::SaveCamera CAMERA{120.0, -80.0, 0.6, 0.9, 400.0};

// The bench's own save file, in the system's temporary folder (one a process).
std::filesystem::path save_path() {
    return std::filesystem::temp_directory_path() / ("quarrow-city-save-bench-" + std::to_string(getpid()) + ".json");
}

void BM_SavePrepare(benchmark::State& state) {
    auto city = peopled_city();
    quarrow::CitySim sim(*city);
    for (auto _ : state) {
        CitySave::Prepared p = CitySave::prepare(*city, &sim, CAMERA);
        benchmark::DoNotOptimize(p);
    }
    state.counters["people"] = static_cast<double>(city->population());
}
BENCHMARK(BM_SavePrepare)->Unit(benchmark::kMillisecond);

void BM_SaveInBackground(benchmark::State& state) {
    auto city = peopled_city();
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

void BM_LoadFile(benchmark::State& state) {
    const std::filesystem::path path = save_path();
    {
        auto city = peopled_city();
        quarrow::CitySim sim(*city);
        if (const engine::FileStatus e = CitySave::save(path, *city, &sim, CAMERA); !e.ok()) {
            state.SkipWithError(e.error.c_str());
            return;
        }
    }
    City city;
    quarrow::CitySim sim(city);
    for (auto _ : state) {
        const CitySave::LoadResult r = CitySave::load_file(path, city, &sim);
        if (!r.ok) state.SkipWithError(((r.missing ? "missing: " : "failed: ") + r.error).c_str());
    }
    state.counters["people"] = static_cast<double>(city.population());
    state.counters["buildings"] = static_cast<double>(city.buildings.count());
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
