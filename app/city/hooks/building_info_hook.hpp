#pragma once
#include <cstdint>
#include <string_view>

#include "app/city/kinds/building_id.hpp"
#include "app/economy/city_levels.hpp"

namespace quarrow {

class City;

// What the building card asks of the models that have not joined the city
// yet: construction sites, fires, decline, the utility checks and the city
// services. Each answers its part once it is built; until then the neutral
// answers hold: no sites, no fires, nothing abandoned, no utility checks and
// no services. The land value and services score are the building levels'
// own (the services score of the levels given, else a full one).
class BuildingInfoHook {
public:
    // Ticks lacking a utility before a warning, and before the building is
    // abandoned; ticks a shell stands before it is pulled down.
    static constexpr std::int64_t WARN_TICKS = 240;
    static constexpr std::int64_t DECLINE_TICKS = 480;
    static constexpr std::int64_t DEMOLISH_TICKS = 960;
    // The utility bits: power, water, sewage, garbage; and those without
    // which a building stops working.
    static constexpr int POWER = 0;
    static constexpr int WATER = 1;
    static constexpr int SEWAGE = 2;
    static constexpr int GARBAGE = 3;
    static constexpr int WORK = (1 << POWER) | (1 << WATER) | (1 << SEWAGE);

    // The levels whose service hooks score a building; none scores it fully served.
    explicit BuildingInfoHook(const CityLevels* levels = nullptr) : levels_(levels) {}
    virtual ~BuildingInfoHook() = default;

    // ---- construction
    virtual bool is_site(const City& /*city*/, BuildingId /*id*/) const { return false; }
    virtual double progress(const City& /*city*/, BuildingId /*id*/) const { return 0.0; }
    // ---- fires
    virtual bool is_burning(const City& /*city*/, BuildingId /*id*/) const { return false; }
    virtual bool is_ruin(const City& /*city*/, BuildingId /*id*/) const { return false; }
    // ---- decline
    virtual bool is_abandoned(const City& /*city*/, BuildingId /*id*/) const { return false; }
    // Ticks an abandoned shell has stood.
    virtual std::int64_t shell_ticks(const City& /*city*/, BuildingId /*id*/) const { return 0; }
    // Ticks the building has lacked a utility in a row.
    virtual std::int64_t missing_for(const City& /*city*/, BuildingId /*id*/) const { return 0; }
    // ---- utilities
    // The bits of the registered utilities the building lacks now.
    virtual int missing(const City& /*city*/, BuildingId /*id*/) const { return 0; }
    virtual bool registered(int /*utility*/) const { return false; }
    // ---- services
    virtual bool has_service(std::string_view /*service*/) const { return false; }
    // The service's coverage at the building's road node, 0..255.
    virtual int coverage(const City& /*city*/, std::string_view /*service*/, BuildingId /*id*/) const { return 0; }
    // ---- building levels, by building row
    virtual double land(const City& city, std::int32_t row) const { return CityLevels::land(city, row); }
    // The score levelling compares with its thresholds, 0..1.
    virtual double services(City& city, std::int32_t row) const {
        return levels_ != nullptr ? levels_->services(city, row) : 1.0;
    }

    static const BuildingInfoHook& neutral() {
        static const BuildingInfoHook hook;
        return hook;
    }

private:
    const CityLevels* levels_;
};

}  // namespace quarrow
