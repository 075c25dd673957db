#pragma once
// The living city of about 100,000 people, for the benchmarks that need what
// the benchmark city (generated_city.hpp) has not: land left free between its
// streets for service buildings, garbage sites and water works, room beside
// it for one more road, and households that no match has given jobs yet.
#include <array>
#include <cstdint>
#include <memory>

#include "app/city/city.hpp"
#include "app/utilities/city_garbage.hpp"
#include "bench/cities/bench_cities.hpp"

namespace bench_cities {

using quarrow::City;
using quarrow::CityHouseholds;

// A street grid joined to the outside: sixteen streets east to west, three
// roads north to south, and along both sides of every street a building every
// 25 m put straight into the building table, two homes of 30 households to
// one job site of 90 jobs. Homes are filled (about 100,000 people); matched
// when asked. Fills a new city in place.
inline void fill_living_city(City& c, bool matched) {
    City* city = &c;
    sixteen_streets(*city);
    int k = 0;
    for (int i = 0; i < 16; ++i) {
        const double y = -600.0 + 100.0 * i;
        for (double x = -887.5; x < 890.0; x += 25.0) {
            for (const double side : {1.0, -1.0}) {
                const bool home = k++ % 3 != 2;
                city->buildings.add({.centre = {x, y + 12.0 * side},
                                     .front = {0.0, -side},
                                     .size = {10.0, 10.0},
                                     .height = 6.0,
                                     .zone = home ? City::RESIDENTIAL : (k % 2 == 0 ? City::COMMERCIAL : City::INDUSTRIAL),
                                     .homes = home ? 30 : 0,
                                     .jobs = home ? 0 : 90});
            }
        }
    }
    city->buildings_changed.emit();
    CityHouseholds& h = city->households;
    h.ensure();
    for (const quarrow::BuildingId id : h.home_ids()) h.arrive(id, city->homes(id));
    if (matched) h.match_all();
}

// Power for the living city: coal plants sized by the coal type's output and
// frontage, enough for every building's demand, in the gaps between the
// streets (west to east, south to north), and a line along the east edge
// from gap to gap. Answers the number of plants.
inline std::int64_t add_coal_plants(City& city) {
    quarrow::CityPower& power = city.power;
    const std::int32_t coal = power.type_index("power.coal");
    if (coal < 0) return 0;
    const quarrow::CityPower::Type& type = power.types[static_cast<std::size_t>(coal)];
    std::int64_t demand = 0;
    for (std::size_t r = 0; r < city.buildings.count(); ++r) {
        demand += power.building_demand(city.buildings, static_cast<std::int32_t>(r));
    }
    const std::int64_t n = type.output > 0 ? (demand + type.output - 1) / type.output : 0;
    const double step = type.size.x + 10.0;
    const auto per_gap = static_cast<std::int64_t>(1700.0 / step);
    for (std::int64_t k = 0; k < n; ++k) {
        const double x = -850.0 + step * static_cast<double>(k % per_gap);
        const double y = -555.0 + 100.0 * static_cast<double>(k / per_gap);
        (void)power.add_plant(coal, {x, y}, {0.0, -1.0});
    }
    for (int i = 0; i < 14; ++i) (void)power.add_line({930.0, -550.0 + 100.0 * i}, {930.0, -450.0 + 100.0 * i});
    return n;
}

inline std::unique_ptr<City> living_city(bool matched) {
    auto city = std::make_unique<City>();
    fill_living_city(*city, matched);
    return city;
}

// Garbage sites between the streets: an incinerator every 500 m on every
// third gap, a landfill between them on the gaps in between (40 sites).
inline void add_garbage_sites(City& city) {
    quarrow::CityGarbage& g = city.garbage;
    const std::int32_t incinerator = g.kind_index("incinerator");
    const std::int32_t landfill = g.kind_index("landfill");
    for (int i = 0; i < 15; ++i) {
        const double y = -600.0 + 100.0 * i + 50.0;
        for (const double x : {-750.0, -250.0, 250.0, 750.0}) {
            if (i % 3 == 0) (void)g.add(incinerator, {x, y}, {0.0, -1.0});
            if (i % 3 == 1) (void)g.add(landfill, {x + 250.0, y}, {0.0, -1.0});
        }
    }
}

// The living city (unmatched) with its coal plants and power required, as
// the village milestone makes it.
inline std::unique_ptr<City> powered_living_city() {
    City::load_data_files();
    auto city = living_city(false);
    (void)add_coal_plants(*city);
    (void)city->progression.mark_reached("village");
    return city;
}

}  // namespace bench_cities
