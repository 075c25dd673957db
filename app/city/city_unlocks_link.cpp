/*
 * Passes each unlock question on to the linked city's progression.
 */
#include "app/city/city_unlocks_link.hpp"

#include "app/city/city.hpp"

namespace quarrow {

bool CityUnlocksLink::is_unlocked(std::string_view key) const { return city_.progression.is_unlocked(key); }

}  // namespace quarrow
