#pragma once
#include <cstdint>
#include <string_view>

#include "app/city/hooks/building_info_hook.hpp"

namespace quarrow {

class City;
class CityLevels;

// The game's answer to what the building card asks: the city's utility
// register says which utilities a building lacks, and the levels given
// (the clock's) score its services as levelling does. The city services
// answer their cover here once they join the city; until then no service
// exists.
class CityBuildingInfo : public BuildingInfoHook {
public:
    CityBuildingInfo(const City& city, const CityLevels* levels) : BuildingInfoHook(levels), city_(city) {}

    UtilitySet missing(const City& city, BuildingId id) const override;
    bool registered(Utility utility) const override;

private:
    const City& city_;
};

}  // namespace quarrow
