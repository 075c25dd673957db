#pragma once
#include <cstddef>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/aabb.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/mesh.hpp"

namespace engine {

class SceneTree;
class Camera;
class InstancedMesh;
class DirectionalLight;

// One surface to draw: once at model, or the drawn instances of an
// instanced mesh placed by model.
struct DrawItem {
    const Mesh* mesh = nullptr;
    std::size_t surface_index = 0;
    const InstancedMesh* instanced = nullptr;
    glm::mat4 model{1.0f};
    int instances = 1;
    float distance = 0.0f;  // camera to the centre of the surface's box
    Aabb world_box;

    const Surface& surface() const { return mesh->surface(surface_index); }
};

struct LightItem {
    const DirectionalLight* light = nullptr;
    glm::vec3 direction{0.0f, -1.0f, 0.0f};  // where the light travels (unit)
    glm::vec3 color{1.0f};                   // sRGB
    float energy = 1.0f;
};

// The view of the one directional shadow map: an orthographic box around
// the camera's view out to the shadow distance, reaching back toward the
// light so that casters behind the view still cast.
struct ShadowView {
    bool enabled = false;
    int light_index = -1;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    float texel_world = 1.0f;   // metres per shadow-map texel
    float depth_range = 1.0f;   // metres from depth 0 to depth 1

    // The box around the view slice [near, distance] of a camera at
    // camera_world, snapped to whole texels so that it does not shimmer.
    static ShadowView fit(const glm::mat4& camera_world, float fov_deg, float aspect, float near,
                          float distance, const glm::vec3& light_direction, int map_size);
};

// What one frame draws, gathered from the tree on the CPU: culled against
// the camera (and the shadow box), sorted, and with lights, environment and
// shadow view. The backend only walks these lists.
struct RenderList {
    static constexpr std::size_t MAX_LIGHTS = 4;

    bool has_camera = false;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 camera_position{0.0f};
    float near = 0.5f;
    float far = 4000.0f;

    // Opaque surfaces grouped by shader and mesh; translucent ones by
    // order, then farthest first.
    std::vector<DrawItem> opaque;
    std::vector<DrawItem> translucent;
    std::vector<DrawItem> shadow_casters;
    // The far slice of a light with two shadow splits: its own view, from
    // shadow_split metres of view depth on, and its own casters. Split 0
    // (shadow, shadow_casters) then covers the view up to shadow_split.
    ShadowView shadow_far;
    std::vector<DrawItem> shadow_casters_far;
    float shadow_split = 0.0f;
    std::vector<LightItem> lights;
    Environment environment;  // a copy; the default when the tree has none
    bool has_environment = false;
    ShadowView shadow;
    std::size_t culled = 0;

    // Fills the lists for a viewport of that size (pixels); vectors keep
    // their storage between frames.
    void build(const SceneTree& tree, glm::vec2 viewport);
    void clear();

    // Scratch for build: every shadow caster before the shadow box culls it.
    std::vector<DrawItem> shadow_candidates;
};

}  // namespace engine
