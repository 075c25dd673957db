#pragma once
// Helpers shared by the plot, zone, building and undo tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/save/city_save.hpp"

namespace quarrow::plots_fixtures {

using Line = std::vector<glm::dvec2>;

// Adds a road and answers its first segment id (0 when refused).
inline std::int64_t lay_road(City& city, const Line& line, std::string_view type = "") {
    const City::EditResult r = city.add_road(line, type);
    EXPECT_TRUE(r.ok) << r.error;
    return r.segments.empty() ? 0 : r.segments.front().value();
}

// Every plot written out, so that two layouts can be compared exactly.
inline std::string plot_dump(const CityPlots& p) {
    std::string out;
    char buf[160];
    for (std::size_t i = 0; i < p.count(); ++i) {
        std::snprintf(buf, sizeof buf, "%zu %lld %.17g %.17g %.17g %.17g\n", i, static_cast<long long>(p.segment[i]),
                      p.centre[i].x, p.centre[i].y, p.front[i].x, p.front[i].y);
        out += buf;
    }
    return out;
}

// A house of 10 x 12 m, the size the tests grow.
inline City::BuildingOrder house(std::int32_t homes = 4) {
    City::BuildingOrder s;
    s.size = {10.0, 12.0};
    s.height = 6.0;
    s.homes = homes;
    return s;
}

// Zones plot i and builds a house on it; answers the building id.
inline BuildingId house_on(City& city, std::int32_t plot, City::Zone zone = City::RESIDENTIAL) {
    const std::int32_t one[] = {plot};
    (void)city.paint_zone(one, zone);
    return city.add_building(plot, house());
}

// The first plot whose centre lies within 1 m of p, or -1.
inline std::int32_t plot_at(const City& city, glm::dvec2 p) {
    for (std::int32_t i : city.plots->within(p, 1.0)) return i;
    return -1;
}

// Everything of the city a save keeps, and what its indexes derive: the plots,
// what stands on each, the vacant ones and every building's road node.
inline std::string whole_state(City& city) {
    std::string out = CitySave::to_text(city, nullptr, {}, 0);
    for (std::size_t i = 0; i < city.plots->count(); ++i) {
        const auto plot = static_cast<std::int32_t>(i);
        out += ' ' + std::to_string(city.plots->centre[i].x) + ',' + std::to_string(city.plots->centre[i].y) + ':' +
               std::to_string(city.plot_building(plot).value());
    }
    out += " vacant";
    for (const std::int32_t plot : city.vacant_plots()) out += ' ' + std::to_string(plot);
    out += " nodes";
    for (const BuildingId id : city.building_ids()) out += ' ' + std::to_string(city.building_node(id).value());
    return out;
}

}  // namespace quarrow::plots_fixtures
