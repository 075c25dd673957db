#include "app/city/city_building_info.hpp"

#include "app/city/city.hpp"

namespace quarrow {

UtilitySet CityBuildingInfo::missing(const City& city, BuildingId id) const { return city.utilities.missing(city, id); }

bool CityBuildingInfo::registered(Utility utility) const { return city_.utilities.registered(utility); }

}  // namespace quarrow
