#pragma once
#include <cstdint>

#include "knotwork/id.hpp"

namespace quarrow {

class City;

// What the clock's commerce service asks of the shop parking: the share of
// the shoppers at a road node who find a place (0..1, 1 meaning no losses).
// The city's parking (City::parking) answers it, and the clock takes it at
// its construction (CitySim::parking); the neutral answer: nobody is lost.
class CityParkingHook {
public:
    virtual ~CityParkingHook() = default;
    virtual double ratio_at(knotwork::NodeId /*node*/) const { return 1.0; }
    // Shop jobs lost to missing parking over the whole city.
    virtual double lost_jobs(const City& /*city*/) const { return 0.0; }

    static const CityParkingHook& neutral() {
        static const CityParkingHook hook;
        return hook;
    }
};

}  // namespace quarrow
