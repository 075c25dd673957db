#pragma once
#include <memory>
#include <vector>

#include "engine/scene/texture.hpp"
#include "engine/scene/ui/color.hpp"

namespace engine::ui {

// Colours along a line: stops at offsets 0..1, mixed linearly between them
// (the first colour before the first stop, the last after the last).
struct Gradient {
    struct Stop {
        float offset = 0.0f;
        Color color;
    };
    std::vector<Stop> stops;

    Gradient() = default;
    explicit Gradient(std::vector<Stop> s);
    // Evenly spaced stops (0, 0.5, 1 for three colours).
    static Gradient even(const std::vector<Color>& colors);

    Color at(float t) const;
    // A texture one texel high and `width` wide (1 to 4096), filtered
    // linearly, for stretching over a bar.
    std::shared_ptr<Texture> texture(int width = 64) const;
};

}  // namespace engine::ui
