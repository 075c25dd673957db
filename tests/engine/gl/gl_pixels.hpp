#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/rect2.hpp"
#include "engine/scene/srgb.hpp"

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

// The summed red, green and blue distance in levels between two read pixels.
inline int spread(glm::u8vec4 a, glm::u8vec4 b) {
    return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b));
}

// How many pixels of a rectangle of the frame (window pixels) lie within
// tolerance of a colour.
template <class C>
int count_near(const engine::Image& img, const engine::Rect2& r, const C& c, int tolerance) {
    int n = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y) {
        for (int x = int(r.position.x); x < int(r.end().x); ++x) {
            if (diff(img.at(x, y), c) < tolerance) ++n;
        }
    }
    return n;
}

// The pixel of a frame where a world point shows through the camera; nothing
// when the point lies behind the camera or outside the frame.
inline std::optional<glm::u8vec4> pixel_at(const engine::Image& img, const engine::Camera& camera,
                                           const glm::vec3& world) {
    const auto p = camera.unproject_position(world, glm::vec2(float(img.width), float(img.height)));
    if (!p || p->x < 0 || p->y < 0 || p->x >= float(img.width) || p->y >= float(img.height)) return std::nullopt;
    return img.at(int(p->x), int(p->y));
}

// The standard sRGB curve, both ways: decode answers linear light, encode
// output levels 0..255.
inline glm::vec3 decode(const glm::vec3& c) { return engine::srgb_to_linear(c); }
inline glm::vec3 decode(glm::u8vec4 c) { return decode(glm::vec3(c) / 255.0f); }
inline float encode(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return 255.0f * (c < 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f);
}
inline glm::vec3 encode(const glm::vec3& c) { return {encode(c.r), encode(c.g), encode(c.b)}; }

// Fails unless every channel of a read pixel lies within tolerance levels of want.
inline void expect_levels(glm::u8vec4 got, const glm::vec3& want, float tolerance, std::string_view what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(float(got[k]), want[k], tolerance)
            << what << ": channel " << k << " of " << show(got) << " against (" << want.r << ", " << want.g
            << ", " << want.b << ")";
    }
}

// The linear light on a surface facing along normal: the ambient plus every
// light's colour x energy x the cosine toward it, less the share a shadow
// takes of each shadow-casting light when the surface lies in shadow.
inline glm::vec3 light_sum(const engine::Environment& env, std::span<engine::DirectionalLight* const> lights,
                           const glm::vec3& normal = {0.0f, 1.0f, 0.0f}, bool shadowed = false) {
    glm::vec3 sum = decode(env.ambient_color) * env.ambient_energy;
    for (const engine::DirectionalLight* light : lights) {
        const float share = shadowed && light->shadow ? 1.0f - light->shadow_opacity : 1.0f;
        sum += decode(light->color) * light->energy * share * std::max(0.0f, glm::dot(normal, -light->direction()));
    }
    return sum;
}

// The output levels of a lit surface of stored colour col facing along normal.
template <class C>
glm::vec3 lit_levels(const C& col, const engine::Environment& env, std::span<engine::DirectionalLight* const> lights,
                     const glm::vec3& normal = {0.0f, 1.0f, 0.0f}, bool shadowed = false) {
    return encode(decode(glm::vec3(col.r, col.g, col.b)) * light_sum(env, lights, normal, shadowed));
}

}  // namespace quarrow::testing
