#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// What the build toolbar asks of the city services beyond the kinds (which
// the city's utility registry lists): the service a service kind belongs to,
// and the service buildings, among which the bus lines look for a depot. The
// city services answer it once they join the city; the neutral answer: no
// service and no service buildings.
class CityFacilityKindsHook {
public:
    virtual ~CityFacilityKindsHook() = default;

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
