#pragma once
// Helpers shared by the demand, levels, construction and growth tests.
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/hooks/city_budget_hook.hpp"

namespace quarrow::economy_fixtures {

// A building put straight into the table at x on the line y = 12.
inline BuildingId place(City& city, double x, City::Zone zone, std::int32_t homes, std::int32_t jobs) {
    const BuildingId id = city.buildings.add({.centre = {x, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = zone, .style = 0, .homes = homes, .jobs = jobs});
    city.buildings_changed.emit();
    return id;
}

// A straight street along y = 0 with every plot along it zoned.
inline void zoned_street(City& city, City::Zone zone, City::Density density = City::LOW, double half = 300.0) {
    (void)city.add_road(std::vector<glm::dvec2>{{-half, 0.0}, {half, 0.0}});
    std::vector<std::int32_t> all(city.plots->count());
    std::iota(all.begin(), all.end(), 0);
    (void)city.paint_zone(all, zone, density);
}

// Tax rates by zone, for the demand's tax pull.
struct Taxes : CityBudgetHook {
    std::array<int, 4> rate{10, 10, 10, 10};
    int tax_rate(int zone) const override { return zone >= 1 && zone <= 3 ? rate[static_cast<std::size_t>(zone)] : 10; }
};

}  // namespace quarrow::economy_fixtures
