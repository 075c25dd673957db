#pragma once
#include <string_view>

namespace quarrow {

// What the road tool asks of the milestones: whether an unlock key
// ("road.grade", a road type's key) is open. The tool links the city's own
// progression unless given another; this base opens every key.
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
