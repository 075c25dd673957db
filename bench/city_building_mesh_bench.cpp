// The building layers of the city view on a grown city of some 4,300
// buildings (about 66,000 homes):
// refilling every building's body, cap, lot and shadow proxies with the door
// paths, the kept records' refill after one change (none, a house grown
// taller, a site opened and finished again), the zoned-lot overlay, one frame
// of 40 moving vans with their crews, and a refill of 600 problem badges.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_building_records.hpp"
#include "app/city/view/city_problem_icons.hpp"
#include "app/city/view/city_van_mesh.hpp"
#include "bench/cities/bench_cities.hpp"
#include "engine/scene/instanced_mesh.hpp"

namespace {

using quarrow::City;
using quarrow::CityBuildingMesh;

// The living city's streets, every plot along them
// zoned (a third each of houses, shops and works, densities by street) and
// built on as growth builds.
std::unique_ptr<City> grown_city() {
    auto city = std::make_unique<City>();
    bench_cities::sixteen_streets(*city);
    std::array<std::vector<std::int32_t>, 9> zoned;
    for (std::size_t i = 0; i < city->plots->count(); ++i) {
        const int street = static_cast<int>((city->plots->centre[i].y + 650.0) / 100.0);
        zoned[static_cast<std::size_t>((i % 3) * 3 + static_cast<std::size_t>(street % 3))].push_back(
            static_cast<std::int32_t>(i));
    }
    for (int z = 0; z < 9; ++z)
        (void)city->paint_zone(zoned[static_cast<std::size_t>(z)], static_cast<City::Zone>(z / 3 + 1),
                         static_cast<City::Density>(z % 3));
    int style = 0;
    for (const std::int32_t plot : city->vacant_plots()) {
        const City::Zone zone = city->plot_zone(plot);
        const int density = index(city->plot_density(plot));
        City::BuildingOrder wanted;
        wanted.size = zone == City::INDUSTRIAL ? glm::dvec2(12.5, 15.5) : glm::dvec2(11.0, 11.0);
        wanted.height = 6.0 + 8.0 * density;
        wanted.style = style++ % 7;
        wanted.homes = zone == City::RESIDENTIAL ? 8 + 40 * density : 0;
        wanted.jobs = zone == City::RESIDENTIAL ? 0 : 20;
        wanted.yard = quarrow::LotModels::yard(index(zone), density);
        city->add_building(plot, wanted);
    }
    return city;
}

City& city() {
    static const std::unique_ptr<City> c = grown_city();
    return *c;
}

// One instanced mesh of each building layer per model key, as the view holds them.
struct Layers {
    std::vector<std::unique_ptr<engine::InstancedMesh>> owned;
    std::vector<engine::InstancedMesh*> bodies, caps, lots, shadows, cap_shadows;
    Layers() {
        using M = quarrow::BuildingModels;
        for (int k = 0; k < M::KEYS; ++k) {
            bodies.push_back(keep(CityBuildingMesh::multimesh(k)));
            caps.push_back(keep(CityBuildingMesh::multimesh(k, true)));
            lots.push_back(keep(CityBuildingMesh::lot_multimesh(k)));
            shadows.push_back(keep(CityBuildingMesh::multimesh(k, false, M::LOW)));
            cap_shadows.push_back(keep(CityBuildingMesh::multimesh(k, true, M::LOW)));
        }
    }
    engine::InstancedMesh* keep(std::unique_ptr<engine::InstancedMesh> m) {
        owned.push_back(std::move(m));
        return owned.back().get();
    }
};

void BM_BuildingLayers(benchmark::State& state) {
    City& c = city();
    Layers layers;
    auto paths = CityBuildingMesh::path_multimesh();
    auto flames = CityBuildingMesh::flame_multimesh();
    for (auto _ : state) {
        CityBuildingMesh::fill(layers.bodies, layers.caps, c, layers.lots, layers.shadows, layers.cap_shadows);
        CityBuildingMesh::fill_paths(*paths, c);
        CityBuildingMesh::fill_flames(*flames, c);
        benchmark::DoNotOptimize(paths->drawn_count());
    }
    int instances = 0, meshes = 0;
    for (const auto& m : layers.owned) {
        instances += m->drawn_count();
        meshes += m->drawn_count() > 0;
    }
    state.counters["buildings"] = static_cast<double>(c.building_count());
    state.counters["homes"] = static_cast<double>(c.total_homes());
    state.counters["instances"] = instances;
    state.counters["draws"] = meshes + 1;
    state.counters["paths"] = paths->drawn_count();
}
BENCHMARK(BM_BuildingLayers)->Unit(benchmark::kMillisecond);

// The view's kept records refilled after one change, with the city's own
// states, as the view refills them after a change signal.
void BM_BuildingRecordsRefill(benchmark::State& state) {
    City& c = city();
    Layers layers;
    auto paths = CityBuildingMesh::path_multimesh();
    quarrow::CityBuildingRecords records;
    const auto refill = [&] {
        records.fill(layers.bodies, layers.caps, c, layers.lots, layers.shadows, layers.cap_shadows, *paths,
                     c.building_status());
    };
    refill();
    const std::size_t middle = c.buildings.count() / 2;
    const quarrow::BuildingId id = c.buildings.ids[middle];
    const float height = c.buildings.height[middle];
    const auto set_height = [&](double h) {
        const auto r = static_cast<std::size_t>(c.buildings.row(id));
        c.buildings.set_capacity(static_cast<std::int32_t>(r),
                                 {.level = c.buildings.level[r], .homes = c.buildings.homes[r],
                                  .jobs = c.buildings.jobs[r], .height = h});
    };
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        if (state.range(0) == 1) {
            set_height(height + (odd ? 3.0 : 0.0));
        } else if (state.range(0) == 2) {
            if (odd) c.construction.open(id, 0, 0, 10);
            else c.construction.sites.clear();
        }
        refill();
        benchmark::DoNotOptimize(paths->drawn_count());
    }
    c.construction.sites.clear();
    set_height(height);
    refill();
    state.counters["buildings"] = static_cast<double>(c.building_count());
}
BENCHMARK(BM_BuildingRecordsRefill)->Arg(0)->Arg(1)->Arg(2)->ArgName("change")->Unit(benchmark::kMicrosecond);

void BM_ZonedLots(benchmark::State& state) {
    City& c = city();
    std::size_t triangles = 0;
    for (auto _ : state) {
        triangles = CityBuildingMesh::lots(c, true).triangle_count();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_ZonedLots)->Unit(benchmark::kMillisecond);

// A frame of the vans layer with the most vans on the road, half of them
// unloading.
void BM_VanFrame(benchmark::State& state) {
    City& c = city();
    c.move_ins.clear();
    const auto& homes = c.building_ids();
    for (int v = 0; v < quarrow::CityMoveIns::MAX_VANS; ++v) {
        c.move_ins.send(c, homes[static_cast<std::size_t>(v) * homes.size() / 40], 3);
        auto& van = c.move_ins.vans.back();
        van.elapsed = v % 2 ? van.total - quarrow::CityMoveIns::UNLOAD_TICKS + 30 : van.total / 3;
    }
    auto vans = quarrow::CityVanMesh::multimesh();
    auto empty = quarrow::CityVanMesh::multimesh(quarrow::CityVanMesh::mover_model(false));
    auto carrying = quarrow::CityVanMesh::multimesh(quarrow::CityVanMesh::mover_model(true));
    double alpha = 0.0;
    for (auto _ : state) {
        alpha = alpha > 0.9 ? 0.0 : alpha + 0.1;
        quarrow::CityVanMesh::fill(*vans, c, alpha);
        quarrow::CityVanMesh::fill_crew(*empty, *carrying, c, alpha);
        benchmark::DoNotOptimize(vans->drawn_count());
    }
    state.counters["vans"] = vans->drawn_count();
    state.counters["movers"] = empty->drawn_count() + carrying->drawn_count();
    c.move_ins.clear();
}
BENCHMARK(BM_VanFrame)->Unit(benchmark::kMicrosecond);

// Every building has lacked power for long.
void BM_ProblemBadges(benchmark::State& state) {
    City& c = city();
    for (const quarrow::BuildingId id : c.building_ids()) {
        c.decline.missing_bits[id] = {quarrow::Utility::POWER};
        c.decline.missing_ticks[id] = 500;
    }
    auto badges = quarrow::CityProblemIcons::multimesh();
    for (auto _ : state) {
        quarrow::CityProblemIcons::fill(*badges, c);
        benchmark::DoNotOptimize(badges->drawn_count());
    }
    state.counters["badges"] = badges->drawn_count();
    c.decline.clear();
}
BENCHMARK(BM_ProblemBadges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
