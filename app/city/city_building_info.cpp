#include "app/city/city_building_info.hpp"

#include "app/city/city.hpp"

namespace quarrow {

UtilitySet CityBuildingInfo::missing(const City& city, BuildingId id) const { return city.utilities.missing(city, id); }

bool CityBuildingInfo::registered(Utility utility) const { return city_.utilities.registered(utility); }

bool CityBuildingInfo::has_service(std::string_view service) const {
    return city_.services.service_index(service) >= 0;
}

// The services' coverage caches its road searches, so it is asked of the
// city this card belongs to (the one the card is given).
int CityBuildingInfo::coverage(const City& /*city*/, std::string_view service, BuildingId id) const {
    return city_.services.coverage(city_, service, id.value());
}

}  // namespace quarrow
