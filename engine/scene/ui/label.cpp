/*
 * Shows a text through one cached TextLayout that measuring and drawing share. Setters store their
 * value and, where the layout or size can change, call changed(), which drops the cache and asks
 * for a new minimum size and a redraw. layout_for() then rebuilds the layout when it is next asked
 * for. The returned reference points at the cache itself, so a later request with another width
 * changes what it refers to.
 */
#include "engine/scene/ui/label.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

Label::Label(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
    set_mouse_filter(MouseFilter::Ignore);
}

void Label::changed() {
    layout_valid_ = false;
    update_minimum_size();
    queue_redraw();
}

void Label::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    changed();
}

void Label::set_horizontal_alignment(HAlign a) {
    halign_ = a;
    changed();
}

void Label::set_vertical_alignment(VAlign a) {
    // The layout does not depend on this value: draw() just shifts the finished block, so the
    // cache and the minimum size stay as they are.
    valign_ = a;
    queue_redraw();
}

void Label::set_autowrap(TextWrap w) {
    wrap_ = w;
    changed();
}

void Label::set_clip_text(bool on) {
    clip_ = on;
    changed();
}

void Label::set_text_overrun(TextOverrun o) {
    overrun_ = o;
    changed();
}

void Label::set_max_lines_visible(int n) {
    max_lines_ = std::max(0, n);
    changed();
}

TextStyle Label::style_for(float width) const {
    TextStyle s;
    s.size = theme_font_size();
    s.wrap = wrap_;
    s.overrun = overrun_;
    s.align = halign_;
    s.max_lines = max_lines_;
    s.line_spacing = theme_constant("line_spacing");
    s.width = width;
    return s;
}

const TextLayout& Label::layout_for(float width) const {
    auto font = theme_font();
    const TextStyle style = style_for(width);
    // The text is not part of the comparison, so whoever changes it must clear layout_valid_.
    // Width is part of the style, so asking for another width rebuilds by itself.
    if (!layout_valid_ || layout_font_ != font || !(layout_.style() == style)) {
        layout_ = TextLayout(font, text_, style);
        layout_font_ = font;
        layout_valid_ = true;
    }
    return layout_;
}

const TextLayout& Label::layout() const {
    auto box = theme_stylebox("normal");
    const float margins = box ? box->minimum_size().x : 0.0f;
    const bool limited = wrap_ != TextWrap::Off || clip_ || overrun_ != TextOverrun::None ||
                         halign_ != HAlign::Left;
    // With 200 pixels of size and 16 of margins the text gets 184. A plain left-aligned label
    // passes 0, the same width compute_minimum_size() uses, so both share one layout.
    return layout_for(limited ? std::max(0.0f, size().x - margins) : 0.0f);
}

void Label::size_changed() {
    // Wrapped text grows or shrinks in height with the width.
    if (wrap_ != TextWrap::Off) changed();
}

glm::vec2 Label::compute_minimum_size() const {
    auto box = theme_stylebox("normal");
    const glm::vec2 margins = box ? box->minimum_size() : glm::vec2(0.0f);
    auto font = theme_font();
    const float line_h = font->height(static_cast<float>(theme_font_size()));
    glm::vec2 text(0.0f, line_h);
    if (wrap_ != TextWrap::Off) {
        // As wide as it is given; as high as its lines at that width.
        const TextLayout& l = layout();
        // The width of 1 lets a parent make a wrapped label narrow. The height never falls below
        // one line, so an empty text keeps its row.
        text = glm::vec2(1.0f, std::max(line_h, l.size().y));
    } else {
        const TextLayout& l = layout_for(0.0f);
        text = glm::vec2(std::ceil(l.size().x), std::max(line_h, l.size().y));
        if (clip_ || overrun_ != TextOverrun::None) text.x = 0.0f;
    }
    return text + margins;
}

void Label::draw(Canvas& canvas) {
    auto box = theme_stylebox("normal");
    const Rect2 all({0.0f, 0.0f}, size());
    if (box) canvas.style_box(*box, all);
    const Rect2 inner = box ? box->content_rect(all) : all;
    const TextLayout& l = layout();
    float y = inner.position.y;
    // Rounding down keeps the offset whole: 30 pixels of room and a 17 pixel text give 6, not 6.5.
    // A text taller than the room gets a negative offset and sticks out on both sides.
    if (valign_ == VAlign::Center) y += std::floor((inner.size.y - l.size().y) * 0.5f);
    if (valign_ == VAlign::Bottom) y += inner.size.y - l.size().y;
    if (clip_) canvas.set_clip(inner);
    const float outline = theme_constant("outline_size");
    canvas.text(l, glm::vec2(inner.position.x, y), theme_color("font_color"), outline * 0.5f,
                theme_color("font_outline_color"));
    if (clip_) canvas.set_clip(std::nullopt);
}

}  // namespace engine::ui
