/*
 * Works out how much each zone wants to grow from the city's present workers, jobs, open sites,
 * trade, parking losses and taxes. The wants are signed amounts, and bars sets them against the
 * zone sizes, which rest on the same workforce scale as the tax pull. Nothing is kept between
 * calls, so an answer holds only for the state it was read from.
 */
#include "app/economy/city_demand.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/city/city.hpp"
#include "app/city/hooks/city_budget_hook.hpp"
#include "app/city/hooks/city_parking_hook.hpp"
#include "app/economy/city_budget_link.hpp"

namespace quarrow {
namespace {

// Products are taken in double precision before they are rounded up, so
// that ceil(200 x 0.55) is 111 as the double product says.
std::int64_t up(double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::ceil(v)) : 0; }

// Extreme wants stop at the 32-bit limits instead of wrapping round to the other sign.
std::int32_t to_i32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double workforce_scale(City& city) {
    return static_cast<double>(std::max<std::int64_t>(CityDemand::START_DEMAND, city.households.workforce()));
}

}  // namespace

std::int64_t CityDemand::workers_of(std::int64_t homes) { return up(static_cast<double>(homes) * WORKERS_PER_HOME); }

CityDemand::Wants CityDemand::wants(City& city) {
    const CityBudgetLink budget(city);
    return wants(city, budget, city.parking);
}

CityDemand::Wants CityDemand::wants(City& city, const CityBudgetHook& budget, const CityParkingHook& parking) {
    CityHouseholds& h = city.households;
    const std::int64_t w = h.workforce();
    const std::int64_t e = h.employed();
    const std::int64_t jobs = city.total_jobs();
    // Empty homes and homes still being built count as workers on their way, so that the same need
    // is not met twice.
    const std::int64_t coming = workers_of(h.free_homes() + city.construction.pending_homes());
    const CityOutside::TradeRates trade = CityOutside::trade_rates(city);
    const double scale = workforce_scale(city);
    const std::array<double, 4> size{0.0, scale, scale * COMMERCIAL_SHARE, scale * INDUSTRIAL_SHARE};

    std::array<std::int64_t, 4> want{};
    // Vacant jobs less people without work. With 500 jobs, a workforce of 450 and 20 homes free or
    // pending (30 workers), the want is 500 - 450 + 60 - 30 = 80.
    want[slot(City::RESIDENTIAL)] = (jobs - e) - (w - e) + START_DEMAND - coming;
    want[slot(City::COMMERCIAL)] = up(static_cast<double>(w) * COMMERCIAL_SHARE) - city.buildings.jobs_in(City::COMMERCIAL) -
                             city.construction.pending_jobs(city, City::COMMERCIAL) +
                             up(static_cast<double>(trade.exports) * GOODS_PULL) - up(parking.lost_jobs(city) * PARKING_PULL);
    want[slot(City::INDUSTRIAL)] = up(static_cast<double>(w) * INDUSTRIAL_SHARE) - city.buildings.jobs_in(City::INDUSTRIAL) -
                             city.construction.pending_jobs(city, City::INDUSTRIAL) +
                             up(static_cast<double>(trade.imports) * GOODS_PULL);
    Wants out{};
    for (const City::Zone z : {City::RESIDENTIAL, City::COMMERCIAL, City::INDUSTRIAL}) {
        const std::size_t k = slot(z);
        // Taxes above 10 push the want down and lower ones raise it: a rate of 12 on a size of
        // 1000 gives -2 x 0.03 x 1000 = -60.
        const double pull = std::round((NEUTRAL_TAX - budget.tax_rate(index(z))) * TAX_PULL * size[k]);
        out[k] = to_i32(want[k] + static_cast<std::int64_t>(pull));
    }
    return out;
}

CityDemand::Reals CityDemand::sizes(City& city) {
    const double w = workforce_scale(city);
    return {0.0F, static_cast<float>(w), static_cast<float>(w * COMMERCIAL_SHARE), static_cast<float>(w * INDUSTRIAL_SHARE)};
}

CityDemand::Reals CityDemand::bars(City& city, const Wants& want) {
    const Reals size = sizes(city);
    Reals out{};
    for (std::size_t z = 1; z < out.size(); ++z) {
        // The minimum keeps small cities from filling a bar at once: a size of 60 would give 15,
        // so 20 is used and a want of 10 shows as 0.5.
        const double d = std::max(BAR_MIN, static_cast<double>(size[z]) * BAR_SHARE);
        out[z] = static_cast<float>(std::clamp(static_cast<double>(want[z]) / d, -1.0, 1.0));
    }
    return out;
}

}  // namespace quarrow
