#pragma once
#include <array>
#include <string>
#include <vector>

#include "app/city/kinds/road_level.hpp"

#include <glm/vec3.hpp>

#include "app/city/roads/road_types.hpp"

namespace quarrow {

// A new road as it would be built: its height profile, whether it may be
// built, its grade lengths and its price. One call works it out
// (City::plan_road); the road tool's preview shows it and add_road builds
// exactly these points, so what is previewed, checked, priced and built is
// one and the same.
struct [[nodiscard]] RoadPlan {
    // Metres at grade, raised and in tunnel.
    using GradeLengths = std::array<double, 3>;

    // Null for a type id that does not exist.
    const RoadTypes::RoadType* type = nullptr;
    RoadLevel level = RoadLevel::GROUND;
    // The profile: (x, y, height) points. Where the road crosses another
    // within the meeting height it joins it, and the profile then holds the
    // crossing as a point at that road's height, with ramps to it.
    std::vector<glm::dvec3> points;
    // The places along the road (metres from its start) where it joins a
    // road it crosses at that road's height.
    std::vector<double> joins;
    // "" when the road may be built, else the reason.
    std::string error;
    GradeLengths grade{0.0, 0.0, 0.0};
    // Dollars: the type's cost per metre (8 for a type that does not exist)
    // times the priced length; callers charge its ceiling.
    double price = 0.0;

    bool ok() const { return error.empty(); }
};

}  // namespace quarrow
