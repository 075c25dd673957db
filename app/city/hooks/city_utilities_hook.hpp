#pragma once
#include <cstdint>
#include <vector>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/utility_kinds.hpp"

namespace quarrow {

class City;

// What the problem badges ask of decline: which buildings have lacked a
// utility, and for how long. (Whether a building works and what it lacks now
// is the utility registry's, City::utilities.) The decline model answers it
// once it is built (the City wires it, CityHouseholds::set_utilities); the
// neutral answer: no building lacks anything.
class CityUtilitiesHook {
public:
    virtual ~CityUtilitiesHook() = default;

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
