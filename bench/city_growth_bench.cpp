// The growing city at about 100,000 people: a zoned street grid joined to
// the outside, half its plots built and lived in, the rest vacant and in
// demand, with building sites open. One simulation tick with every phase
// that exists (mean, 95th percentile and maximum), and one diffusion step of
// a field with live values everywhere, which must allocate nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "bench/cities/bench_cities.hpp"
#include "engine/core/rng.hpp"

namespace {

// Every allocation of the program is counted, so that a step can show it made none.
std::atomic<std::int64_t> allocations{0};

}  // namespace

// The replacements hand malloc's memory to free, which is their pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using quarrow::City;
using quarrow::CitySim;

constexpr int NODES = 23;          // 22 x 22 blocks of 90 m
constexpr std::int32_t HOMES = 44;  // homes of each built residential plot
constexpr std::int32_t JOBS = 40;   // jobs of each built shop or works
constexpr int SITES = 40;

struct Summary {
    double mean = 0.0, p95 = 0.0, max = 0.0;
};

Summary summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double m : ms) sum += m;
    return {sum / static_cast<double>(ms.size()), ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

std::unique_ptr<City> growing_city() {
    std::unique_ptr<City> city = bench_cities::grid_city(NODES, bench_cities::SPACING);
    (void)city->add_outside_connection();
    quarrow::CityBuildings& b = city->buildings;
    for (std::size_t r = 0; r < b.count(); ++r) {
        const bool home = b.zone[r] == City::RESIDENTIAL;
        b.set_capacity(static_cast<std::int32_t>(r),
                       {.level = 1, .homes = home ? HOMES : 0, .jobs = home ? 0 : JOBS, .height = b.height[r]});
    }
    city->buildings_changed.emit();
    quarrow::CityHouseholds& h = city->households;
    h.ensure();
    for (const quarrow::BuildingId id : h.home_ids()) h.arrive(id, city->homes(id));
    h.match_all();
    // Sites on vacant plots of every zone.
    engine::Rng rng(42);
    const std::vector<std::int32_t> vacant = city->vacant_plots();
    for (int k = 0; k < SITES && static_cast<std::size_t>(k) < vacant.size(); ++k) {
        const std::int32_t plot = vacant[vacant.size() * static_cast<std::size_t>(k) / SITES];
        const City::Zone zone = city->plot_zone(plot);
        city->add_site(plot, CitySim::draw_building(zone, rng), quarrow::CityConstruction::build_ticks(index(City::LOW), rng));
    }
    // Live values in the land value field's every cell.
    const int land = city->fields.index("land_value");
    for (int cy = 0; cy < quarrow::CityFields::SIZE; ++cy) {
        for (int cx = 0; cx < quarrow::CityFields::SIZE; ++cx) {
            city->fields.add_source(land, quarrow::CityFields::cell_centre({cx, cy}), 500 + 7 * ((cx * 31 + cy * 17) % 300));
        }
    }
    return city;
}

void BM_GrowingCityTick(benchmark::State& state) {
    auto city = growing_city();
    CitySim sim(*city);
    sim.reset();
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    const std::int64_t built_before = city->construction.total_built;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sim.tick();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const Summary s = summarise(ms);
    state.counters["people"] = static_cast<double>(city->population());
    state.counters["buildings"] = static_cast<double>(city->building_count());
    state.counters["vacant"] = static_cast<double>(city->vacant_plots().size());
    state.counters["sites"] = static_cast<double>(city->construction.count());
    state.counters["finished"] = static_cast<double>(city->construction.total_built - built_before);
    state.counters["mean_ms"] = s.mean;
    state.counters["p95_ms"] = s.p95;
    state.counters["max_ms"] = s.max;
    // The clock's learned time of the growth, levels and field phases.
    state.counters["grow_ms"] = sim.phase_estimates()[0];
    state.counters["levels_ms"] = sim.phase_estimates()[1];
    state.counters["fields_ms"] = sim.phase_estimates()[14];
}
BENCHMARK(BM_GrowingCityTick)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A moving van's dispatch on a tick when one may leave, with every home of
// the growing city half lived in, so that thousands of homes wait for
// households; only the dispatch is timed, the ticks between are not.
void BM_VanDispatchToManyVacantHomes(benchmark::State& state) {
    auto city = growing_city();
    quarrow::CityHouseholds& h = city->households;
    for (const quarrow::BuildingId id : h.home_ids()) (void)h.vacate(id, HOMES / 2);
    const std::int64_t first_van = city->move_ins.next_id;
    for (auto _ : state) {
        while (city->move_ins.room() <= 0) {
            ++city->tick_count;
            (void)city->move_ins.step(*city);
        }
        const auto t0 = std::chrono::steady_clock::now();
        (void)h.migrate();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["free_homes"] = static_cast<double>(h.free_homes());
    state.counters["vans"] = static_cast<double>(city->move_ins.next_id - first_van);
}
BENCHMARK(BM_VanDispatchToManyVacantHomes)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FieldStep(benchmark::State& state) {
    auto city = growing_city();
    quarrow::CityFields& fields = city->fields;
    const int land = fields.index("land_value");
    for (int k = 0; k < 20; ++k) fields.step(land);  // values everywhere
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    std::int64_t allocated = 0;
    for (auto _ : state) {
        const std::int64_t before = allocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        fields.step(land);
        const auto t1 = std::chrono::steady_clock::now();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const Summary s = summarise(ms);
    state.counters["mean_ms"] = s.mean;
    state.counters["p95_ms"] = s.p95;
    state.counters["max_ms"] = s.max;
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["total"] = static_cast<double>(fields.total(land));
}
BENCHMARK(BM_FieldStep)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
