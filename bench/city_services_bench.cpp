// The city services on the living city of about 100,000 people, with service
// buildings of every kind placed beside its roads: the load pass (one slice
// of 256 buildings, and a whole cycle over every building), the cohort and
// parts slices, the reach and levels redone after a road change, a full
// field-source rebuild, and the whole clock tick (mean, 95th percentile and
// maximum), with and without the traffic scheduler the game attaches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/fields/city_field_sources.hpp"
#include "app/services/city_services.hpp"
#include "app/traffic/city_flows.hpp"
#include "bench/cities/living_city.hpp"

namespace {

using quarrow::City;
using quarrow::CityServices;

// Service buildings over the living city, beside its three roads north to
// south, midway between two streets (where the living city leaves the land
// free), the kinds taken in turn: 60 spots, each placed through the utility
// registry with its siting checks. Answers how many were refused.
int place_services(City& city) {
    std::vector<std::string> kinds;
    for (const quarrow::FacilityKind& k : city.utilities.kinds()) {
        if (!k.line && k.id.starts_with(CityServices::PREFIX)) kinds.push_back(k.id);
    }
    int refused = 0;
    std::size_t next = 0;
    for (int j = 0; j < 15; ++j) {
        const double y = -550.0 + 100.0 * j;
        // (the road's x, the side: west -1, east +1)
        for (const auto& [road, side] : {std::pair{-900.0, -1.0}, std::pair{0.0, -1.0}, std::pair{0.0, 1.0},
                                         std::pair{900.0, 1.0}}) {
            const std::string& id = kinds[next++ % kinds.size()];
            if (!city.utilities.place(city, id, {road + side * 25.0, y}).ok) ++refused;
        }
    }
    return refused;
}

struct ServicesCity {
    std::unique_ptr<City> city;
    int refused = 0;
};

ServicesCity services_city() {
    ServicesCity s{bench_cities::living_city(true), {}};
    s.refused = place_services(*s.city);
    s.city->services.step_load(*s.city);  // the reach and levels, once
    return s;
}

void counters(benchmark::State& state, const ServicesCity& s) {
    state.counters["people"] = static_cast<double>(s.city->population());
    state.counters["buildings"] = static_cast<double>(s.city->building_count());
    state.counters["facilities"] = static_cast<double>(s.city->services.ids.size());
    state.counters["refused"] = s.refused;
}

// Times one call a step; adds mean, 95th percentile and maximum. Before
// each step, `before` runs untimed.
template <class Step, class Before = void (*)()>
void timed(benchmark::State& state, Step step, Before before = [] {}) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (const double m : ms) sum += m;
    state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["max_ms"] = ms.back();
}

// One slice of the services' phases a tick (the load pass: 256 buildings;
// the cohort pass; the parts, none registered yet, as the plug-in models come
// later), the tick count moving on as the clock's does.
void BM_ServicesSlice(benchmark::State& state, void (CityServices::*phase)(City&)) {
    ServicesCity s = services_city();
    City& city = *s.city;
    timed(state, [&] {
        ++city.tick_count;
        (city.services.*phase)(city);
    });
    counters(state, s);
}
BENCHMARK_CAPTURE(BM_ServicesSlice, load, &CityServices::step_load)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServicesSlice, cohorts, &CityServices::step_cohorts)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServicesSlice, parts, &CityServices::step_parts)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Every slice of one cycle over all the buildings, and the strengths committed.
void BM_ServicesLoadCycle(benchmark::State& state) {
    ServicesCity s = services_city();
    City& city = *s.city;
    const auto n = static_cast<std::int64_t>(city.buildings.count());
    const std::int64_t cycle = (n + CityServices::SLICE - 1) / CityServices::SLICE;
    for (auto _ : state) {
        for (std::int64_t t = 0; t < cycle; ++t) {
            ++city.tick_count;
            city.services.step_load(city);
        }
    }
    counters(state, s);
    state.counters["slices"] = static_cast<double>(cycle);
}
BENCHMARK(BM_ServicesLoadCycle)->Unit(benchmark::kMicrosecond);

// A road change drops every facility's reach: the next slice walks the roads
// from each facility again and redraws the coverage fields.
void BM_ServicesAfterRoadChange(benchmark::State& state) {
    ServicesCity s = services_city();
    City& city = *s.city;
    for (auto _ : state) {
        city.services.mark_roads_changed();
        ++city.tick_count;
        city.services.step_load(city);
    }
    counters(state, s);
}
BENCHMARK(BM_ServicesAfterRoadChange)->Unit(benchmark::kMillisecond);

// Every field's sources painted again, the services' land value and noise
// among them, with the road painting redone.
void BM_ServicesFieldSourcesRepaint(benchmark::State& state) {
    ServicesCity s = services_city();
    City& city = *s.city;
    for (auto _ : state) {
        city.fields.source_cache.clear();
        quarrow::CityFieldSources::rebuild(city);
        benchmark::DoNotOptimize(city.fields.sources(0).data());
    }
    counters(state, s);
}
BENCHMARK(BM_ServicesFieldSourcesRepaint)->Unit(benchmark::kMillisecond);

// The whole clock tick: every phase, the services' among them.
void BM_CityTickWithServices(benchmark::State& state) {
    ServicesCity s = services_city();
    quarrow::CitySim sim(*s.city);
    timed(state, [&] { sim.tick(); });
    counters(state, s);
}
BENCHMARK(BM_CityTickWithServices)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The whole clock tick with everything the city runs so far: the services,
// coal plants enough for the demand and their line, the garbage sites, and
// power and waste required as from the village milestone (the living city
// is flat, so no water is needed there).
void BM_CityTickWithEveryUtility(benchmark::State& state) {
    ServicesCity s{bench_cities::powered_living_city(), {}};
    bench_cities::add_garbage_sites(*s.city);
    s.refused = place_services(*s.city);
    s.city->services.step_load(*s.city);
    quarrow::CitySim sim(*s.city);
    // A month first, so that the power solve, waste and decline are under way.
    for (int t = 0; t < 240; ++t) sim.tick();
    timed(state, [&] { sim.tick(); });
    counters(state, s);
    state.counters["unpowered"] = static_cast<double>(s.city->power.totals().unpowered);
    state.counters["sites"] = static_cast<double>(s.city->garbage.count());
}
BENCHMARK(BM_CityTickWithEveryUtility)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The same with the traffic scheduler the main scene attaches, its
// assignment on a worker thread: with the argument 0 the city is left alone
// (one job, at the start); with 1 the player edits all the time (the
// scheduler is marked every tick and starts a job every ASSIGN_EVERY ticks);
// -1 runs without the scheduler, for the paced tick's own cost.
// The ticks are paced as the fastest speed runs them, 12 a second, so that a
// job has the game time it has in play; the tick pays the hand-over and the
// adoption.
void BM_CityTickWithServicesAndFlows(benchmark::State& state) {
    ServicesCity s = services_city();
    quarrow::CityFlows flows(*s.city);
    flows.threaded = true;
    quarrow::CitySim sim(*s.city);
    if (state.range(0) >= 0) sim.flows = &flows;
    const auto pace = std::chrono::duration<double>(quarrow::CitySim::STEP / quarrow::CitySim::MAX_SPEED);
    std::int64_t adopted = 0;
    auto adoptions = flows.flows_changed.connect_scoped([&] { ++adopted; });
    timed(state, [&] { sim.tick(); }, [&] {
        std::this_thread::sleep_for(pace);
        if (state.range(0) > 0) flows.dirty = true;
    });
    counters(state, s);
    state.counters["adopted"] = static_cast<double>(adopted);
}
BENCHMARK(BM_CityTickWithServicesAndFlows)->Arg(-1)->Arg(0)->Arg(1)->Iterations(240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
