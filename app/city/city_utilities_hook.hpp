#pragma once
#include <cstdint>

namespace quarrow {

class City;

// What the households ask of the utility registry until it joins the city:
// whether a building works (lacks none of power, water and sewage). The
// utility registry answers it once it is built; until then every building
// is supplied.
class CityUtilitiesHook {
public:
    virtual ~CityUtilitiesHook() = default;
    virtual bool works(const City& /*city*/, std::int64_t /*building*/) const { return true; }

    // The neutral answer: everything supplied.
    static const CityUtilitiesHook& supplied() {
        static const CityUtilitiesHook hook;
        return hook;
    }
};

}  // namespace quarrow
