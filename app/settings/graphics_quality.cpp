/*
 * Applies a graphics level to the viewport's render settings, the sun with its sky fill, and the
 * building models. The light's look is recorded the first time set_shadows runs on a sun, and each
 * later level is derived from that record. Code that sets up the light's starting look must
 * therefore run before the first level is applied.
 */
#include "app/settings/graphics_quality.hpp"

#include <algorithm>

#include "app/city/buildings/building_models.hpp"
#include "app/city/view/city_view.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {

namespace {

// What the sun (and its sky fill) looked like before any level touched it,
// kept as a child of the sun so that it lives and goes with the light.
class FirstLight : public engine::Node {
public:
    // first_light finds the record again by this name.
    static constexpr std::string_view NAME = "FirstLight";
    FirstLight() : engine::Node(std::string(NAME)) {}

    float sun_energy = 1.0f;
    engine::Transform3D sun_placement;
    bool has_fill = false;
    float fill_energy = 1.0f;
};

engine::DirectionalLight* sky_fill_of(const engine::DirectionalLight& sun) {
    // The fill is looked up under the sun's parent, so a sun without a parent has none.
    const engine::Node* parent = sun.parent();
    return parent ? parent->find<engine::DirectionalLight>(GraphicsQuality::SKY_FILL, false) : nullptr;
}

FirstLight& first_light(engine::DirectionalLight& sun) {
    // An existing record is returned untouched; capturing again would take an already adjusted
    // light for the first one.
    if (auto* kept = sun.find<FirstLight>(FirstLight::NAME, false)) return *kept;
    auto first = std::make_unique<FirstLight>();
    first->sun_energy = sun.energy;
    first->sun_placement = sun.transform();
    if (const auto* fill = sky_fill_of(sun)) {
        first->has_fill = true;
        first->fill_energy = fill->energy;
    }
    return *sun.add_child(std::move(first));
}

}  // namespace

int GraphicsQuality::clamp(int q) { return std::clamp(q, LOW, HIGH); }

void GraphicsQuality::set_shadows(engine::DirectionalLight& sun, int q) {
    q = clamp(q);
    const auto i = static_cast<std::size_t>(q);
    const FirstLight& first = first_light(sun);
    // A fill that was absent at capture has no recorded energy and is left alone.
    engine::DirectionalLight* fill = first.has_fill ? sky_fill_of(sun) : nullptr;
    // Every level starts from the first light, so switching never compounds.
    sun.set_transform(first.sun_placement);
    sun.energy = first.sun_energy;
    if (fill) fill->energy = first.fill_energy;
    sun.shadow = SHADOWS[i];
    // A level without shadows ends here, with placement and energies back at their first values.
    if (!SHADOWS[i]) return;
    // The gain multiplies the recorded energy, not the current one, so applying a level twice
    // gives the same brightness.
    sun.energy = first.sun_energy * SHADOW_SUN_GAIN;
    sun.shine_along(-SHADOW_SUN_DIR);
    if (fill) fill->energy = first.fill_energy * SHADOW_FILL_GAIN;
    // The shadow map settings belong to the tree, so a sun outside one gets only its own shadow
    // values.
    if (auto* tree = sun.tree()) {
        auto& rs = tree->render_settings();
        rs.shadow_map_size = SHADOW_ATLAS[i];
        rs.shadow_16_bits = true;
    }
    sun.shadow_splits = SHADOW_SPLITS[i];
    sun.shadow_max_distance = SHADOW_DISTANCE[i];
    sun.shadow_opacity = SHADOW_OPACITY;
    sun.shadow_blur = SHADOW_BLUR[i];
    sun.shadow_bias = SHADOW_BIAS;
    sun.shadow_normal_bias = SHADOW_NORMAL_BIAS;
}

void GraphicsQuality::apply(int q, engine::SceneTree& viewport, CityView* view) {
    // Clamping comes first because q then indexes the per-level tables and is cast to the models'
    // quality.
    q = clamp(q);
    const auto i = static_cast<std::size_t>(q);
    auto& rs = viewport.render_settings();
    rs.max_fps = MAX_FPS[i];
    rs.scale_3d = SCALE_3D[i];
    rs.msaa = MSAA[i];
    if (auto* sun = viewport.root().find<engine::DirectionalLight>(SUN)) set_shadows(*sun, q);
    const auto level = static_cast<BuildingModels::Quality>(q);
    // With a view the level goes through it; without one it is set on the building models
    // directly.
    if (view) view->set_quality(level);
    else BuildingModels::set_quality(level);
}

}  // namespace quarrow
