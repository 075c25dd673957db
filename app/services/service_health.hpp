#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/city/kinds/building_id.hpp"

namespace quarrow {

class City;
class CityServices;

// The health problems of the households: "sickness" (a base by age, raised
// by the pollution of the home and lowered by health cover), "death" (the
// death rate, a base by age raised by sickness) and "dead" (the dead kept at
// the home). Shared rules without state; each rule has a per-row form and a
// rows form over the cohort pass's slice that give the same values.
class ServiceHealth {
public:
    static constexpr std::string_view SERVICE = "health";
    static constexpr std::string_view DEATHCARE = "deathcare";
    static constexpr std::string_view PROBLEM = "sickness";
    static constexpr std::string_view DEATH = "death";
    static constexpr std::string_view DEAD = "dead";
    // Sickness and death bases by age (CHILD, YOUNG, ADULT, SENIOR).
    static constexpr std::array<std::int64_t, 4> BASE{40, 20, 35, 90};
    static constexpr std::array<std::int64_t, 4> DEATH_BASE{5, 5, 10, 77};
    // Health pollution at full ground pollution, full air pollution, dirty water.
    static constexpr double GROUND = 50.0;
    static constexpr double AIR = 70.0;
    static constexpr double WATER = 60.0;
    static constexpr double CURE = 0.8;        // share of sickness removed at full cover
    static constexpr double DEATH_SICK = 2.0;  // death rate factor per full sickness
    static constexpr std::int64_t WEIGHT = 64;
    static constexpr std::int64_t DEATH_WEIGHT = 16;
    static constexpr std::int64_t DEAD_WEIGHT = 80;

    // Adds "sickness" and "death" under "health" and "dead" under "deathcare".
    static void register_with(CityServices& services);

    static std::int64_t pollution(City& city, BuildingId home);
    static std::int64_t pollution_of(double ground, double air, double dirty);
    static std::int64_t sickness(City& city, std::int32_t row, std::int32_t cover);
    static std::int64_t sickness_of(int age, std::int64_t pollution, std::int32_t cover);
    static std::int64_t death_rate(City& city, std::int32_t row, std::int32_t cover);
    static std::int64_t death_of(int age, std::int64_t sickness);
    static std::int64_t dead(City& city, std::int32_t row, std::int32_t cover);

    static void sickness_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
    static void death_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
    static void dead_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
};

}  // namespace quarrow
