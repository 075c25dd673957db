#pragma once
#include <string_view>

namespace quarrow {

// What the road tool asks of the milestones until they join the city: whether
// an unlock key ("road.grade", a road type's key) is open. The progression
// answers it once it is built; until then every key is open.
class CityUnlocksHook {
public:
    virtual ~CityUnlocksHook() = default;
    virtual bool is_unlocked(std::string_view /*key*/) const { return true; }

    // The neutral answer: everything open.
    static const CityUnlocksHook& open() {
        static const CityUnlocksHook hook;
        return hook;
    }
};

}  // namespace quarrow
