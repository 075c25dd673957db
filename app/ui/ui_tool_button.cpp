/*
 * Draws a toolbar button from a cached text layout and an optional icon, both in the one colour
 * that the draw mode picks. A new label drops the layout, and label_layout builds it again when
 * draw next asks for it. The positions of icon and label are recorded while drawing, so after a
 * resize they lag until the next draw.
 */
#include "app/ui/ui_tool_button.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"

namespace quarrow {

using UiColor = engine::ui::Color;

UiToolButton::UiToolButton(std::string label, std::string_view icon_name, glm::vec2 min_size)
    : Button({}, "ToolButton"), min_size_(min_size) {
    set_label(std::move(label));
    if (!icon_name.empty()) glyph_ = UiIcons::icon(icon_name, UiKit::ICON);
}

void UiToolButton::set_label(std::string label) {
    // An unchanged label stops here, which saves a new measurement and a redraw.
    if (label == label_) return;
    label_ = std::move(label);
    set_tooltip_text(label_);
    layout_valid_ = false;
    update_minimum_size();
    queue_redraw();
}

void UiToolButton::set_glyph(std::shared_ptr<const engine::ui::Sprite> glyph) {
    glyph_ = std::move(glyph);
    queue_redraw();
}

const engine::ui::TextLayout& UiToolButton::label_layout() const {
    if (!layout_valid_) {
        engine::ui::TextStyle style;
        style.size = FONT_SIZE;
        layout_ = engine::ui::TextLayout(UiTokens::font(), label_, style);
        layout_valid_ = true;
    }
    return layout_;
}

glm::vec2 UiToolButton::compute_minimum_size() const {
    const float text_w = UiTokens::font()->width(label_, static_cast<float>(FONT_SIZE));
    // The width grows with the label, the height does not. A text 60.2 wide gives ceil(68.2) = 69,
    // which wins over a min_size_.x of 64.
    return glm::vec2(std::max(min_size_.x, std::ceil(text_w + 8.0f)), min_size_.y);
}

UiColor UiToolButton::ink() const {
    // The same state as the box (current_box): a held "on" tool shows the
    // box and the ink of the look it would take when let go.
    switch (draw_mode()) {
        case DrawMode::Disabled: return UiTokens::INK_OFF;
        case DrawMode::Pressed:
        case DrawMode::HoverPressed: return UiTokens::INK_ON_ACCENT;
        default: return UiTokens::INK;
    }
}

void UiToolButton::draw(engine::ui::Canvas& canvas) {
    const glm::vec2 sz = size();
    if (auto box = current_box()) box->draw(canvas, engine::Rect2(glm::vec2(0.0f), sz));
    const UiColor c = ink();
    const auto& text = label_layout();
    const float icon = static_cast<float>(UiKit::ICON);
    const float line_h = UiTokens::font()->height(static_cast<float>(FONT_SIZE));
    const float top = std::floor((sz.y - (icon + GAP + line_h)) / 2.0f);
    // Set even without a glyph: the label then keeps its place below the empty room.
    glyph_rect_ = engine::Rect2(std::floor((sz.x - icon) / 2.0f), top, icon, icon);
    if (glyph_) canvas.sprite(*glyph_, glyph_rect_, c);
    label_pos_ = glm::vec2(std::floor((sz.x - text.size().x) / 2.0f), top + icon + GAP);
    canvas.text(text, label_pos_, c);
}

}  // namespace quarrow
