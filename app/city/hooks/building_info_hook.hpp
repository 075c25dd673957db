#pragma once
#include <cstdint>
#include <string_view>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/utility_kinds.hpp"

namespace quarrow {

class City;
class CityLevels;

// What the building card asks beyond the building's status (which the city
// answers, BuildingStatusHook): the utilities it lacks, the city services'
// cover, and its next level as levelling sees it. The building levels answer
// the land value and the services score (the levels given, which the main
// scene's start-up links to the clock's); the utility registry and the city
// services answer theirs once they are built. The neutral answers: no utility
// is registered, no service exists, the land value levelling reads and a full
// services score.
class BuildingInfoHook {
public:
    // The levels whose service hooks score a building; none scores it fully served.
    explicit BuildingInfoHook(const CityLevels* levels = nullptr) : levels_(levels) {}
    virtual ~BuildingInfoHook() = default;

    // ---- utilities
    // The registered utilities the building lacks now.
    virtual UtilitySet missing(const City& /*city*/, BuildingId /*id*/) const { return {}; }
    virtual bool registered(Utility /*utility*/) const { return false; }
    // ---- services
    virtual bool has_service(std::string_view /*service*/) const { return false; }
    // The service's coverage at the building's road node, 0..255.
    virtual int coverage(const City& /*city*/, std::string_view /*service*/, BuildingId /*id*/) const { return 0; }
    // ---- building levels, by building row
    virtual double land(const City& city, std::int32_t row) const;
    // The score levelling compares with its thresholds, 0..1.
    virtual double services(City& city, std::int32_t row) const;

    static const BuildingInfoHook& neutral() {
        static const BuildingInfoHook hook;
        return hook;
    }

private:
    const CityLevels* levels_;
};

}  // namespace quarrow
