// The city services on the living city of about 100,000 people, with service
// buildings of every kind placed beside its roads: the load pass (one slice
// of 256 buildings, and a whole cycle over every building), the cohort and
// parts slices, the reach and levels redone after a road change, a full
// field-source rebuild, the health step, the police's whole pass after a
// load, the fire step, and the whole clock tick (mean, 95th percentile and
// maximum), with and without the traffic scheduler the game attaches, and
// the first tick after a load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/fields/city_field_sources.hpp"
#include "app/services/city_health.hpp"
#include "app/services/city_services.hpp"
#include "app/services/service_fire.hpp"
#include "app/services/service_police.hpp"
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

// Crime and the dead wait for the police stations' and the cemeteries' unlocks.
void unlock_services(City& city) {
    for (const std::string_view key : {quarrow::ServicePolice::KEY, quarrow::CityHealth::DEATHCARE_KEY}) {
        if (const auto* m = city.progression.unlocked_by(key)) (void)city.progression.mark_reached(m->id);
    }
}

// One whole cohort pass, so that every household row has its problems.
void whole_cohort_pass(City& city) {
    const auto n = static_cast<std::int64_t>(city.households.row_count());
    for (std::int64_t r = 0; r < n + CityServices::COHORT_SLICE; r += CityServices::COHORT_SLICE) {
        city.services.step_cohorts(city);
    }
}

ServicesCity services_city() {
    ServicesCity s{bench_cities::living_city(true), {}};
    unlock_services(*s.city);
    s.refused = place_services(*s.city);
    s.city->services.step_load(*s.city);  // the reach and levels, once
    whole_cohort_pass(*s.city);
    s.city->services.step_parts(*s.city);  // the police's first whole pass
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
// the cohort pass; the parts: the police's 1024 rows and its spread field
// redraws), the tick count moving on as the clock's does.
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

// The health step a tick: the deaths of 256 household rows and the
// collection of 256 buildings by the cemeteries and crematoria.
void BM_HealthTick(benchmark::State& state) {
    ServicesCity s = services_city();
    City& city = *s.city;
    std::int64_t deaths = 0;
    timed(state, [&] {
        ++city.tick_count;
        city.health.step(city);
        deaths += city.health.last_deaths;
    });
    counters(state, s);
    state.counters["deaths"] = static_cast<double>(deaths);
    state.counters["uncollected"] = static_cast<double>(city.health.uncollected());
}
BENCHMARK(BM_HealthTick)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The police's first step after a load: the whole household table summed at
// once, committed and its crime field drawn at once.
void BM_PoliceWholePassAfterLoad(benchmark::State& state) {
    ServicesCity s = services_city();
    City& city = *s.city;
    quarrow::ServicePolice* police = quarrow::ServicePolice::of(city);
    timed(state, [&] { police->step(city); }, [&] { police->clear(); });
    counters(state, s);
    state.counters["crime_buildings"] = static_cast<double>(police->crime_count());
}
BENCHMARK(BM_PoliceWholePassAfterLoad)->Iterations(50)->Unit(benchmark::kMillisecond);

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

// The fire step alone, fire stations unlocked: each tick tries one slice of
// 256 buildings for ignition (cover looked up only for a roll that the
// building's uncovered risk would let through), walks the burning fires and
// the ruins, and repairs, rebuilds or clears the ruins that come due.
void BM_FireStep(benchmark::State& state) {
    ServicesCity s = services_city();
    City& city = *s.city;
    (void)city.progression.mark_reached(city.progression.unlocked_by(quarrow::ServiceFire::UNLOCK)->id);
    const std::int64_t tried = city.fire.tried();
    timed(state, [&] {
        ++city.tick_count;
        city.fire.step(city);
    });
    counters(state, s);
    state.counters["tried_per_tick"] =
        static_cast<double>(city.fire.tried() - tried) / static_cast<double>(state.iterations());
    state.counters["started"] = static_cast<double>(city.fire.totals[quarrow::ServiceFire::STARTED]);
}
BENCHMARK(BM_FireStep)->Iterations(20000)->Unit(benchmark::kMicrosecond);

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
// is flat, so no water is needed there), crime and the dead kept unlocked.
ServicesCity every_utility_city() {
    ServicesCity s{bench_cities::powered_living_city(), {}};
    bench_cities::add_garbage_sites(*s.city);
    unlock_services(*s.city);
    s.refused = place_services(*s.city);
    s.city->services.step_load(*s.city);
    return s;
}

void BM_CityTickWithEveryUtility(benchmark::State& state) {
    ServicesCity s = every_utility_city();
    quarrow::CitySim sim(*s.city);
    // A month first, so that the power solve, waste and decline are under way.
    for (int t = 0; t < 240; ++t) sim.tick();
    timed(state, [&] { sim.tick(); });
    counters(state, s);
    state.counters["unpowered"] = static_cast<double>(s.city->power.totals().unpowered);
    state.counters["sites"] = static_cast<double>(s.city->garbage.count());
}
BENCHMARK(BM_CityTickWithEveryUtility)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The first clock tick after a load of that city: the police part is fresh
// and sums the whole household table in its phase.
void BM_CityTickAfterLoad(benchmark::State& state) {
    ServicesCity s = every_utility_city();
    quarrow::CitySim sim(*s.city);
    for (int t = 0; t < 240; ++t) sim.tick();
    quarrow::ServicePolice* police = quarrow::ServicePolice::of(*s.city);
    timed(state, [&] { sim.tick(); }, [&] { police->clear(); });
    counters(state, s);
}
BENCHMARK(BM_CityTickAfterLoad)->Iterations(50)->Unit(benchmark::kMicrosecond);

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
