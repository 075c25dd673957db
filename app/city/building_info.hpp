#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/hooks/building_info_hook.hpp"
#include "app/city/hooks/building_status_hook.hpp"
#include "app/city/kinds/utility_kinds.hpp"

namespace quarrow {

class City;

// Which building the player tapped, and what its card says. No state: every
// operation reads the live city. Only zoned buildings are picked or described.
//
// 3D points are (x, height, z) with plan (x, -z); plan metres with +y north.
// Main thread only.
class BuildingInfo {
public:
    // Added to a building's height for its pick box.
    static constexpr double ROOF = 5.0;
    // Half-side of the square searched around a point.
    static constexpr double REACH = 60.0;
    // Below this a ray's component along an axis counts as none.
    static constexpr double PARALLEL = 1e-9;
    static constexpr std::int64_t MONTH_TICKS = 240;

    enum Tone : int { OK = 0, WARN = 1, BAD = 2 };

    static constexpr std::array<std::string_view, 4> ZONE_NAMES{"", "Homes", "Shops", "Industry"};
    static constexpr std::array<std::string_view, 4> ZONE_WORDS{"", "residential", "commercial", "industrial"};
    static constexpr std::array<std::string_view, 3> DENSITY_NAMES{"Low density", "Medium density", "High density"};
    static constexpr std::array<std::pair<Utility, std::string_view>, 4> NEEDS{{
        {Utility::POWER, "Power"},
        {Utility::WATER, "Water"},
        {Utility::SEWAGE, "Sewage"},
        {Utility::GARBAGE, "Garbage"},
    }};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> COVER{{
        {"health", "Health"},
        {"police", "Police"},
        {"fire", "Fire"},
        {"primary", "School"},
        {"parks", "Parks"},
    }};

    struct Need {
        std::string label;
        bool ok = false;
    };
    struct Cover {
        std::string label;
        double share = 0.0;  // 0..1
    };
    // The card's ready-made texts, flags and levels.
    struct Card {
        BuildingId id;
        std::string title;
        std::string kind;
        int level = 1;
        int happiness = -1;  // 0..100 for homes with people and a happiness column
        Tone tone = OK;
        std::string status;
        std::int64_t people = 0;
        std::string people_text;
        std::vector<Need> needs;
        std::vector<Cover> cover;
        double land = 0.0;
        std::string next_level;
    };

    // The building a tap's ray hits first, 0 for none. ground is the point on
    // the ground under the ray (the camera rig's ray_ground), none when the
    // ray misses the ground.
    static BuildingId pick(const City& city, std::optional<glm::dvec2> ground, glm::dvec3 from, glm::dvec3 dir);
    // Distance along the ray at which it enters row's pick box: 0 from
    // inside, -1 for a miss.
    static double hit(const City& city, std::int32_t row, glm::dvec3 from, glm::dvec3 dir);
    // The first zoned building whose box holds p (edges included), 0 for none.
    static BuildingId at(const City& city, glm::dvec2 p);
    // The card, or none for an id without a row or an unzoned building. The
    // status is the city's own (City::building_status) unless given another.
    static std::optional<Card> describe(City& city, BuildingId id,
                                        const BuildingInfoHook& hook = BuildingInfoHook::neutral(),
                                        const BuildingStatusHook* status = nullptr);
    // The lower-case labels of the NEEDS in the set: "power, water and garbage".
    static std::string services_text(UtilitySet utilities);
    // "under a month", "about 1 month", "about 2 months".
    static std::string months_text(std::int64_t ticks);
};

}  // namespace quarrow
