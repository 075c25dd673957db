#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/scene/srgb.hpp"

namespace engine::ui {

// An sRGB colour with straight alpha, each channel 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha) {}

    // 0xRRGGBB, fully opaque.
    static constexpr Color rgb(std::uint32_t hex) {
        const glm::vec4 c = srgb_hex(hex);
        return Color(c.x, c.y, c.z, c.w);  // x..w: the members a constant expression may read
    }
    // 0xRRGGBB with an alpha byte.
    static constexpr Color rgba(std::uint32_t hex, std::uint8_t alpha) {
        Color c = rgb(hex);
        c.a = static_cast<float>(alpha) / 255.0f;
        return c;
    }
    static constexpr Color white(float alpha = 1.0f) { return Color(1.0f, 1.0f, 1.0f, alpha); }
    static constexpr Color black(float alpha = 1.0f) { return Color(0.0f, 0.0f, 0.0f, alpha); }
    static constexpr Color transparent() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
    // "#rrggbb", "#rrggbbaa", "rrggbb" ...; none when the text is not a colour.
    static std::optional<Color> parse(std::string_view text);

    // Each of red, green and blue moved that share of the way to 1.
    Color lightened(float amount) const;
    // Each of red, green and blue multiplied by 1 - amount.
    Color darkened(float amount) const;
    constexpr Color with_alpha(float alpha) const { return Color(r, g, b, alpha); }
    // Channel by channel product (a tint or an inherited opacity).
    constexpr Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a * o.a); }
    static Color lerp(const Color& from, const Color& to, float t);

    glm::vec4 vec4() const { return glm::vec4(r, g, b, a); }
    bool operator==(const Color&) const = default;
};

}  // namespace engine::ui
