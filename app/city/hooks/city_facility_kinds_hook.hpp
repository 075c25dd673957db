#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/city/kinds/facility_kind.hpp"

namespace quarrow {

// What the build toolbar and the road tool ask of the facility registry:
// the kinds the player may place, in order, with their records; the service
// a service kind belongs to; and the service buildings, among which the bus
// lines look for a depot. The utility registry and the city services answer
// it once they are built (wired at the main scene's start-up); the neutral
// answer: no kinds and no service buildings.
class CityFacilityKindsHook {
public:
    using Kind = FacilityKind;

    virtual ~CityFacilityKindsHook() = default;

    // Every kind id ("power.coal", "service.clinic" ...) in the registry's order.
    virtual std::vector<std::string> kinds() const { return {}; }
    virtual std::optional<Kind> kind(std::string_view /*id*/) const { return std::nullopt; }
    // The name of the service a "service." kind belongs to ("health",
    // "primary" ...); empty for a kind no service knows.
    virtual std::string service_of(std::string_view /*id*/) const { return {}; }
    // The ids of the service buildings, in the services' order.
    virtual std::vector<std::int64_t> service_ids() const { return {}; }

    static const CityFacilityKindsHook& neutral() {
        static const CityFacilityKindsHook hook;
        return hook;
    }
};

}  // namespace quarrow
