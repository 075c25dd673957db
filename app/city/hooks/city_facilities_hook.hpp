#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/hooks/city_facility_kinds_hook.hpp"
#include "app/city/kinds/edit_result.hpp"

namespace quarrow {

class City;

// What the road tool asks of the facility stores until they join the city:
// the kinds it may place (the facility kinds, as the toolbar asks them), the
// facility under a point, removing one, and drafting utility lines. The
// utility registry answers it once it is built (wired at the main scene's
// start-up); the neutral answer: no kinds and no facilities.
//
// Plan metres with +y north; costs in whole dollars.
class CityFacilitiesHook : public CityFacilityKindsHook {
public:
    // A facility under the pointer: a building's four corners, or the points
    // of a power line or pipe. Both empty: nothing.
    struct Pick {
        std::vector<glm::dvec2> quad;
        std::vector<glm::dvec2> line;
        // Which facility it is, for remove(); the store's own key.
        std::int64_t id = 0;
        bool empty() const { return quad.empty() && line.empty(); }
    };

    virtual Pick pick_at(const City& /*city*/, glm::dvec2 /*p*/, double /*radius*/) const { return {}; }
    // Removes exactly the picked facility; ok false with an empty error when
    // it is no longer there.
    virtual EditResult remove(City& /*city*/, const Pick& /*pick*/) const { return {}; }
    // Removes the facility under p; ok false with an empty error for none.
    virtual EditResult remove_at(City& /*city*/, glm::dvec2 /*p*/, double /*radius*/) const { return {}; }
    // "" when the kind can be placed at p, else why not.
    virtual std::string can_place(const City& /*city*/, std::string_view /*kind*/, glm::dvec2 /*p*/) const {
        return {};
    }
    virtual std::int64_t line_cost(std::string_view /*kind*/, glm::dvec2 /*a*/, glm::dvec2 /*b*/) const { return 0; }
    virtual EditResult place_line(City& /*city*/, std::string_view /*kind*/, glm::dvec2 /*a*/,
                                  glm::dvec2 /*b*/) const {
        return {false, "unknown facility", 0, {}};
    }

    static const CityFacilitiesHook& neutral() {
        static const CityFacilitiesHook hook;
        return hook;
    }
};

}  // namespace quarrow
