#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// What the build toolbar asks of the facility registry until the utilities
// and services join the city: the kinds the player may place, in order, with
// their names and unlock keys; the service a service kind belongs to; and
// the service buildings, among which the bus lines look for a depot. This
// base knows no kinds and no service buildings.
class CityPlaceKindsHook {
public:
    // What the toolbar shows of a kind.
    struct Kind {
        std::string name;
        std::string short_name;  // the chip's text; the name when empty
        std::string unlock;      // unlock key; empty = open from the start
    };

    virtual ~CityPlaceKindsHook() = default;

    // Every kind id ("power.coal", "service.clinic" ...) in the registry's order.
    virtual std::vector<std::string> kinds() const { return {}; }
    virtual std::optional<Kind> kind(std::string_view /*id*/) const { return std::nullopt; }
    // The name of the service a "service." kind belongs to ("health",
    // "primary" ...); empty for a kind no service knows.
    virtual std::string service_of(std::string_view /*id*/) const { return {}; }
    // The ids of the service buildings, in the services' order.
    virtual std::vector<std::int64_t> service_ids() const { return {}; }

    // The neutral answer: nothing to place.
    static const CityPlaceKindsHook& none() {
        static const CityPlaceKindsHook hook;
        return hook;
    }
};

}  // namespace quarrow
