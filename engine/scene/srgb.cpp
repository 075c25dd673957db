/*
 * Decodes stored sRGB channels to linear light, the vector form channel by channel through the
 * scalar one.
 */
#include "engine/scene/srgb.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

float srgb_to_linear(float c) {
    // Negative input takes the linear branch, so the clamp is needed only there and pow never sees
    // it.
    return c <= 0.04045f ? std::max(c, 0.0f) / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

glm::vec3 srgb_to_linear(const glm::vec3& c) {
    return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)};
}

}  // namespace engine
