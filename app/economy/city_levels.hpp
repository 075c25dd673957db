#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/city/kinds/building_id.hpp"
#include "app/city/city_buildings.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "app/economy/city_demand.hpp"

namespace quarrow {

class City;
class CityBudgetHook;
class CityParkingHook;

// Building levels: buildings rise from level 1 to 2 and from 2 to 3 when the
// land value and the city services at them are good enough and their zone
// wants more. Every EVERY ticks a pass looks at the next SLICE rows of the
// building table and levels at most PER_PASS of them; a level-up makes the
// building taller and gives it more homes or jobs.
//
// The service score of a building is the smallest answer of the service
// hooks (each clamped to 0..1), which the clock registers. Nothing is saved:
// the slice follows from the tick count.
class CityLevels {
public:
    // The top level; levels run from 1 to 3.
    static constexpr int LEVELS = 3;
    // Land value level and services score needed for levels 2 and 3.
    static constexpr std::array<double, 4> LAND_FOR{0.0, 0.0, 0.25, 0.55};
    static constexpr std::array<double, 4> SERVICES_FOR{0.0, 0.0, 0.3, 0.6};
    // Relative capacity of levels 1, 2 and 3 (index 0 unused).
    static constexpr std::array<std::int64_t, 4> CAPACITY{0, 4, 5, 6};
    // Height added per level to homes and shops, and to industry.
    static constexpr double STOREY = 3.2;
    static constexpr double SHED_RISE = 1.5;
    static constexpr int EVERY = 8;
    static constexpr int SLICE = 256;
    static constexpr int PER_PASS = 2;

    using Next = CityBuildings::Capacity;
    // (city, building row) -> a score, 1.0 meaning fully served.
    using ServiceHook = std::function<double(City&, std::int32_t)>;

    std::vector<ServiceHook> service_hooks;

    // The building after one level-up: capacities scaled by CAPACITY and
    // rounded up, the height raised by a storey (a shed rise for industry).
    // A level outside 1..LEVELS counts as the nearest of them; at the top
    // level nothing changes.
    static Next next(const CityBuildings::Capacity& now, Zone zone);
    // The level a land value level and a services score allow.
    static int target(double land, double services);
    double services(City& city, std::int32_t row) const;
    // The land value level at the building's centre; 0 without that field.
    static double land(const City& city, std::int32_t row);
    // The same with the land value field's number looked up once by the caller.
    static int land_field(const City& city);
    static double land(const City& city, std::int32_t row, int field);
    // This tick's pass, with the current wants; empty when none is due.
    std::vector<BuildingId> pass_due(City& city, const CityBudgetHook& budget, const CityParkingHook& parking) const;
    // One pass over the slice from `start`; the ids levelled.
    std::vector<BuildingId> level_pass(City& city, CityDemand::Wants want, std::int64_t start) const;
};

}  // namespace quarrow
