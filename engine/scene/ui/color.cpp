/*
 * Reads colours from hexadecimal text and computes lighter, darker and blended ones; lightening
 * and darkening leave alpha alone, while lerp blends it too.
 */
#include "engine/scene/ui/color.hpp"

#include <algorithm>

#include "engine/core/hex_digit.hpp"

namespace engine::ui {

std::optional<Color> Color::parse(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    float ch[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = engine::hex_digit(text[i]);
        const int lo = engine::hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two digits make one byte: "80" is 8 * 16 + 0 = 128, stored as about 0.502. Six digits
        // never reach ch[3], which keeps its 1 and leaves the colour opaque.
        ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color(ch[0], ch[1], ch[2], ch[3]);
}

Color Color::lightened(float amount) const {
    return Color(r + (1.0f - r) * amount, g + (1.0f - g) * amount, b + (1.0f - b) * amount, a);
}

Color Color::darkened(float amount) const {
    const float k = 1.0f - amount;
    return Color(r * k, g * k, b * k, a);
}

Color Color::lerp(const Color& from, const Color& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                 from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t);
}

}  // namespace engine::ui
