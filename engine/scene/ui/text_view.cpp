/*
 * Shows wrapped text that scrolls vertically inside the theme's content rectangle. The layout is
 * built on demand and kept until the text, size or theme changes; scroll limits, drawing and input
 * all go through it. Wheel, drag and keys all end in set_scroll, which is the one place that
 * clamps the position and asks for a redraw when it moves.
 */
#include "engine/scene/ui/text_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/ui/platform.hpp"

namespace engine::ui {

TextView::TextView(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
    set_clip_contents(true);
    set_focus_mode(FocusMode::Click);
}

void TextView::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    // Must precede set_scroll, whose clamping reads the layout and would otherwise measure the old
    // text.
    layout_valid_ = false;
    set_scroll(0.0f);
    // Needed on its own, since set_scroll returns early when the view is already at the top.
    queue_redraw();
}

Rect2 TextView::inner() const {
    return theme_content_rect("normal");
}

const TextLayout& TextView::layout() const {
    if (!layout_valid_) {
        TextStyle style;
        style.size = theme_font_size();
        style.wrap = TextWrap::Arbitrary;
        // At least 1, because TextLayout takes a width of 0 as no limit and would stop wrapping.
        style.width = std::max(1.0f, inner().size.x);
        style.line_spacing = theme_constant("line_spacing");
        layout_ = TextLayout(theme_font(), text_, style);
        layout_valid_ = true;
    }
    return layout_;
}

// Text 500 high in a box of 200 scrolls up to 300; text that fits gives 0.
float TextView::max_scroll() const { return std::max(0.0f, layout().size().y - inner().size.y); }

void TextView::set_scroll(float px) {
    // NaN would pass through the clamp and stick in the scroll position.
    const float s = std::clamp(std::isfinite(px) ? px : 0.0f, 0.0f, max_scroll());
    if (s == scroll_) return;
    scroll_ = s;
    queue_redraw();
}

void TextView::copy_to_clipboard() const { Platform::current().set_clipboard(text_); }

void TextView::draw(Canvas& canvas) {
    const Rect2 all({0.0f, 0.0f}, size());
    if (auto box = theme_stylebox("normal")) canvas.style_box(*box, all);
    const Rect2 in = inner();
    const TextLayout& l = layout();
    const auto& lines = l.lines();
    // Reset first so that the early returns below report no lines shown.
    first_shown_ = 0;
    shown_ = 0;
    if (lines.empty()) return;
    // Must equal the line step used by the layout, or the wrong lines are picked.
    const float step = l.line_height() + theme_constant("line_spacing");
    if (step <= 0.0f) return;
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(scroll_ / step)));
    const auto count = static_cast<std::size_t>(std::ceil(in.size.y / step)) + 1;
    canvas.set_clip(in);
    canvas.text_lines(l, glm::vec2(in.position.x, in.position.y - scroll_), theme_color("font_color"), first, count);
    canvas.set_clip(std::nullopt);
    first_shown_ = std::min(first, lines.size());
    shown_ = std::min(count, lines.size() - first_shown_);
}

bool TextView::gui_input(const InputEvent& e) {
    // A page keeps one line of the previous view in sight.
    const float page = std::max(1.0f, inner().size.y - layout().line_height());
    if (e.is_wheel()) {
        const float before = scroll_;
        set_scroll(scroll_ - e.wheel.y * 48.0f);
        // A wheel turn that moves nothing, as at either end, is reported as not handled.
        return scroll_ != before;
    }
    if (e.is_mouse_button() && e.button == MouseButton::Left) {
        if (e.pressed) {
            candidate_ = true;
            dragging_ = false;
            press_at_ = e.position;
            press_scroll_ = scroll_;
        } else {
            candidate_ = dragging_ = false;
        }
        return true;
    }
    if (e.is_mouse_motion() && candidate_) {
        const float moved = e.position.y - press_at_.y;
        if (!dragging_ && std::abs(moved) > deadzone) dragging_ = true;
        // Measured from the press rather than the last event: pressed at y 100 with scroll 40, a
        // pointer at y 90 gives 50.
        if (dragging_) set_scroll(press_scroll_ - moved);
        return true;
    }
    if (e.is_key() && e.pressed) {
        const float line = layout().line_height();
        switch (e.key) {
            case Key::Up: set_scroll(scroll_ - line); return true;
            case Key::Down: set_scroll(scroll_ + line); return true;
            case Key::PageUp: set_scroll(scroll_ - page); return true;
            case Key::PageDown: set_scroll(scroll_ + page); return true;
            case Key::Home: set_scroll(0.0f); return true;
            case Key::End: set_scroll(max_scroll()); return true;
            case Key::C:
                if (e.mods.ctrl || e.mods.meta) {
                    copy_to_clipboard();
                    return true;
                }
                return false;
            default: return false;
        }
    }
    return false;
}

}  // namespace engine::ui
