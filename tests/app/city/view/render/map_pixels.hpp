#pragma once
#include <algorithm>

#include <glm/vec4.hpp>

namespace quarrow::testing {

// What a read pixel of the map shows, told by its colour under the map's
// lights at full saturation.
inline bool looks_like_water(glm::u8vec4 c) { return c.b > c.r + 25 && c.b + 4 >= c.g; }
inline bool looks_like_asphalt(glm::u8vec4 c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return hi - lo < 24 && hi < 150 && hi > 35;
}
inline bool looks_like_marking(glm::u8vec4 c) { return std::min({c.r, c.g, c.b}) > 190; }
inline bool looks_like_dark(glm::u8vec4 c) { return int(c.r) + c.g + c.b < 3 * 55; }
inline bool looks_like_grass(glm::u8vec4 c) { return c.g > c.b + 30 && c.g > c.r + 10; }

}  // namespace quarrow::testing
