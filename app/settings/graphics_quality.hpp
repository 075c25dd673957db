#pragma once
#include <array>
#include <string_view>

#include <glm/vec3.hpp>

#include "knotwork/render/traffic_palette.hpp"

namespace engine {
class DirectionalLight;
class SceneTree;
}  // namespace engine

namespace quarrow {

class CityView;

// The three graphics levels, 0 Low, 1 Medium, 2 High (each table is indexed
// by level), and how a level is put on the scene: the frame-rate cap, the
// 3D scale and multisampling of the viewport, the sun's shadows and the
// city view's building meshes. Switching levels never compounds: the sun's
// first energy and placement (and the sky fill's energy) are remembered on
// the light the first time and every level starts from them.
class GraphicsQuality {
public:
    static constexpr int LOW = 0;
    static constexpr int MEDIUM = 1;
    static constexpr int HIGH = 2;
    static constexpr int LEVELS = 3;

    static constexpr std::array<std::string_view, LEVELS> NAMES = {"Low", "Medium", "High"};
    static constexpr std::array<int, LEVELS> MAX_FPS = {30, 0, 0};  // 0: no cap
    static constexpr std::array<float, LEVELS> SCALE_3D = {0.75f, 1.0f, 1.0f};
    static constexpr std::array<int, LEVELS> MSAA = {0, 0, 2};
    static constexpr std::array<bool, LEVELS> SHADOWS = {false, true, true};
    static constexpr std::array<int, LEVELS> SHADOW_ATLAS = {1024, 2048, 4096};  // pixels (Low: not applied)
    static constexpr std::array<float, LEVELS> SHADOW_DISTANCE = {0.0f, 450.0f, 800.0f};  // m (Low: not applied)
    // The sun's shadow maps: none, one orthogonal map, two parallel splits.
    static constexpr std::array<int, LEVELS> SHADOW_SPLITS = {0, 1, 2};
    static constexpr std::array<float, LEVELS> SHADOW_BLUR = {0.0f, 1.5f, 1.0f};

    // Common to the levels with shadows.
    static constexpr float SHADOW_OPACITY = 0.75f;
    static constexpr float SHADOW_BIAS = 0.08f;
    static constexpr float SHADOW_NORMAL_BIAS = 1.5f;
    static constexpr float SHADOW_SUN_GAIN = 1.45f;
    static constexpr float SHADOW_FILL_GAIN = 0.45f;
    // From the ground toward the sun (x east, y up, z south).
    static constexpr glm::vec3 SHADOW_SUN_DIR{-0.55f, 0.62f, 0.56f};

    // The lights the levels change: the sun anywhere in the scene, and its
    // sibling sky fill.
    static constexpr std::string_view SUN = knotwork::TrafficPalette::SUN;
    static constexpr std::string_view SKY_FILL = knotwork::TrafficPalette::SKY_FILL;

    static int clamp(int q);

    // Puts level q (clamped) on the viewport: frame-rate cap, 3D scale,
    // multisampling, the sun's shadows (when there is a sun), and the city
    // view's level (none: the building models' own level).
    static void apply(int q, engine::SceneTree& viewport, CityView* view);
    // Shadows on or off for level q (clamped) from the sun's first energy and
    // placement: with shadows the sun is brighter and turned to
    // SHADOW_SUN_DIR, the sky fill dimmer, and the shadow atlas (16-bit),
    // splits, distance, opacity, blur and biases those of the level; without,
    // the first energies and placement come back.
    static void set_shadows(engine::DirectionalLight& sun, int q);
};

}  // namespace quarrow
