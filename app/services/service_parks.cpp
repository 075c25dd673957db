/*
 * Rates the noise households hear at home, lowered by parks cover. The per-row function and the
 * rows function both end in noise_of, so they agree for the same noise and cover.
 */
#include "app/services/service_parks.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {

void ServiceParks::register_with(CityServices& services) { services.add_problem(PROBLEM, SERVICE, noise, WEIGHT, noise_rows); }

std::int64_t ServiceParks::noise_of(double heard, std::int32_t cover) {
    // The result stays in 0..255 as long as heard lies in 0..1 and cover in 0..255. Heard 0.5
    // gives 127.5, rounded to 128, without cover and 63.75, rounded to 64, at full cover.
    return engine::round_half_away(255.0 * heard * (1.0 - CALM * cover / 255.0));
}

std::int64_t ServiceParks::noise(City& city, std::int32_t row, std::int32_t cover) {
    const std::optional<CityServices::Env> env =
        city.services.home_env(city, city.households.home[static_cast<std::size_t>(row)]);
    return env ? noise_of(env->noise, cover) : 0;
}

void ServiceParks::noise_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                              std::vector<std::int32_t>& out) {
    const CityServices::SliceEnv& env = city.services.slice_env(city);
    // The rows of one home hear the same noise.
    city.services.each_home_run(start, end, out, [&](std::size_t a, std::size_t b, std::int32_t home) {
        // Nothing is written for a run without a home.
        if (home >= 0) std::fill(out.begin() + static_cast<std::ptrdiff_t>(a), out.begin() + static_cast<std::ptrdiff_t>(b),
                                 static_cast<std::int32_t>(noise_of(env.noise[a], cover[a])));
    });
}

}  // namespace quarrow
