#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarrow {

class City;
class CityHouseholds;
class CityServices;

// Schooling: which school level a household row is at (primary, secondary,
// university), the problem "schooling" (the need of a row that its school
// does not cover), the schools' pupils, and the cohort step "study" that
// moves a row's study byte on by its school cover and graduates it when a
// term's worth is done: all of a primary row, 85 % of a secondary and 45 %
// of a university row rise a level (rounded by a hash of the row), the rest
// are split off and never study again. Shared rules without state.
class ServiceEducation {
public:
    static constexpr std::array<std::string_view, 3> SERVICES{"primary", "secondary", "university"};
    static constexpr std::string_view PROBLEM = "schooling";
    static constexpr std::string_view STUDY = "study";
    static constexpr std::array<std::int64_t, 3> TERM{1440, 1920, 2880};  // ticks a term
    static constexpr std::array<std::int64_t, 3> GRADUATE{100, 85, 45};   // percent graduating
    static constexpr std::array<std::int64_t, 3> NEED{160, 120, 60};      // schooling need
    static constexpr std::int64_t WEIGHT = 40;
    static constexpr std::uint8_t DONE = 255;  // study of a row that stopped schooling for good

    // The pupil tests of the three school services the data holds, the
    // cohort step "study" and the problem "schooling" (no service).
    static void register_with(CityServices& services);

    // 0, 1 or 2, or -1 for a row not in school.
    static int level(int age, int education, int study);
    static int level_of(const CityHouseholds& households, std::int32_t row);
    static std::int32_t school_cover(City& city, std::int32_t row, int level);
    static std::int64_t schooling(City& city, std::int32_t row, std::int32_t cover);
    static void schooling_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                     std::vector<std::int32_t>& out);
    // The study gained by a row visited once every `ticks` ticks, at tick `now`.
    static std::int64_t progress(int level, std::int64_t cover, std::int64_t now, std::int64_t ticks);
    static void study(City& city, std::int32_t start, std::int32_t end, std::int64_t ticks);
};

}  // namespace quarrow
