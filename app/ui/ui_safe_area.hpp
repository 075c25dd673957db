#pragma once
#include <glm/vec2.hpp>

#include "engine/scene/rect2.hpp"

namespace engine::ui {
class Gui;
}

namespace quarrow {

// The screen's insets on phones (notches, rounded corners, the gesture bar),
// in the viewport's own units.
struct UiSafeArea {
    static constexpr float BOTTOM_FLOOR = 16.0f;

    struct Insets {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        bool operator==(const Insets&) const = default;
    };

    // The insets of a safe rectangle in a window, scaled to the visible
    // size; all 0 when either has no area.
    static Insets insets(const engine::Rect2& safe, glm::vec2 window, glm::vec2 visible);
    // The display's insets on a phone (with the floor); all 0 elsewhere.
    static Insets current(engine::ui::Gui& gui);
    // A copy whose bottom leaves at least BOTTOM_FLOOR above the gesture bar.
    static Insets with_floor(Insets in);
};

}  // namespace quarrow
