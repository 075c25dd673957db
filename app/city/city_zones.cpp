/*
 * Saves, restores and empties the zone map for the city's snapshots.
 */
#include "app/city/city_zones.hpp"

#include <variant>

#include "app/city/city_snapshot.hpp"

namespace quarrow {

void CityZones::snapshot(City&, CitySnapshot& s) { s.zones = map.share(); }

void CityZones::restore(City&, const CitySnapshot& s) {
    // A snapshot holds either shared cells or a plain list of codes; with neither, the map is
    // emptied rather than left as it was.
    if (const auto* shared = std::get_if<std::shared_ptr<const ZoneMap::Cells>>(&s.zones)) {
        map.adopt(*shared);
    } else if (const auto* list = std::get_if<std::vector<std::int32_t>>(&s.zones)) {
        map.assign(*list);
    } else {
        map.clear();
    }
}

void CityZones::clear(City&) { map.clear(); }

}  // namespace quarrow
