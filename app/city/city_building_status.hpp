#pragma once
#include "app/city/hooks/building_status_hook.hpp"

namespace quarrow {

class City;

// The city's answer to what a building is going through: its construction
// sites answer site and progress. The fire service and decline answer their
// calls here when they join the city; until then theirs stay neutral.
class CityBuildingStatus : public BuildingStatusHook {
public:
    explicit CityBuildingStatus(const City& city) : city_(city) {}

    bool is_site(BuildingId id) const override;
    double progress(BuildingId id) const override;

private:
    const City& city_;
};

}  // namespace quarrow
