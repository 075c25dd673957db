#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/city/kinds/zone_kind.hpp"

namespace quarrow {

class City;
class CityServices;

// Fire risk: how likely a building is to catch fire, by its zone, density
// and level, lowered by fire cover; the households suffer it as the problem
// "fire" from the start, before any fire station can be built.
class ServiceFire {
public:
    static constexpr std::string_view SERVICE = "fire";
    static constexpr std::string_view PROBLEM = "fire";
    static constexpr std::array<std::int64_t, 4> BASE{0, 18, 26, 60};  // by zone: none, homes, shops, industry
    static constexpr std::array<std::int64_t, 3> DENSE{0, 14, 28};     // added by density
    static constexpr std::int64_t PER_LEVEL = 4;                       // added per level above 1
    static constexpr double PREVENT = 0.6;                             // share removed at full fire cover
    static constexpr std::int64_t WEIGHT = 40;

    // Adds the problem "fire" under the service "fire".
    static void register_with(CityServices& services);

    // The risk 0..255 of a building row at a fire cover.
    static std::int64_t risk(const City& city, std::int32_t building_row, std::int32_t cover);
    static std::int64_t risk_of(Zone zone, Density density, int level, std::int32_t cover);
    // The problem for a household row: the risk of its home, 0 when the home does not exist.
    static std::int64_t home_risk(City& city, std::int32_t row, std::int32_t cover);
    static std::vector<std::int32_t> risk_rows(City& city, std::int32_t start, std::int32_t end,
                                               const std::vector<std::uint8_t>& cover);
};

}  // namespace quarrow
