#include "app/city/city_building_status.hpp"

#include "app/city/city.hpp"

namespace quarrow {

bool CityBuildingStatus::is_site(BuildingId id) const { return city_.construction.is_site(id); }

double CityBuildingStatus::progress(BuildingId id) const { return city_.construction.progress(id); }

}  // namespace quarrow
