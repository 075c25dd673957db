#include "app/services/service_health.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {
namespace {

std::size_t age_slot(int age) { return static_cast<std::size_t>(std::clamp(age, 0, 3)); }

// The slice's health pollution, one value a row.
std::vector<std::int64_t> slice_pollution(City& city) {
    const CityServices::SliceEnv& env = city.services.slice_env(city);
    std::vector<std::int64_t> out(env.ground.size(), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (city.services.slice_home_rows[i] >= 0) out[i] = ServiceHealth::pollution_of(env.ground[i], env.air[i], env.dirty[i]);
    }
    return out;
}

}  // namespace

void ServiceHealth::register_with(CityServices& services) {
    services.add_problem(PROBLEM, SERVICE, sickness, WEIGHT, sickness_rows);
    services.add_problem(DEATH, SERVICE, death_rate, DEATH_WEIGHT, death_rows);
    services.add_problem(DEAD, DEATHCARE, dead, DEAD_WEIGHT, dead_rows);
}

std::int64_t ServiceHealth::pollution_of(double ground, double air, double dirty) {
    return engine::round_half_away(GROUND * ground + AIR * air + WATER * dirty);
}

std::int64_t ServiceHealth::pollution(City& city, BuildingId home) {
    const std::optional<CityServices::Env> env = city.services.home_env(city, home);
    return env ? pollution_of(env->ground, env->air, env->dirty) : 0;
}

std::int64_t ServiceHealth::sickness_of(int age, std::int64_t pollution, std::int32_t cover) {
    const double base = static_cast<double>(BASE[age_slot(age)] + pollution);
    return std::clamp<std::int64_t>(engine::round_half_away(base * (1.0 - CURE * cover / 255.0)), 0, 255);
}

std::int64_t ServiceHealth::death_of(int age, std::int64_t sickness) {
    const double base = static_cast<double>(DEATH_BASE[age_slot(age)]);
    return std::clamp<std::int64_t>(engine::round_half_away(base * (1.0 + DEATH_SICK * static_cast<double>(sickness) / 255.0)), 0,
                                    255);
}

std::int64_t ServiceHealth::sickness(City& city, std::int32_t row, std::int32_t cover) {
    const CityHouseholds& h = city.households;
    const auto r = static_cast<std::size_t>(row);
    return sickness_of(h.age[r], pollution(city, h.home[r]), cover);
}

std::int64_t ServiceHealth::death_rate(City& city, std::int32_t row, std::int32_t cover) {
    return death_of(city.households.age[static_cast<std::size_t>(row)], sickness(city, row, cover));
}

std::int64_t ServiceHealth::dead(City& city, std::int32_t row, std::int32_t /*cover*/) {
    return city.health.dead_level(city, city.households.home[static_cast<std::size_t>(row)]);
}

std::vector<std::int32_t> ServiceHealth::sickness_rows(City& city, std::int32_t start, std::int32_t end,
                                                       const std::vector<std::uint8_t>& cover) {
    const std::vector<std::int64_t> pollution = slice_pollution(city);
    std::vector<std::int32_t> out(pollution.size(), 0);
    for (std::size_t i = 0; i < out.size() && static_cast<std::int32_t>(i) < end - start; ++i) {
        out[i] = static_cast<std::int32_t>(
            sickness_of(city.households.age[static_cast<std::size_t>(start) + i], pollution[i], cover[i]));
    }
    return out;
}

std::vector<std::int32_t> ServiceHealth::death_rows(City& city, std::int32_t start, std::int32_t end,
                                                    const std::vector<std::uint8_t>& cover) {
    // The pass has worked out the slice's sickness just before (its values
    // lie in 0..255, so the stored bytes are the sickness itself).
    const std::vector<std::uint8_t>* sick =
        city.services.slice_column(std::string(CityServices::PROBLEM) + std::string(PROBLEM));
    std::vector<std::int32_t> out;
    if (sick != nullptr && sick->size() == city.services.slice_home_rows.size()) {
        out.assign(sick->begin(), sick->end());
    } else {
        out = sickness_rows(city, start, end, cover);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int32_t>(death_of(city.households.age[static_cast<std::size_t>(start) + i], out[i]));
    }
    return out;
}

std::vector<std::int32_t> ServiceHealth::dead_rows(City& city, std::int32_t start, std::int32_t end,
                                                   const std::vector<std::uint8_t>& /*cover*/) {
    std::vector<std::int32_t> out(static_cast<std::size_t>(std::max(0, end - start)), 0);
    if (city.health.dead.empty()) return out;
    const std::vector<BuildingId>& homes = city.households.home;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t r = static_cast<std::size_t>(start) + i;
        // Rows of one home lie together and share its level.
        out[i] = i > 0 && homes[r] == homes[r - 1] ? out[i - 1]
                                                    : static_cast<std::int32_t>(city.health.dead_level(city, homes[r]));
    }
    return out;
}

}  // namespace quarrow
