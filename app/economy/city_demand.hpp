#pragma once
#include <array>
#include <cstdint>

namespace quarrow {

class City;
class CityBudgetHook;
class CityParkingHook;

// How much the city wants to grow in each zone, read from its state: the
// workers of homes wanted (residential) or the jobs wanted (commercial,
// industrial), signed, and demand bars from -1 to 1 against the zone's size.
// Indexed by zone; index 0 is always 0. No state of its own.
struct CityDemand {
    static constexpr std::int32_t START_DEMAND = 60;  // residential want of an empty city
    static constexpr double COMMERCIAL_SHARE = 0.4;   // jobs wanted per person of working age
    static constexpr double INDUSTRIAL_SHARE = 0.55;
    static constexpr double WORKERS_PER_HOME = 1.5;
    static constexpr double GOODS_PULL = 0.5;         // want per goods unit traded a tick
    static constexpr double TAX_PULL = 0.03;          // per tax point below 10, per unit of size
    static constexpr int NEUTRAL_TAX = 10;
    static constexpr double BAR_SHARE = 0.25;         // share of the size that fills a bar
    static constexpr double BAR_MIN = 20.0;
    static constexpr double PARKING_PULL = 0.25;      // want lost per shop job lost to parking

    using Wants = std::array<std::int32_t, 4>;
    using Reals = std::array<float, 4>;

    // The taxes come from the budget and the parking losses from the shop
    // parking. Without hooks both are the city's own, as the clock's are: the
    // one demand that growth and levels use and the top strip and the
    // statistics show.
    static Wants wants(City& city, const CityBudgetHook& budget, const CityParkingHook& parking);
    static Wants wants(City& city);
    // [0, w, w x 0.4, w x 0.55] with w the workforce, at least START_DEMAND.
    static Reals sizes(City& city);
    static Reals bars(City& city, const Wants& want);
    static Reals bars(City& city) { return bars(city, wants(city)); }
    // Homes turned into the workers they bring, rounded up.
    static std::int64_t workers_of(std::int64_t homes);
};

}  // namespace quarrow
