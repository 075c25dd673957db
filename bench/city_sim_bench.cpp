// The benchmark city of 100,000 people: one simulation tick (mean, 95th
// percentile and maximum) and the memory the household rows take per person;
// and one job-matching step at its caps, on the living city before any match
// (the benchmark city is generated matched).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "bench/cities/generated_city.hpp"
#include "bench/cities/living_city.hpp"

namespace {

using quarrow::City;
using quarrow::CityHouseholds;
using bench_cities::generated_city;
using bench_cities::living_city;

void BM_CitySimTick(benchmark::State& state) {
    auto city = generated_city();
    quarrow::CitySim sim(*city);
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sim.tick();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double m : ms) sum += m;
    state.counters["people"] = static_cast<double>(city->population());
    state.counters["employed"] = static_cast<double>(city->households.employed());
    state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_CitySimTick)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// From the unmatched city: every step makes its 128 searches.
void BM_JobMatchingStep(benchmark::State& state) {
    auto city = living_city(false);
    CityHouseholds& h = city->households;
    std::int64_t hired = 0;
    for (auto _ : state) hired += h.step(CityHouseholds::STEP_ROWS, CityHouseholds::STEP_SEARCHES);
    state.counters["rows"] = static_cast<double>(h.row_count());
    state.counters["hired_per_step"] = static_cast<double>(hired) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JobMatchingStep)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The households' re-sync after one building is put up again in its place
// (as a fire's rebuild or decline's abandonment does: the old id goes, its
// people and workers with it, and a new one comes), a home or a workplace
// by turns through the table; only the re-sync is timed. It looks at the
// buildings edited, so it costs a pass over the rows, not over the buildings
// and homes with a recount.
void BM_HouseholdsResyncAfterARebuild(benchmark::State& state) {
    auto city = generated_city();
    CityHouseholds& h = city->households;
    (void)h.population();
    std::size_t next = 0;
    for (auto _ : state) {
        const quarrow::CityBuildings& b = city->buildings;
        next = (next + 7919) % b.count();
        (void)city->replace_building(b.ids[next], b.homes[next], b.jobs[next]);
        const auto t0 = std::chrono::steady_clock::now();
        h.ensure();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["people"] = static_cast<double>(h.population());
    state.counters["rows"] = static_cast<double>(h.row_count());
    state.counters["buildings"] = static_cast<double>(city->building_count());
}
BENCHMARK(BM_HouseholdsResyncAfterARebuild)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The row columns' bytes (reserved capacity) per person.
void BM_HouseholdRowMemory(benchmark::State& state) {
    auto city = generated_city();
    const CityHouseholds& h = city->households;
    double bytes = 0.0;
    for (auto _ : state) {
        bytes = static_cast<double>(h.home.capacity() * 8 + h.job.capacity() * 8 + h.count.capacity() * 4 +
                                    h.age.capacity() + h.edu.capacity() + h.wealth.capacity() + h.emp.capacity() +
                                    h.job_edu.capacity());
        for (const CityHouseholds::Field& f : h.fields) bytes += static_cast<double>(f.values.capacity());
        benchmark::DoNotOptimize(bytes);
    }
    const double people = static_cast<double>(city->population());
    state.counters["people"] = people;
    state.counters["rows"] = static_cast<double>(h.row_count());
    state.counters["bytes_per_person"] = bytes / people;
}
BENCHMARK(BM_HouseholdRowMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
