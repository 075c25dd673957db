#pragma once
#include <glm/vec3.hpp>

#include "engine/scene/node3d.hpp"

namespace engine {

// Sunlight shining along -z of the node's global transform. Colour is sRGB;
// light adds colour (linear) x energy x max(0, n . to_light).
class DirectionalLight : public Node3D {
public:
    using Node3D::Node3D;

    glm::vec3 color{1.0f};
    float energy = 1.0f;

    // One light of the scene (the first visible one with shadow on) casts
    // the shadow map, when the render settings allow shadows.
    bool shadow = false;
    float shadow_opacity = 1.0f;       // share of this light that a shadow takes away
    float shadow_bias = 0.08f;         // metres along the light
    float shadow_normal_bias = 1.5f;   // in shadow-map texels along the surface normal
    float shadow_max_distance = 450.0f;  // metres from the camera covered by the map
    float shadow_blur = 1.0f;          // filter radius in texels
    // 1: one map over the whole shadow distance; 2: the view split in two
    // slices by depth, the near one (up to shadow_split_share of the
    // distance) sharper, each in its own half of the shadow atlas.
    int shadow_splits = 1;
    float shadow_split_share = 0.3f;

    // The world direction the light travels (unit).
    glm::vec3 direction() const;
    // Turns the light so that it shines along dir (world; any length > 0).
    void shine_along(const glm::vec3& dir);
};

}  // namespace engine
