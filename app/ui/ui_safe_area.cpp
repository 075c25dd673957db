/*
 * Turns a phone's safe rectangle into the margins the interface keeps free. The current display's
 * rectangle goes through insets, which scales window pixels to viewport units, and then through
 * with_floor; other displays get zeros, without the floor.
 */
#include "app/ui/ui_safe_area.hpp"

#include <algorithm>

#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/screen.hpp"

namespace quarrow {

UiSafeArea::Insets UiSafeArea::insets(const engine::Rect2& safe, glm::vec2 window, glm::vec2 visible) {
    if (!safe.has_area() || !(window.x > 0.0f && window.y > 0.0f)) return {};
    const glm::vec2 k = visible / window;
    Insets out;
    out.left = std::max(0.0f, safe.position.x * k.x);
    // A 1000 x 2000 window shown as 500 x 1000 turns a safe top of 80 into 40.
    out.top = std::max(0.0f, safe.position.y * k.y);
    out.right = std::max(0.0f, (window.x - safe.end().x) * k.x);
    out.bottom = std::max(0.0f, (window.y - safe.end().y) * k.y);
    return out;
}

UiSafeArea::Insets UiSafeArea::current(engine::ui::Gui& gui) {
    const engine::DisplayInfo& d = gui.tree().display();
    if (!d.phone) return {};
    return with_floor(insets(engine::ui::Screen::safe_rect(d), glm::vec2(d.size), gui.viewport_size()));
}

UiSafeArea::Insets UiSafeArea::with_floor(Insets in) {
    in.bottom = std::max(in.bottom, BOTTOM_FLOOR);
    return in;
}

}  // namespace quarrow
