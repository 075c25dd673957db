/*
 * Hands out the materials, lights and environment of the road drawings, each call building new
 * ones from constants with nothing kept between calls.
 */
#include "knotwork/render/traffic_palette.hpp"

#include "knotwork/render/vehicle_kind.hpp"

namespace knotwork {

engine::Material TrafficPalette::lit() { return engine::Material::lit(); }

engine::Material TrafficPalette::see_through(float alpha, int order) {
    return engine::Material::translucent(alpha, order);
}

bool TrafficPalette::is_emergency(int kind) { return kind == VehicleKind::EMERGENCY; }

std::vector<std::unique_ptr<engine::DirectionalLight>> TrafficPalette::lights() {
    std::vector<std::unique_ptr<engine::DirectionalLight>> out;
    auto sun = std::make_unique<engine::DirectionalLight>(SUN);
    sun->color = glm::vec3(1.0f, 0.97f, 0.92f);
    sun->energy = 1.0f;
    sun->shadow = true;
    sun->shadow_opacity = 0.55f;
    // The light travels toward +x, down and toward -z, so shadows fall to the north-east in plan.
    sun->shine_along(glm::vec3(0.42f, -0.82f, -0.39f));
    out.push_back(std::move(sun));
    // A faint light from the opposite sky keeps the shaded sides readable.
    auto fill = std::make_unique<engine::DirectionalLight>(SKY_FILL);
    fill->color = glm::vec3(0.78f, 0.86f, 1.0f);
    fill->energy = 0.22f;
    fill->shadow = false;
    // Roughly the sun's plan direction reversed but still downward, so it reaches walls that the
    // sun leaves dark.
    fill->shine_along(glm::vec3(-0.5f, -0.6f, 0.62f));
    out.push_back(std::move(fill));
    return out;
}

std::shared_ptr<engine::Environment> TrafficPalette::environment() {
    auto env = engine::Environment::create();
    env->background = glm::vec3(0.80f, 0.87f, 0.93f);
    env->ambient_color = glm::vec3(0.50f, 0.53f, 0.58f);
    env->ambient_energy = 0.75f;
    env->fog_enabled = true;
    env->fog_color = glm::vec3(0.87f, 0.91f, 0.94f);
    env->fog_density = 0.5f;
    // A focus at the camera's default distance of 400 lies short of the fog, while one at its
    // default limit of 4000 lies beyond the far end.
    env->fog_depth_begin = 600.0f;
    env->fog_depth_end = 2400.0f;
    return env;
}

}  // namespace knotwork
