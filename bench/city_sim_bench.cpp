// The living city at about 100,000 people: one simulation tick (mean, 95th
// percentile and maximum), one job-matching step at its caps, and the memory
// the household rows take per person.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "bench/cities/bench_cities.hpp"

namespace {

using quarrow::City;
using quarrow::CityHouseholds;

// A street grid joined to the outside: sixteen streets east to west, three
// roads north to south, and along both sides of every street a building every
// 25 m put straight into the building table, two homes of 30 households to
// one job site of 90 jobs. Homes are filled (about 100,000 people); matched
// when asked.
std::unique_ptr<City> living_city(bool matched) {
    auto city = std::make_unique<City>();
    bench_cities::sixteen_streets(*city);
    int k = 0;
    for (int i = 0; i < 16; ++i) {
        const double y = -600.0 + 100.0 * i;
        for (double x = -887.5; x < 890.0; x += 25.0) {
            for (const double side : {1.0, -1.0}) {
                const bool home = k++ % 3 != 2;
                city->buildings.add({.centre = {x, y + 12.0 * side}, .front = {0.0, -side}, .size = {10.0, 10.0}, .height = 6.0, .zone = home ? City::RESIDENTIAL : (k % 2 == 0 ? City::COMMERCIAL : City::INDUSTRIAL), .style = 0, .homes = home ? 30 : 0, .jobs = home ? 0 : 90});
            }
        }
    }
    city->buildings_changed.emit();
    CityHouseholds& h = city->households;
    h.ensure();
    for (std::int64_t id : h.home_ids()) h.arrive(id, city->homes(id));
    if (matched) h.match_all();
    return city;
}

void BM_CitySimTick(benchmark::State& state) {
    auto city = living_city(true);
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

// The row columns' bytes (reserved capacity) per person.
void BM_HouseholdRowMemory(benchmark::State& state) {
    auto city = living_city(true);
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
