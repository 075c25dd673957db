#pragma once
#include <cstdint>

#include <glm/vec4.hpp>

#include "engine/scene/srgb.hpp"

namespace knotwork {

// Vertex colours are sRGB channels 0..1 with alpha, written as they are
// onto every vertex of a shape; the map shaders linearise them.
using Color = glm::vec4;

// Opaque white.
inline constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};

// A colour from a hex triplet such as 0x7fa65c.
constexpr Color hex(std::uint32_t rgb, float alpha = 1.0f) { return engine::srgb_hex(rgb, alpha); }

// Every channel (alpha too) mixed from a toward b by t.
inline Color mix(const Color& a, const Color& b, float t) {
    return a + (b - a) * t;
}

// Red, green and blue moved the share t of the way to 1; alpha kept.
inline Color lightened(const Color& c, float t) {
    return Color(c.r + (1.0f - c.r) * t, c.g + (1.0f - c.g) * t, c.b + (1.0f - c.b) * t, c.a);
}

// Red, green and blue multiplied by 1 - t; alpha kept.
inline Color darkened(const Color& c, float t) {
    const float k = 1.0f - t;
    return Color(c.r * k, c.g * k, c.b * k, c.a);
}

// Luminance of the stored (sRGB) channels.
inline float luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

}  // namespace knotwork
