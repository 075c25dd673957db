/*
 * Orientation is the only store of the light's direction: shine_along() turns the node, and
 * direction() reads its -z axis back.
 */
#include "engine/scene/directional_light.hpp"

#include <glm/geometric.hpp>

namespace engine {

glm::vec3 DirectionalLight::direction() const {
    const glm::vec3 d = -global_transform().basis[2];
    const float len = glm::length(d);
    // A basis scaled to zero has no direction, so straight down is returned instead of dividing by
    // zero.
    return len > 0.0f ? d / len : glm::vec3(0.0f, -1.0f, 0.0f);
}

void DirectionalLight::shine_along(const glm::vec3& dir) {
    const Transform3D g = global_transform();
    set_global_transform(Transform3D::looking_at(g.origin, g.origin + dir));
}

}  // namespace engine
