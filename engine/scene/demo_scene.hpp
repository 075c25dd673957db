#pragma once
#include <memory>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/environment.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/shader.hpp"

namespace engine {

class Camera;
class DirectionalLight;
class InstancedMesh;
class MeshInstance;

// A small lit scene that shows every part of the 3D layer: a box on a wide
// ground plane casting the sun's shadow, three instanced boxes with their own
// colours, a translucent strip over the ground, and depth fog that swallows
// the distant ground. The ground and boxes use a map-like shader that greys
// them by the shader global "map_saturation". Used for screenshots before the
// game's own scene exists, and by the rendering tests.
struct DemoScene {
    static constexpr float GROUND_HALF = 1500.0f;        // ground from -1500 to 1500 m
    static constexpr glm::vec3 BOX_CENTER{0.0f, 5.0f, 0.0f};
    static constexpr float BOX_SIZE = 10.0f;
    static constexpr glm::vec3 INSTANCE_POSITIONS[3] = {
        {-18.0f, 2.0f, 12.0f}, {-10.0f, 2.0f, 12.0f}, {-2.0f, 2.0f, 12.0f}};
    static constexpr float INSTANCE_SIZE = 4.0f;
    static constexpr glm::vec4 INSTANCE_COLORS[3] = {
        {0.9f, 0.15f, 0.1f, 1.0f}, {0.15f, 0.8f, 0.2f, 1.0f}, {0.15f, 0.3f, 0.95f, 1.0f}};
    static constexpr glm::vec4 GROUND_COLOR{0.62f, 0.6f, 0.55f, 1.0f};
    static constexpr glm::vec4 STRIP_COLOR{0.1f, 0.2f, 0.95f, 0.5f};
    static constexpr float STRIP_Z0 = 22.0f;             // strip from z 22 to 26 m, x -20 to 20 m
    static constexpr float STRIP_Z1 = 26.0f;
    static constexpr float STRIP_HALF_X = 20.0f;
    static constexpr glm::vec3 SUN_DIRECTION{0.55f, -0.7f, -0.45f};  // where sunlight travels
    static constexpr glm::vec3 CAMERA_POSITION{8.0f, 28.0f, 62.0f};
    static constexpr glm::vec3 CAMERA_TARGET{-4.0f, 0.0f, 6.0f};
    static constexpr glm::vec3 FOG_COLOR{0.85f, 0.9f, 0.95f};
    static constexpr float FOG_BEGIN = 180.0f;
    static constexpr float FOG_END = 420.0f;

    struct Parts {
        Node* root = nullptr;
        Camera* camera = nullptr;
        DirectionalLight* sun = nullptr;
        MeshInstance* ground = nullptr;
        MeshInstance* box = nullptr;
        MeshInstance* strip = nullptr;
        InstancedMesh* instances = nullptr;
        std::shared_ptr<Environment> environment;
    };

    // Declares "map_saturation" (default 1) when it is not yet declared.
    static std::unique_ptr<Node> build(Parts* parts = nullptr);
    // The map-like shader: linear vertex colours greyed by map_saturation.
    static std::shared_ptr<Shader> map_shader();
};

}  // namespace engine
