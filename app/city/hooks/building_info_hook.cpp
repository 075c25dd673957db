/*
 * Answers land value through a static CityLevels call, so only the services score depends on the
 * levels given.
 */
#include "app/city/hooks/building_info_hook.hpp"

#include "app/economy/city_levels.hpp"

namespace quarrow {

double BuildingInfoHook::land(const City& city, std::int32_t row) const { return CityLevels::land(city, row); }

double BuildingInfoHook::services(City& city, std::int32_t row) const {
    return levels_ != nullptr ? levels_->services(city, row) : 1.0;
}

}  // namespace quarrow
