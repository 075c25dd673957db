#pragma once
#include <string_view>

#include "app/city/hooks/city_unlocks_hook.hpp"

namespace quarrow {

class City;

// The road tool's link to the city's own milestones: a key is open when the
// city's progression says so.
class CityUnlocksLink : public CityUnlocksHook {
public:
    explicit CityUnlocksLink(const City& city) : city_(city) {}

    bool is_unlocked(std::string_view key) const override;

private:
    const City& city_;
};

}  // namespace quarrow
