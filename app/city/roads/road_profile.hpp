#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/roads/road_plan.hpp"
#include "app/city/roads/road_types.hpp"

namespace quarrow {

class City;

// The height profile of a new road, its land check and its price: what every
// road edit and the road tool's preview work out before anything is built.
// The city answers these through its own operations of the same names.
//
// A profile is a list of (x, y, height) points. A ground-level road is draped
// on the ground (every 20 m on a hilly map); a road joining a bridge or a
// tunnel, and every raised or tunnelled road, is sampled every 10 m, held to
// a 3 % grade across dips and humps, and ramps at 10 % to what its ends join.
// Where it crosses a road within the meeting height it joins that road at
// that road's height, so the profile holds each such crossing as a point at
// that height with 10 % ramps to it; a road that cannot meet them all within
// that grade is refused.
struct RoadProfile {
    // Metres at grade, raised and in tunnel.
    using GradeLengths = std::array<double, 3>;

    // The full width of a road when its type does not exist: two 3.5 m lanes
    // and a 2 m pavement on each side.
    static constexpr double DEFAULT_WIDTH = 11.0;
    // A profile follows the ground in steps of at most this many metres.
    static constexpr double GRADE_STEP = 10.0;
    // The steepest ramp a road takes, and the steepest slope a span keeps
    // between the pins it is held to.
    static constexpr double MAX_GRADE = 0.1;
    static constexpr double SPAN_GRADE = 0.03;
    // A ground road whose ends lie within this many metres of the ground is at grade.
    static constexpr double GRADE_CLEAR = 2.5;
    // The price of a metre of road when its type does not exist.
    static constexpr double ROAD_COST_PER_M = 8.0;
    // Why a road is refused that cannot meet the roads it crosses within the ramp grade.
    static constexpr std::string_view CROSSINGS_TOO_STEEP = "too steep to meet the roads it crosses";

    // The type of an id, the default type for the empty id; null when missing.
    static const RoadTypes::RoadType* find_type(std::string_view type_id);
    // The type's full width; DEFAULT_WIDTH when the type does not exist.
    static double road_width(std::string_view type_id = "");
    // Plan length times the type's cost per metre (8 when it does not exist), without grades.
    static double road_cost(std::span<const glm::dvec2> points, std::string_view type_id = "");
    // Metres priced as ground metres: raised and tunnel metres weighed by their cost factors.
    static double priced_length(const GradeLengths& grade);
    // Whole dollars of changing a road from one cost per metre to another
    // over a priced length: nothing for a cheaper or equal type.
    static std::int64_t upgrade_price(double current_cost, double new_cost, double priced_length);

    // The height above the ground of what a road end at p would join (the
    // node, else the point of a segment, whose height is closest to want),
    // or nothing when it would join nothing.
    static std::optional<double> joined_height(const City& city, glm::dvec2 p, double want);
    // joined_height, or want when the end joins nothing.
    static double end_height(const City& city, glm::dvec2 p, double want);
    // The profile of a new road along the plan points at a level (the plan's points).
    static std::vector<glm::dvec3> profile(const City& city, std::span<const glm::dvec2> points, RoadLevel level = RoadLevel::GROUND);
    // The road as add_road would build it: its type, profile, joins, land
    // check, grade lengths and price. The reasons come in this order:
    // "unknown road type", "unknown road level", CROSSINGS_TOO_STEEP, then
    // the land check's.
    static RoadPlan plan(const City& city, std::span<const glm::dvec2> points, std::string_view type_id = "",
                         RoadLevel level = RoadLevel::GROUND);
    // Empty when the road fits the land, else the reason: "outside the city's
    // land", "water" or "too steep". Raised and tunnelled points need owned
    // land only; at-grade stretches must keep off water and steep slopes.
    static std::string check_road(const City& city, std::span<const glm::dvec3> p3, double width);
    // One byte a piece: 1 where check_road of that two-point piece fails.
    static std::vector<std::uint8_t> bad_pieces(const City& city, std::span<const glm::dvec3> p3, double width);
    // The price in dollars of the road as add_road would build it (the plan's price).
    static double road_price(const City& city, std::span<const glm::dvec2> points, std::string_view type_id = "",
                             RoadLevel level = RoadLevel::GROUND);
};

}  // namespace quarrow
