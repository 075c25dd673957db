/*
 * Draws a text in the colour of the button's state and hands its address to the platform when
 * clicked. The address is not drawn or measured, so changing it needs no redraw, while a new text
 * asks for both a new size and a redraw.
 */
#include "engine/scene/ui/link_button.hpp"

#include <cmath>

#include "engine/scene/ui/platform.hpp"

namespace engine::ui {

LinkButton::LinkButton(std::string text, std::string uri, std::string name)
    : BaseButton(std::move(name)), text_(std::move(text)), uri_(std::move(uri)) {}

void LinkButton::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    update_minimum_size();
    queue_redraw();
}

glm::vec2 LinkButton::compute_minimum_size() const {
    auto font = theme_font();
    const float s = static_cast<float>(theme_font_size());
    // Rounded up so that a fractional width such as 80.3 gets 81 pixels and not a box slightly too
    // narrow.
    return glm::vec2(std::ceil(font->width(text_, s)), std::ceil(font->height(s)));
}

void LinkButton::draw(Canvas& canvas) {
    auto font = theme_font();
    const int s = theme_font_size();
    Color c = theme_color("font_color");
    switch (draw_mode()) {
        case DrawMode::Hover: c = theme_color("font_hover_color"); break;
        case DrawMode::Pressed:
        case DrawMode::HoverPressed: c = theme_color("font_pressed_color"); break;
        case DrawMode::Disabled: c = theme_color("font_disabled_color"); break;
        case DrawMode::Normal: break;
    }
    const float ascent = font->ascent(static_cast<float>(s));
    canvas.string(font, glm::vec2(0.0f, ascent), text_, s, c);
    const bool line = underline == Underline::Always || (underline == Underline::OnHover && is_hovered());
    if (line) {
        const float w = font->width(text_, static_cast<float>(s));
        // One pixel high, two below the rounded-down ascent: an ascent of 12.6 puts the line at y
        // 14.
        canvas.rect(Rect2(0.0f, std::floor(ascent) + 2.0f, w, 1.0f), c);
    }
}

void LinkButton::on_clicked() {
    if (!uri_.empty()) Platform::current().open_url(uri_);
}

}  // namespace engine::ui
