#pragma once
#include <memory>

#include <glm/vec3.hpp>

namespace engine {

// Background, ambient light and depth fog of the 3D scene. Colours are sRGB.
// Fog: amount = fog_density x ((d - begin) / (end - begin)) ^ fog_curve,
// clamped to 0..1 over the view distance d, mixing toward fog_color.
struct Environment {
    glm::vec3 background{0.62f, 0.72f, 0.80f};
    glm::vec3 ambient_color{0.45f, 0.5f, 0.55f};
    float ambient_energy = 1.0f;

    bool fog_enabled = false;
    glm::vec3 fog_color{0.87f, 0.91f, 0.94f};
    float fog_density = 1.0f;       // the amount reached at fog_depth_end
    float fog_depth_begin = 100.0f;
    float fog_depth_end = 1000.0f;
    float fog_curve = 1.0f;

    static std::shared_ptr<Environment> create() { return std::make_shared<Environment>(); }
    // The fog amount at distance d from the camera.
    float fog_amount(float d) const;
};

}  // namespace engine
