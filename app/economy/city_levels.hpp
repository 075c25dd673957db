#pragma once
#include <array>
#include <cstdint>

namespace quarrow {

// Building levels: what a building becomes when it rises a level.
struct CityLevels {
    // The top level; levels run from 1 to 3.
    static constexpr int LEVELS = 3;
    // Relative capacity of levels 1, 2 and 3 (index 0 unused).
    static constexpr std::array<std::int64_t, 4> CAPACITY{0, 4, 5, 6};
    // Height added per level to homes and shops, and to industry.
    static constexpr double STOREY = 3.2;
    static constexpr double SHED_RISE = 1.5;

    struct Next {
        int level = 1;
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
        double height = 0.0;
    };

    // The building after one level-up: capacities scaled by CAPACITY and
    // rounded up, the height raised by a storey (a shed rise for industry).
    // At the top level nothing changes.
    static Next next(int level, std::int32_t homes, std::int32_t jobs, double height, int zone);
};

}  // namespace quarrow
