#pragma once
#include <cstdint>

namespace quarrow {

class City;

// What the bus lines ask of the city services: whether a building is a bus
// garage (a service building of the kind CityLines::GARAGE). The city
// services answer it once they are built (the City wires it,
// CityLines::set_garages); the neutral answer: no building is one.
class CityGarageHook {
public:
    virtual ~CityGarageHook() = default;
    virtual bool is_garage(const City& /*city*/, std::int64_t /*building*/) const { return false; }

    static const CityGarageHook& neutral() {
        static const CityGarageHook hook;
        return hook;
    }
};

}  // namespace quarrow
