#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarrow {

class City;
class CityServices;

// The households' problem "noise": the noise heard at the home, of which
// parks cover calms up to half. Shared rules without state, in a per-row
// form and a rows form over the cohort pass's slice.
class ServiceParks {
public:
    static constexpr std::string_view SERVICE = "parks";
    static constexpr std::string_view PROBLEM = "noise";
    static constexpr double CALM = 0.5;  // share of noise removed at full parks cover
    static constexpr std::int64_t WEIGHT = 40;

    static void register_with(CityServices& services);

    static std::int64_t noise(City& city, std::int32_t row, std::int32_t cover);
    static std::int64_t noise_of(double heard, std::int32_t cover);
    static void noise_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
};

}  // namespace quarrow
