#pragma once
#include "knotwork/city_transit.hpp"

namespace quarrow {

class City;

// What the bus lines ask of the trip table: the transit choice of the last
// adopted assignment, which the city's walk keeps. The walk (City::walk)
// answers it, wired by the City; the neutral answer: there is none.
class CityTransitHook {
public:
    virtual ~CityTransitHook() = default;
    virtual const knotwork::CityTransit::Choice* last_choice(const City& /*city*/) const { return nullptr; }

    static const CityTransitHook& neutral() {
        static const CityTransitHook hook;
        return hook;
    }
};

}  // namespace quarrow
