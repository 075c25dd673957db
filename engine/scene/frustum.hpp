#pragma once
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/aabb.hpp"

namespace engine {

// The six planes of a view volume, taken from a view-projection matrix
// (OpenGL clip space); each plane keeps the inside at a positive distance.
struct Frustum {
    std::array<glm::vec4, 6> planes{};

    static Frustum from_matrix(const glm::mat4& view_projection);
    // False only when the box lies wholly outside one plane (an invalid box
    // is never inside).
    bool intersects(const Aabb& box) const;
};

}  // namespace engine
