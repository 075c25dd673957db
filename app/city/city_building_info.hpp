#pragma once
#include <cstdint>
#include <string_view>

#include "app/city/hooks/building_info_hook.hpp"

namespace quarrow {

class City;
class CityLevels;

// The game's answer to what the building card asks: the city's utility
// register says which utilities a building lacks, the city services which
// services exist and how well each covers the building's road node, and the
// levels given (the clock's) score its services as levelling does.
class CityBuildingInfo : public BuildingInfoHook {
public:
    CityBuildingInfo(City& city, const CityLevels* levels) : BuildingInfoHook(levels), city_(city) {}

    UtilitySet missing(const City& city, BuildingId id) const override;
    bool registered(Utility utility) const override;
    bool has_service(std::string_view service) const override;
    int coverage(const City& city, std::string_view service, BuildingId id) const override;

private:
    City& city_;
};

}  // namespace quarrow
