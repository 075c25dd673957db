#pragma once
#include <cstdint>

#include "knotwork/id.hpp"

namespace quarrow {

// What the clock's commerce service asks of the goods deliveries: the share
// of the goods wanted at a road node that arrives (0..1). The goods model
// answers it once it is built; until then every shop is fully supplied.
// supply() is the city-wide share, which scales the shops tax.
class CityGoodsHook {
public:
    virtual ~CityGoodsHook() = default;
    virtual double supply_at(knotwork::NodeId /*node*/) const { return 1.0; }
    virtual double supply() const { return 1.0; }

    static const CityGoodsHook& supplied() {
        static const CityGoodsHook hook;
        return hook;
    }
};

}  // namespace quarrow
