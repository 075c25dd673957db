#pragma once
#include "app/city/city_part.hpp"
#include "app/city/zone_map.hpp"

namespace quarrow {

// The city's zone cells as one of its parts: undo snapshots share them, a
// restore puts them back and a new game empties them.
class CityZones : public CityPart {
public:
    void snapshot(City& city, CitySnapshot& s) override;
    void restore(City& city, const CitySnapshot& s) override;
    void clear(City& city) override;

    ZoneMap map;
};

}  // namespace quarrow
