#include "app/services/service_fire.hpp"

#include <algorithm>
#include <cmath>

#include "app/city/city.hpp"
#include "app/services/city_services.hpp"

namespace quarrow {

void ServiceFire::register_with(CityServices& services) {
    services.add_problem(PROBLEM, SERVICE, home_risk, WEIGHT, risk_rows);
}

std::int64_t ServiceFire::risk_of(Zone zone, Density density, int level, std::int32_t cover) {
    const std::int64_t base = BASE[std::min<std::size_t>(slot(zone), BASE.size() - 1)] +
                              DENSE[std::min<std::size_t>(static_cast<std::size_t>(density), DENSE.size() - 1)] +
                              PER_LEVEL * std::max(0, level - 1);
    return std::clamp<std::int64_t>(std::llround(static_cast<double>(base) * (1.0 - PREVENT * cover / 255.0)), 0, 255);
}

std::int64_t ServiceFire::risk(const City& city, std::int32_t building_row, std::int32_t cover) {
    const CityBuildings& b = city.buildings;
    const auto r = static_cast<std::size_t>(building_row);
    return risk_of(b.zone[r], b.density[r], b.level[r], cover);
}

std::int64_t ServiceFire::home_risk(City& city, std::int32_t row, std::int32_t cover) {
    const std::int32_t home = city.buildings.row(city.households.home[static_cast<std::size_t>(row)]);
    return home >= 0 ? risk(city, home, cover) : 0;
}

std::vector<std::int32_t> ServiceFire::risk_rows(City& city, std::int32_t start, std::int32_t end,
                                                 const std::vector<std::uint8_t>& cover) {
    const std::vector<std::int32_t>& homes = city.services.slice_home_rows;
    std::vector<std::int32_t> out(static_cast<std::size_t>(std::max(0, end - start)), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (homes[i] >= 0) out[i] = static_cast<std::int32_t>(risk(city, homes[i], cover[i]));
    }
    return out;
}

}  // namespace quarrow
