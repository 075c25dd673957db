#include "app/services/city_happiness.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {

void CityHappiness::register_with(CityServices& services) {
    services.add_happiness_term(POLLUTION, pollution, pollution_rows);
    services.add_happiness_term(TAXES, taxes, taxes_rows);
    services.add_happiness_term(UNEMPLOYMENT, unemployment, unemployment_rows);
}

std::int64_t CityHappiness::score(const City& city) {
    const CityServices::Averages& averages = city.services.averages();
    const auto it = averages.find(CityServices::HAPPINESS);
    if (it == averages.end()) return -1;
    return std::llround(static_cast<double>(it->second) * 100.0 / 255.0);
}

std::int64_t CityHappiness::pollution_of(double ground, double air, double noise) {
    return -engine::round_half_away(GROUND * ground + AIR * air + NOISE * noise);
}

std::int64_t CityHappiness::pollution(City& city, std::int32_t row) {
    const std::optional<CityServices::Env> env =
        city.services.home_env(city, city.households.home[static_cast<std::size_t>(row)]);
    return env ? pollution_of(env->ground, env->air, env->noise) : 0;
}

std::int64_t CityHappiness::taxes_of(std::int64_t rate) { return (CityBudget::DEFAULT_TAX - rate) * TAX_STEP; }

std::int64_t CityHappiness::taxes(City& city, std::int32_t /*row*/) {
    return taxes_of(city.budget.tax_rate(City::RESIDENTIAL));
}

std::int64_t CityHappiness::unemployment_of(double u, bool unemployed) {
    const std::int64_t city_part = engine::round_half_away(CITY_JOBLESS * std::max(0.0, u - JOBLESS_FREE) / (1.0 - JOBLESS_FREE));
    return -city_part - (unemployed ? JOBLESS : 0);
}

std::int64_t CityHappiness::unemployment(City& city, std::int32_t row) {
    const bool unemployed = city.households.emp[static_cast<std::size_t>(row)] == CityHouseholds::Emp::UNEMPLOYED;
    return unemployment_of(city.households.unemployment(), unemployed);
}

std::vector<std::int32_t> CityHappiness::pollution_rows(City& city, std::int32_t start, std::int32_t end) {
    const CityServices::SliceEnv& env = city.services.slice_env(city);
    std::vector<std::int32_t> out(static_cast<std::size_t>(std::max(0, end - start)), 0);
    const std::vector<std::int32_t>& homes = city.services.slice_home_rows;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Rows of one home lie together and share its pollution.
        if (i > 0 && homes[i] == homes[i - 1]) {
            out[i] = out[i - 1];
        } else if (homes[i] >= 0) {
            out[i] = static_cast<std::int32_t>(pollution_of(env.ground[i], env.air[i], env.noise[i]));
        }
    }
    return out;
}

std::vector<std::int32_t> CityHappiness::taxes_rows(City& city, std::int32_t start, std::int32_t end) {
    return std::vector<std::int32_t>(static_cast<std::size_t>(std::max(0, end - start)),
                                     static_cast<std::int32_t>(taxes_of(city.budget.tax_rate(City::RESIDENTIAL))));
}

std::vector<std::int32_t> CityHappiness::unemployment_rows(City& city, std::int32_t start, std::int32_t end) {
    const double u = city.households.unemployment();
    std::vector<std::int32_t> out(static_cast<std::size_t>(std::max(0, end - start)), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool unemployed =
            city.households.emp[static_cast<std::size_t>(start) + i] == CityHouseholds::Emp::UNEMPLOYED;
        out[i] = static_cast<std::int32_t>(unemployment_of(u, unemployed));
    }
    return out;
}

}  // namespace quarrow
