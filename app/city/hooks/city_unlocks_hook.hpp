#pragma once
#include <string_view>

namespace quarrow {

// What the road tool asks of the milestones: whether an unlock key
// ("road.grade", a road type's key) is open. The city's progression answers
// it through the tool's own link (CityUnlocksLink) unless the tool is given
// another; the neutral answer opens every key.
class CityUnlocksHook {
public:
    virtual ~CityUnlocksHook() = default;
    virtual bool is_unlocked(std::string_view /*key*/) const { return true; }

    // The neutral answer: everything open.
    static const CityUnlocksHook& neutral() {
        static const CityUnlocksHook hook;
        return hook;
    }
};

}  // namespace quarrow
