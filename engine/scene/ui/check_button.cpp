/*
 * A toggle button whose switch sits at the right end of the content area. The switch size and the
 * separation enter both the minimum size and the room reserved while drawing, so the two sums must
 * stay alike.
 */
#include "engine/scene/ui/check_button.hpp"

#include <algorithm>
#include <cmath>


namespace engine::ui {

CheckButton::CheckButton(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
    set_toggle_mode(true);
    set_alignment(HAlign::Left);
}

std::shared_ptr<const Sprite> CheckButton::switch_icon() const {
    const bool on = is_pressed();
    if (disabled()) return theme_icon(on ? "checked_disabled" : "unchecked_disabled");
    return theme_icon(on ? "checked" : "unchecked");
}

glm::vec2 CheckButton::switch_size() const {
    if (auto icon = switch_icon()) return icon->size;
    return glm::vec2(44.0f, 24.0f);
}

glm::vec2 CheckButton::compute_minimum_size() const {
    glm::vec2 min = Button::compute_minimum_size();
    const glm::vec2 sw = switch_size();
    min.x += sw.x + (text().empty() ? 0.0f : theme_constant("h_separation"));
    auto normal = theme_stylebox("normal");
    // Width adds up, but height takes the larger: a 24 high switch in a box with 8 of vertical
    // padding needs at least 32.
    min.y = std::max(min.y, sw.y + (normal ? normal->minimum_size().y : 0.0f));
    return min;
}

void CheckButton::draw(Canvas& canvas) {
    const glm::vec2 sw = switch_size();
    const float sep = text().empty() ? 0.0f : theme_constant("h_separation");
    const Rect2 inner = draw_box_and_content(canvas, sw.x + sep);
    // Floored to a whole unit: a 25 high icon in 40 high content starts 7 down.
    const Rect2 sw_rect(inner.end().x - sw.x, inner.position.y + std::floor((inner.size.y - sw.y) * 0.5f), sw.x, sw.y);
    if (auto icon = switch_icon()) {
        canvas.sprite(*icon, sw_rect);
        return;
    }
    // No pictures in the theme: a capsule with a knob.
    const bool on = is_pressed();
    const float alpha = disabled() ? 0.5f : 1.0f;
    const float r = sw.y * 0.5f;
    canvas.rounded_rect(sw_rect, Corners(r), (on ? Color::rgb(0x4a90d9) : Color::rgb(0x66747f)).with_alpha(alpha));
    // One radius in from either end: at 44 x 24 the knob centre is at 12 when off and 32 when on.
    const glm::vec2 knob(on ? sw_rect.end().x - r : sw_rect.position.x + r, sw_rect.position.y + r);
    canvas.disc(knob, r - 3.0f, Color::rgb(0xf2f5f7).with_alpha(alpha));
}

}  // namespace engine::ui
