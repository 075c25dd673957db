#pragma once
#include <cstdint>
#include <vector>

#include "app/city/kinds/building_id.hpp"

namespace quarrow {

class City;

// What the households ask of the utility registry until it joins the city:
// whether a building works (lacks none of power, water and sewage). The
// utility registry answers it once it is built; until then every building
// is supplied.
class CityUtilitiesHook {
public:
    virtual ~CityUtilitiesHook() = default;
    virtual bool works(const City& /*city*/, BuildingId /*building*/) const { return true; }

    // Utility bit numbers; a set of lacks holds 1 << bit for each.
    enum Bit : int { POWER = 0, WATER = 1, SEWAGE = 2, GARBAGE = 3 };
    // Ticks of lack after which decline warns about a building.
    static constexpr std::int64_t WARN_TICKS = 240;
    // A building that lacks utilities: which, and for how many ticks.
    struct Lack {
        BuildingId building;
        int bits = 0;
        std::int64_t ticks = 0;
    };
    // Every building that lacks a utility, in decline's order; none while
    // everything is supplied.
    virtual std::vector<Lack> lacking(const City& /*city*/) const { return {}; }

    // The neutral answer: everything supplied.
    static const CityUtilitiesHook& supplied() {
        static const CityUtilitiesHook hook;
        return hook;
    }
};

}  // namespace quarrow
