#pragma once
#include <cstdint>
#include <vector>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/utility_kinds.hpp"

namespace quarrow {

class City;

// What the households and the problem badges ask of the utility registry:
// whether a building works (lacks none of UtilitySet::WORK), and which
// buildings lack a utility. The utility registry answers it once it is built
// (the City wires it, CityHouseholds::set_utilities); the neutral answer:
// every building is supplied.
class CityUtilitiesHook {
public:
    virtual ~CityUtilitiesHook() = default;
    virtual bool works(const City& /*city*/, BuildingId /*building*/) const { return true; }

    // A building that lacks utilities: which, and for how many ticks.
    struct Lack {
        BuildingId building;
        UtilitySet bits;
        std::int64_t ticks = 0;
    };
    // Every building that lacks a utility, in decline's order; none while
    // everything is supplied.
    virtual std::vector<Lack> lacking(const City& /*city*/) const { return {}; }

    static const CityUtilitiesHook& neutral() {
        static const CityUtilitiesHook hook;
        return hook;
    }
};

}  // namespace quarrow
