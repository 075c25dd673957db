/*
 * Computes how many happiness points pollution, taxes and joblessness add to or take from a
 * household row, and turns the stored average into a percentage. Each term has one formula
 * function, used both by the single-row form and by the form that fills a slice. register_with
 * hands both forms to the services under the term's name, so a change of rule belongs in the
 * formula, where both pick it up.
 */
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

// Averages are on a 0 to 255 scale: 204 gives 80 percent.
std::int64_t CityHappiness::score(const City& city) {
    const CityServices::Averages& averages = city.services.averages();
    const auto it = averages.find(CityServices::HAPPINESS);
    if (it == averages.end()) return -1;
    return std::llround(static_cast<double>(it->second) * 100.0 / 255.0);
}

// With ground 0.5, air 0.25 and noise 0.1 the sum is 7 + 4 + 1, so the term is -12.
std::int64_t CityHappiness::pollution_of(double ground, double air, double noise) {
    return -engine::round_half_away(GROUND * ground + AIR * air + NOISE * noise);
}

std::int64_t CityHappiness::pollution(City& city, std::int32_t row) {
    const std::optional<CityServices::Env> env =
        city.services.home_env(city, city.households.home[static_cast<std::size_t>(row)]);
    // A home without an environment loses nothing.
    return env ? pollution_of(env->ground, env->air, env->noise) : 0;
}

// A rate 3 points above the default gives -6, one 3 points below gives +6.
std::int64_t CityHappiness::taxes_of(std::int64_t rate) { return (CityBudget::DEFAULT_TAX - rate) * TAX_STEP; }

std::int64_t CityHappiness::taxes(City& city, std::int32_t /*row*/) {
    return taxes_of(city.budget.tax_rate(City::RESIDENTIAL));
}

std::int64_t CityHappiness::unemployment_of(double u, bool unemployed) {
    // The division stretches what lies above the free share back to the full range: 0.24 gives 60
    // * 0.19 / 0.95 = 12, and 1.0 gives 60. A jobless row loses JOBLESS on top.
    const std::int64_t city_part = engine::round_half_away(CITY_JOBLESS * std::max(0.0, u - JOBLESS_FREE) / (1.0 - JOBLESS_FREE));
    return -city_part - (unemployed ? JOBLESS : 0);
}

std::int64_t CityHappiness::unemployment(City& city, std::int32_t row) {
    const bool unemployed = city.households.emp[static_cast<std::size_t>(row)] == CityHouseholds::Emp::UNEMPLOYED;
    return unemployment_of(city.households.unemployment(), unemployed);
}

void CityHappiness::pollution_rows(City& city, std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out) {
    const CityServices::SliceEnv& env = city.services.slice_env(city);
    // The rows of one home share its pollution.
    city.services.each_home_run(start, end, out, [&](std::size_t a, std::size_t b, std::int32_t home) {
        // The value is taken from the run's first row; runs with a negative home are not written
        // here.
        if (home >= 0) std::fill(out.begin() + static_cast<std::ptrdiff_t>(a), out.begin() + static_cast<std::ptrdiff_t>(b),
                                 static_cast<std::int32_t>(pollution_of(env.ground[a], env.air[a], env.noise[a])));
    });
}

void CityHappiness::taxes_rows(City& city, std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out) {
    out.assign(static_cast<std::size_t>(std::max(0, end - start)),
               static_cast<std::int32_t>(taxes_of(city.budget.tax_rate(City::RESIDENTIAL))));
}

// Just two results are possible in a slice, so both are computed once and picked per row.
void CityHappiness::unemployment_rows(City& city, std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out) {
    const double u = city.households.unemployment();
    const auto employed = static_cast<std::int32_t>(unemployment_of(u, false));
    const auto unemployed = static_cast<std::int32_t>(unemployment_of(u, true));
    out.resize(static_cast<std::size_t>(std::max(0, end - start)));
    // Shifted by start, so emp[i] belongs to row start + i, as out[i] does.
    const std::uint8_t* const emp = city.households.emp.data() + start;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = emp[i] == CityHouseholds::Emp::UNEMPLOYED ? unemployed : employed;
}

}  // namespace quarrow
