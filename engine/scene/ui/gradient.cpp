/*
 * Evaluates a list of colour stops at a position, or bakes it into a one-row texture by sampling
 * at() for each texel. at() relies on the ascending order that the constructor sets up, so code
 * that edits stops directly must keep it.
 */
#include "engine/scene/ui/gradient.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

Gradient::Gradient(std::vector<Stop> s) : stops(std::move(s)) {
    // The stable sort keeps stops with equal offsets in the order given, which makes a hard edge:
    // with green then blue at 0.5, at(0.5) is green and anything just above starts from blue.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.offset < b.offset; });
}

Gradient Gradient::even(const std::vector<Color>& colors) {
    std::vector<Stop> s;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // A single colour sits at 0, which avoids dividing by zero.
        const float t = colors.size() > 1 ? static_cast<float>(i) / static_cast<float>(colors.size() - 1) : 0.0f;
        s.push_back({t, colors[i]});
    }
    return Gradient(std::move(s));
}

Color Gradient::at(float t) const {
    if (stops.empty()) return Color::transparent();
    // The negated test also sends NaN to the first colour.
    if (!(t > stops.front().offset)) return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].offset) {
            const float span = stops[i].offset - stops[i - 1].offset;
            const float k = span > 0.0f ? (t - stops[i - 1].offset) / span : 1.0f;
            return Color::lerp(stops[i - 1].color, stops[i].color, k);
        }
    }
    return stops.back().color;
}

std::shared_ptr<Texture> Gradient::texture(int width) const {
    width = std::clamp(width, 1, 4096);
    auto tex = std::make_shared<Texture>(width, 1);
    auto px = tex->edit_pixels();
    for (int x = 0; x < width; ++x) {
        // Texel centres: the first and last texels hold the end colours.
        const float t = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f;
        const Color c = at(t);
        // Rounds to the nearest byte after clamping: 0.5 gives 127.5, stored as 128.
        const auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        px[static_cast<std::size_t>(x) * 4] = q(c.r);
        px[static_cast<std::size_t>(x) * 4 + 1] = q(c.g);
        px[static_cast<std::size_t>(x) * 4 + 2] = q(c.b);
        px[static_cast<std::size_t>(x) * 4 + 3] = q(c.a);
    }
    tex->filter = Texture::Filter::Linear;
    return tex;
}

}  // namespace engine::ui
