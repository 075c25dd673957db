#pragma once
// Small helpers shared by the road edit, profile, snapping and layout tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/city/city.hpp"

namespace quarrow::road_fixtures {

using Line = std::vector<glm::dvec2>;
using Points = std::vector<glm::dvec3>;

inline double deg(double d) { return d * std::numbers::pi / 180.0; }

// The point len metres from the origin in the direction d degrees.
inline glm::dvec2 polar(double d, double len, glm::dvec2 from = {0.0, 0.0}) {
    return from + glm::dvec2{std::cos(deg(d)), std::sin(deg(d))} * len;
}

// A hilly terrain whose heights follow f(x, y) at every sample.
template <typename F>
CityTerrain shaped(F f) {
    CityTerrain t;
    for (int j = 0; j < CityTerrain::SIDE; ++j) {
        for (int i = 0; i < CityTerrain::SIDE; ++i) {
            const glm::dvec2 p = CityTerrain::sample_pos(i, j);
            t.set_sample(i, j, f(p.x, p.y));
        }
    }
    t.refresh();
    return t;
}

// Adds a road and answers the ids of the segments it made.
inline std::vector<knotwork::SegmentId> road(City& city, const Line& line, std::string_view type = "") {
    const City::EditResult r = city.add_road(line, type);
    EXPECT_TRUE(r.ok) << r.error;
    return r.segments;
}

// The profile's plan points.
inline Points flat_points(const Line& line, double z = 0.0) {
    Points out;
    for (const glm::dvec2& p : line) out.emplace_back(p.x, p.y, z);
    return out;
}

}  // namespace quarrow::road_fixtures
