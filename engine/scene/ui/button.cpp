/*
 * Places a button's icon and text on the style box of its state and works out the smallest size
 * they need. Setters store a value and ask for a redraw, and for a new minimum size where the
 * value affects it. Drawing takes box and colours from the same draw mode, then draw_content sets
 * icon and text as one block and records where they went. The text layout is cached and built on
 * demand by text_layout.
 */
#include "engine/scene/ui/button.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace engine::ui {

Button::Button(std::string text, std::string name) : BaseButton(std::move(name)), text_(std::move(text)) {}

void Button::text_changed() {
    // text_layout compares only font and style, so a layout of the old text would pass as current
    // if it were not dropped here.
    layout_ = TextLayout();
    update_minimum_size();
    queue_redraw();
}

void Button::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    text_changed();
}

void Button::set_icon(std::shared_ptr<const Sprite> icon) {
    icon_ = std::move(icon);
    update_minimum_size();
    queue_redraw();
}

void Button::set_flat(bool on) {
    // The minimum size counts the box margins whether the button is flat or not, so a redraw is
    // enough.
    flat_ = on;
    queue_redraw();
}

void Button::set_alignment(HAlign a) {
    align_ = a;
    queue_redraw();
}

void Button::set_icon_alignment(IconAlign a) {
    icon_align_ = a;
    queue_redraw();
}

void Button::set_expand_icon(bool on) {
    expand_icon_ = on;
    update_minimum_size();
    queue_redraw();
}

void Button::set_clip_text(bool on) {
    clip_ = on;
    text_changed();
}

std::shared_ptr<const StyleBox> Button::current_box() const {
    if (flat_) return nullptr;
    switch (draw_mode()) {
        case DrawMode::Normal: return theme_stylebox("normal");
        case DrawMode::Hover: return theme_stylebox("hover");
        case DrawMode::Pressed: return theme_stylebox("pressed");
        case DrawMode::HoverPressed: {
            auto b = theme_stylebox("hover_pressed");
            return b ? b : theme_stylebox("pressed");
        }
        case DrawMode::Disabled: return theme_stylebox("disabled");
    }
    return nullptr;
}

namespace {

const char* state_suffix(BaseButton::DrawMode m, bool focused) {
    switch (m) {
        // Focus changes the colours only in the normal state; hover, pressed and disabled win over
        // it.
        case BaseButton::DrawMode::Normal: return focused ? "focus" : "";
        case BaseButton::DrawMode::Hover: return "hover";
        case BaseButton::DrawMode::Pressed: return "pressed";
        case BaseButton::DrawMode::HoverPressed: return "hover_pressed";
        case BaseButton::DrawMode::Disabled: return "disabled";
    }
    return "";
}

}  // namespace

Color Button::current_font_color() const {
    const std::string s = state_suffix(draw_mode(), has_focus());
    return theme_color(s.empty() ? "font_color" : "font_" + s + "_color");
}

Color Button::current_icon_color() const {
    const std::string s = state_suffix(draw_mode(), has_focus());
    return theme_color("icon_" + (s.empty() ? std::string("normal") : s) + "_color");
}

// Rebuilds the cached layout when font or style differ. The width counts only while clipping, and
// the returned reference shows whatever the latest call laid out.
const TextLayout& Button::text_layout(float width) const {
    TextStyle style;
    style.size = theme_font_size();
    if (clip_) {
        style.width = std::max(0.0f, width);
        style.overrun = TextOverrun::Ellipsis;
    }
    auto font = theme_font();
    if (layout_.font() != font || !(layout_.style() == style)) layout_ = TextLayout(font, text_, style);
    return layout_;
}

glm::vec2 Button::icon_size(float room_height) const {
    if (!icon_) return glm::vec2(0.0f);
    glm::vec2 s = icon_->size;
    // A 64 x 32 icon in 16 pixels of height becomes 32 x 16; an icon_max_width of 24 then makes it
    // 24 x 12.
    if (expand_icon_ && room_height > 0.0f && s.y > 0.0f) s *= room_height / s.y;
    const float cap = theme_constant("icon_max_width");
    if (cap > 0.0f && s.x > cap && s.x > 0.0f) s *= cap / s.x;
    return s;
}

glm::vec2 Button::content_minimum() const {
    auto font = theme_font();
    const float line_h = font->height(static_cast<float>(theme_font_size()));
    glm::vec2 out(0.0f);
    const bool has_text = !text_.empty();
    if (has_text) out = glm::vec2(clip_ ? 0.0f : std::ceil(text_layout(0.0f).size().x), line_h);
    if (icon_) {
        const glm::vec2 is = expand_icon_ ? glm::vec2(0.0f) : icon_size(0.0f);
        out.x += is.x + (has_text ? theme_constant("h_separation") : 0.0f);
        out.y = std::max(out.y, is.y);
    }
    return out;
}

glm::vec2 Button::compute_minimum_size() const {
    glm::vec2 margins(0.0f);
    for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
        // The largest margin per axis is kept, so switching between these states needs no new
        // size: 8 x 4 and 6 x 10 give 8 x 10.
        if (auto b = theme_stylebox(state)) margins = glm::max(margins, b->minimum_size());
    }
    return content_minimum() + margins;
}

void Button::draw(Canvas& canvas) {
    const Rect2 all({0.0f, 0.0f}, size());
    auto box = current_box();
    if (box) canvas.style_box(*box, all);
    if (has_focus()) {
        if (auto f = theme_stylebox("focus")) canvas.style_box(*f, all);
    }
    auto normal = theme_stylebox("normal");
    // A flat button has no box but keeps the margins of the normal one, so its content does not
    // move to the edge.
    const StyleBox* margins = box ? box.get() : normal.get();
    draw_content(canvas, margins != nullptr ? margins->content_rect(all) : all);
}

Rect2 Button::draw_box_and_content(Canvas& canvas, float reserved) {
    const Rect2 all({0.0f, 0.0f}, size());
    if (auto box = current_box()) canvas.style_box(*box, all);
    // The normal box sets the content area in every state, so content and reserved strip stay put
    // when the state changes.
    const Rect2 inner = theme_content_rect("normal");
    draw_content(canvas, Rect2(inner.position, glm::vec2(std::max(0.0f, inner.size.x - reserved), inner.size.y)));
    return inner;
}

void Button::draw_content(Canvas& canvas, const Rect2& r) {
    const bool has_text = !text_.empty();
    const glm::vec2 is = icon_size(r.size.y);
    const float sep = (icon_ && has_text) ? theme_constant("h_separation") : 0.0f;
    const float text_room = std::max(0.0f, r.size.x - is.x - sep);
    const TextLayout& tl = text_layout(text_room);
    const float text_w = has_text ? tl.size().x : 0.0f;
    // With 100 pixels of room, an icon of 16, a gap of 4 and a text of 40, the block is 60 wide
    // and starts at 20 when centred.
    const float block = is.x + sep + text_w;
    float x = r.position.x;
    if (align_ == HAlign::Center) x += std::floor((r.size.x - block) * 0.5f);
    if (align_ == HAlign::Right) x += r.size.x - block;
    // A block wider than the room starts at the left edge and runs over on the right.
    x = std::max(x, r.position.x);
    icon_rect_ = Rect2();
    text_rect_ = Rect2();
    if (icon_) {
        float ix = x;
        if (icon_align_ == IconAlign::Right) ix = x + text_w + sep;
        // An icon is centred on its own only without text; beside text, Center places it like
        // Left.
        if (icon_align_ == IconAlign::Center && !has_text) ix = r.position.x + std::floor((r.size.x - is.x) * 0.5f);
        const float iy = r.position.y + std::floor((r.size.y - is.y) * 0.5f);
        icon_rect_ = Rect2(ix, iy, is.x, is.y);
        canvas.sprite(*icon_, icon_rect_, current_icon_color());
    }
    if (has_text) {
        float tx = x;
        if (icon_ && icon_align_ != IconAlign::Right) tx = x + is.x + sep;
        const float ty = r.position.y + std::floor((r.size.y - tl.size().y) * 0.5f);
        text_rect_ = Rect2(tx, ty, text_w, tl.size().y);
        // Halved below because the canvas takes a radius: 4 becomes 2.
        const float outline = theme_constant("outline_size");
        canvas.text(tl, glm::vec2(tx, ty), current_font_color(), outline * 0.5f, theme_color("font_outline_color"));
    }
}

}  // namespace engine::ui
