#pragma once
// Street grids for the benchmarks of plots, building checks and undo.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/roads/road_types.hpp"

namespace bench_cities {

using quarrow::City;

constexpr int NODES = 100;        // nodes per side of the street grid
constexpr double SPACING = 90.0;  // block side, metres
constexpr double GROUND = 10.0;   // height of the level ground

inline double grid_at(int i, int nodes = NODES, double spacing = SPACING) { return (i - (nodes - 1) / 2.0) * spacing; }

// A street grid of (nodes - 1)^2 blocks on level owned land of the full
// terrain map, every plot zoned and every other one built on; every fifth
// street has four lanes.
inline std::unique_ptr<City> grid_city(int nodes, double spacing) {
    auto city = std::make_unique<City>();
    quarrow::CityTerrain ground;
    for (int j = 0; j < quarrow::CityTerrain::SIDE; ++j) {
        for (int i = 0; i < quarrow::CityTerrain::SIDE; ++i) ground.set_sample(i, j, GROUND);
    }
    ground.refresh();
    for (int ty = 0; ty < quarrow::CityTerrain::TILES; ++ty) {
        for (int tx = 0; tx < quarrow::CityTerrain::TILES; ++tx) ground.set_active(tx, ty);
    }
    const auto& road2 = *quarrow::RoadTypes::get_type("road2");
    const auto& road4 = *quarrow::RoadTypes::get_type("road4");
    const double lo = grid_at(0, nodes, spacing);
    const double hi = grid_at(nodes - 1, nodes, spacing);
    for (int k = 0; k < nodes; ++k) {
        const auto& type = k % 5 == 0 ? road4 : road2;
        const double c = grid_at(k, nodes, spacing);
        const std::array<glm::dvec3, 2> across{glm::dvec3{lo, c, GROUND}, glm::dvec3{hi, c, GROUND}};
        const std::array<glm::dvec3, 2> up{glm::dvec3{c, lo, GROUND}, glm::dvec3{c, hi, GROUND}};
        const std::int64_t flags = quarrow::RoadTypes::flags_with(0, type);
        (void)city->network.add_road(across, type.forward, type.backward, flags);
        (void)city->network.add_road(up, type.forward, type.backward, flags);
    }
    city->set_terrain(std::move(ground));  // one full re-index over the whole grid

    for (int zone = index(City::RESIDENTIAL); zone <= index(City::INDUSTRIAL); ++zone) {
        std::vector<std::int32_t> ids;
        for (std::size_t i = static_cast<std::size_t>(zone - 1); i < city->plots->count(); i += 3) {
            ids.push_back(static_cast<std::int32_t>(i));
        }
        (void)city->paint_zone(ids, static_cast<City::Zone>(zone));
    }
    City::BuildingOrder wanted;
    wanted.size = {10.0, 12.0};
    wanted.homes = 4;
    const std::vector<std::int32_t> vacant = city->vacant_plots();
    for (std::size_t k = 0; k < vacant.size(); k += 2) city->add_building(vacant[k], wanted);
    return city;
}

// The street layout of the living benchmark city: the outside connection,
// sixteen streets of 1.8 km east to west 100 m apart from y = -600, and three
// roads north to south (the middle one from the outside connection).
inline void sixteen_streets(City& city) {
    (void)city.add_outside_connection();
    for (int i = 0; i < 16; ++i) {
        const double y = -600.0 + 100.0 * i;
        (void)city.add_road(std::array<glm::dvec2, 2>{glm::dvec2{-900.0, y}, glm::dvec2{900.0, y}});
    }
    (void)city.add_road(std::array<glm::dvec2, 2>{glm::dvec2{0.0, -699.5}, glm::dvec2{0.0, 900.0}});
    for (double x : {-900.0, 900.0}) (void)city.add_road(std::array<glm::dvec2, 2>{glm::dvec2{x, -600.0}, glm::dvec2{x, 900.0}});
}

}  // namespace bench_cities
