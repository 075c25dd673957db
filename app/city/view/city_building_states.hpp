#pragma once
#include <cstdint>
#include <vector>

#include "app/city/kinds/building_id.hpp"

namespace quarrow {

// What the building layer asks of the models that change how a building is
// drawn: the construction sites (a building under construction is drawn as
// its site), the fire service (burning, ruined and scorched buildings) and
// decline (abandoned ones). Until those models join the city every answer is
// neutral: nothing is being built, burns or stands empty.
class CityBuildingStates {
public:
    virtual ~CityBuildingStates() = default;
    virtual bool has_site(BuildingId /*id*/) const { return false; }
    virtual bool is_burning(BuildingId /*id*/) const { return false; }
    virtual bool is_ruin(BuildingId /*id*/) const { return false; }
    virtual bool is_abandoned(BuildingId /*id*/) const { return false; }
    virtual bool is_scorched(BuildingId /*id*/) const { return false; }
    // The burning buildings in the fire service's order.
    virtual std::vector<BuildingId> burning() const { return {}; }

    static const CityBuildingStates& none() {
        static const CityBuildingStates states;
        return states;
    }
};

}  // namespace quarrow
