/*
 * Rates households for sickness, death and the dead kept at their home, and hands the three rules
 * to the city's services. The per-row functions and the rows functions share the same formulas, so
 * both give equal values. Pollution feeds sickness, and sickness feeds death. The rows functions
 * work on a slice of the household table: cover, out and the slice's environment are indexed from
 * the slice's start, while the household columns are first shifted by start.
 */
#include "app/services/service_health.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {
namespace {

// Ages outside 0..3 fall into the nearest slot, which keeps each lookup inside the four-entry
// tables.
std::size_t age_slot(int age) { return static_cast<std::size_t>(std::clamp(age, 0, 3)); }

// The death rate of every age slot and sickness, worked out once a run.
std::int32_t death_by_table(int age, std::int64_t sickness) {
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 256>, 4> out{};
        for (std::size_t a = 0; a < out.size(); ++a) {
            for (std::size_t k = 0; k < out[a].size(); ++k) {
                // The narrowing loses nothing, since death_of clamps to 0..255; the largest entry
                // is slot 3 at sickness 255, 77 * 3 = 231.
                out[a][k] = static_cast<std::uint8_t>(ServiceHealth::death_of(static_cast<int>(a), static_cast<std::int64_t>(k)));
            }
        }
        return out;
    }();
    // A sickness outside the table's columns goes through the formula itself, so the answer equals
    // death_of for any input.
    if (sickness < 0 || sickness > 255) return static_cast<std::int32_t>(ServiceHealth::death_of(age, sickness));
    return table[age_slot(age)][static_cast<std::size_t>(sickness)];
}

}  // namespace

void ServiceHealth::register_with(CityServices& services) {
    services.add_problem(PROBLEM, SERVICE, sickness, WEIGHT, sickness_rows);
    // Health cover reaches the death rate only through sickness; death_of itself takes no cover.
    services.add_problem(DEATH, SERVICE, death_rate, DEATH_WEIGHT, death_rows);
    services.add_problem(DEAD, DEATHCARE, dead, DEAD_WEIGHT, dead_rows);
}

std::int64_t ServiceHealth::pollution_of(double ground, double air, double dirty) {
    // Half ground pollution, a fifth of air pollution and no dirty water give 25 + 14 + 0 = 39.
    return engine::round_half_away(GROUND * ground + AIR * air + WATER * dirty);
}

std::int64_t ServiceHealth::pollution(City& city, BuildingId home) {
    const std::optional<CityServices::Env> env = city.services.home_env(city, home);
    // A home without an environment counts as unpolluted, which leaves just the age base in the
    // sickness.
    return env ? pollution_of(env->ground, env->air, env->dirty) : 0;
}

std::int64_t ServiceHealth::sickness_of(int age, std::int64_t pollution, std::int32_t cover) {
    const double base = static_cast<double>(BASE[age_slot(age)] + pollution);
    // Slot 3 with pollution 60 starts from 90 + 60 = 150: no cover keeps 150, full cover (255)
    // leaves a fifth, 30. With pollution 180 and no cover the 270 is cut to 255.
    return std::clamp<std::int64_t>(engine::round_half_away(base * (1.0 - CURE * cover / 255.0)), 0, 255);
}

std::int64_t ServiceHealth::death_of(int age, std::int64_t sickness) {
    const double base = static_cast<double>(DEATH_BASE[age_slot(age)]);
    // Sickness 51 is a fifth of the scale, so base 10 becomes 10 * (1 + 2 * 0.2) = 14; at sickness
    // 255 the base is tripled.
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

void ServiceHealth::sickness_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                                  std::vector<std::int32_t>& out) {
    const CityServices::SliceEnv& env = city.services.slice_env(city);
    const std::uint8_t* age = city.households.age.data() + start;
    // The rows of one home share its pollution and cover: the sickness of
    // each age is worked out once for them.
    city.services.each_home_run(start, end, out, [&](std::size_t a, std::size_t b, std::int32_t home) {
        // A run without a home (below 0) has no environment to read and gets no pollution.
        const std::int64_t pollution = home >= 0 ? pollution_of(env.ground[a], env.air[a], env.dirty[a]) : 0;
        // -1 marks an age not yet worked out in this run; sickness_of never returns less than 0,
        // so the mark can't be mistaken for a result.
        std::array<std::int32_t, 4> by_age{-1, -1, -1, -1};
        for (std::size_t i = a; i < b; ++i) {
            std::int32_t& sick = by_age[age_slot(age[i])];
            if (sick < 0) sick = static_cast<std::int32_t>(sickness_of(age[i], pollution, cover[a]));
            out[i] = sick;
        }
    });
}

void ServiceHealth::death_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                               std::vector<std::int32_t>& out) {
    // The pass has worked out the slice's sickness just before (its values
    // lie in 0..255, so the stored bytes are the sickness itself).
    static const std::string column = std::string(CityServices::PROBLEM) + std::string(PROBLEM);
    const std::vector<std::uint8_t>* sick = city.services.slice_column(column);
    // The stored column serves only when it exists and has one value for each row of the slice;
    // otherwise the sickness is worked out again.
    if (sick != nullptr && sick->size() == city.services.slice_home_rows.size()) {
        out.assign(sick->begin(), sick->end());
    } else {
        sickness_rows(city, start, end, cover, out);
    }
    const std::uint8_t* age = city.households.age.data() + start;
    // Here out still holds sickness; each value is replaced in place by the death rate it leads
    // to.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = death_by_table(age[i], out[i]);
}

void ServiceHealth::dead_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& /*cover*/,
                              std::vector<std::int32_t>& out) {
    if (city.health.dead.empty()) {
        // The lower bound of 0 keeps a reversed range from turning into a huge unsigned size.
        out.assign(static_cast<std::size_t>(std::max(0, end - start)), 0);
        return;
    }
    const BuildingId* const homes = city.households.home.data() + start;
    // The rows of one home share its level.
    city.services.each_home_run(start, end, out, [&](std::size_t a, std::size_t b, std::int32_t /*home*/) {
        // The first row's home stands for the whole run, so the level is looked up once.
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(a), out.begin() + static_cast<std::ptrdiff_t>(b),
                  static_cast<std::int32_t>(city.health.dead_level(city, homes[a])));
    });
}

}  // namespace quarrow
