/*
 * Asks for the theme's separation across the line and nothing along it, so its length comes from
 * the size it is given.
 */
#include "engine/scene/ui/separator.hpp"

#include <cmath>

namespace engine::ui {

Separator::Separator(bool vertical, std::string name) : Control(std::move(name)), vertical_(vertical) {
    set_mouse_filter(MouseFilter::Ignore);
}

glm::vec2 Separator::compute_minimum_size() const {
    const float s = theme_constant("separation");
    return vertical_ ? glm::vec2(s, 0.0f) : glm::vec2(0.0f, s);
}

void Separator::draw(Canvas& canvas) {
    auto box = theme_stylebox("separator");
    if (!box) return;
    const glm::vec2 s = size();
    // Flooring puts the line on a whole pixel of the control: a height of 5 gives y = 2.
    const Rect2 line = vertical_ ? Rect2(std::floor(s.x * 0.5f), 0.0f, 1.0f, s.y) : Rect2(0.0f, std::floor(s.y * 0.5f), s.x, 1.0f);
    canvas.style_box(*box, line);
}

}  // namespace engine::ui
