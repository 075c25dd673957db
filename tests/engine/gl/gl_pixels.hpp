#pragma once
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/camera.hpp"
#include "engine/scene/image.hpp"

namespace quarrow::testing {

// A read pixel as "(r, g, b)" for failure messages.
inline std::string show(glm::u8vec4 c) {
    return std::string("(").append(std::to_string(c.r)) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The summed red, green and blue distance in levels between a read pixel and
// a colour with r, g, b channels 0..1 (an interface colour or a glm vector).
template <class C>
int diff(glm::u8vec4 a, const C& b) {
    return std::abs(int(a.r) - int(std::lround(b.r * 255))) + std::abs(int(a.g) - int(std::lround(b.g * 255))) +
           std::abs(int(a.b) - int(std::lround(b.b * 255)));
}

// The pixel of a frame where a world point shows through the camera; nothing
// when the point lies behind the camera or outside the frame.
inline std::optional<glm::u8vec4> pixel_at(const engine::Image& img, const engine::Camera& camera,
                                           const glm::vec3& world) {
    const auto p = camera.unproject_position(world, glm::vec2(float(img.width), float(img.height)));
    if (!p || p->x < 0 || p->y < 0 || p->x >= float(img.width) || p->y >= float(img.height)) return std::nullopt;
    return img.at(int(p->x), int(p->y));
}

}  // namespace quarrow::testing
