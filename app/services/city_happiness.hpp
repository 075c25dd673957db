#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarrow {

class City;
class CityServices;

// The happiness terms of the households ("pollution" at the home, the
// residential "taxes", city and own "unemployment") and the city's
// happiness score. Shared rules without state; each term has a per-row form
// and a rows form over the cohort pass's slice.
class CityHappiness {
public:
    static constexpr std::string_view POLLUTION = "pollution";
    static constexpr std::string_view TAXES = "taxes";
    static constexpr std::string_view UNEMPLOYMENT = "unemployment";
    // Happiness lost at full ground pollution, air pollution and noise.
    static constexpr double GROUND = 14.0;
    static constexpr double AIR = 16.0;
    static constexpr double NOISE = 10.0;
    static constexpr std::int64_t TAX_STEP = 2;       // per percent of residential tax off the default
    static constexpr std::int64_t JOBLESS = 24;       // lost by an unemployed row
    static constexpr double CITY_JOBLESS = 60.0;      // lost by every row at full city unemployment
    static constexpr double JOBLESS_FREE = 0.05;      // city unemployment that costs nothing

    static void register_with(CityServices& services);
    // The average happiness of the last whole cohort pass in percent, -1 before there is one.
    static std::int64_t score(const City& city);

    static std::int64_t pollution(City& city, std::int32_t row);
    static std::int64_t pollution_of(double ground, double air, double noise);
    static std::int64_t taxes(City& city, std::int32_t row);
    static std::int64_t taxes_of(std::int64_t rate);
    static std::int64_t unemployment(City& city, std::int32_t row);
    static std::int64_t unemployment_of(double city_unemployment, bool unemployed);

    static void pollution_rows(City& city, std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out);
    static void taxes_rows(City& city, std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out);
    static void unemployment_rows(City& city, std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out);
};

}  // namespace quarrow
