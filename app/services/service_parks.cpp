#include "app/services/service_parks.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {

void ServiceParks::register_with(CityServices& services) { services.add_problem(PROBLEM, SERVICE, noise, WEIGHT, noise_rows); }

std::int64_t ServiceParks::noise_of(double heard, std::int32_t cover) {
    return engine::round_half_away(255.0 * heard * (1.0 - CALM * cover / 255.0));
}

std::int64_t ServiceParks::noise(City& city, std::int32_t row, std::int32_t cover) {
    const std::optional<CityServices::Env> env =
        city.services.home_env(city, city.households.home[static_cast<std::size_t>(row)]);
    return env ? noise_of(env->noise, cover) : 0;
}

std::vector<std::int32_t> ServiceParks::noise_rows(City& city, std::int32_t start, std::int32_t end,
                                                   const std::vector<std::uint8_t>& cover) {
    const CityServices::SliceEnv& env = city.services.slice_env(city);
    std::vector<std::int32_t> out(static_cast<std::size_t>(std::max(0, end - start)), 0);
    const std::vector<std::int32_t>& homes = city.services.slice_home_rows;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Rows of one home lie together and hear the same noise.
        if (i > 0 && homes[i] == homes[i - 1] && cover[i] == cover[i - 1]) {
            out[i] = out[i - 1];
        } else if (homes[i] >= 0) {
            out[i] = static_cast<std::int32_t>(noise_of(env.noise[i], cover[i]));
        }
    }
    return out;
}

}  // namespace quarrow
