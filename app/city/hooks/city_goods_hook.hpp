#pragma once
#include <cstdint>

#include "knotwork/id.hpp"

namespace quarrow {

// What the clock's commerce service asks of the goods deliveries: the share
// of the goods wanted at a road node that arrives (0..1); and of the budget:
// supply(), the city-wide share, which scales the shops tax. The city's goods
// (City::goods) answer it: the City wires it into its budget and the clock
// takes it at its construction (CitySim::goods). The neutral answer: every
// shop is fully supplied.
class CityGoodsHook {
public:
    virtual ~CityGoodsHook() = default;
    virtual double supply_at(knotwork::NodeId /*node*/) const { return 1.0; }
    virtual double supply() const { return 1.0; }

    static const CityGoodsHook& neutral() {
        static const CityGoodsHook hook;
        return hook;
    }
};

}  // namespace quarrow
