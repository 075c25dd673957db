/*
 * Turns wheel and drag input into a clamped offset and lays the content out shifted by it.
 * place_children measures the child, stores content_size_ and clamps the offset again, so
 * max_scroll() and the bars depend on the last layout. Both input hooks lead to handle, where a
 * press is only a candidate until movement reaches the deadzone. A release or press_cancelled then
 * ends the drag, and scroll_ended is emitted only if one was running.
 */
#include "engine/scene/ui/scroll_container.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/scene/ui/gui.hpp"

namespace engine::ui {

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
    set_clip_contents(true);
    set_mouse_filter(MouseFilter::Stop);
}

void ScrollContainer::set_horizontal_mode(ScrollMode m) {
    h_mode_ = m;
    update_minimum_size();
}

void ScrollContainer::set_vertical_mode(ScrollMode m) {
    v_mode_ = m;
    update_minimum_size();
}

Control* ScrollContainer::content() const {
    const auto kids = placed_children();
    return kids.empty() ? nullptr : kids.front();
}

Rect2 ScrollContainer::view_rect() const {
    return theme_content_rect("panel");
}

glm::vec2 ScrollContainer::max_scroll() const {
    return glm::max(content_size_ - view_rect().size, glm::vec2(0.0f));
}

glm::vec2 ScrollContainer::compute_minimum_size() const {
    glm::vec2 out(0.0f);
    if (Control* c = content()) {
        const glm::vec2 m = c->minimum_size();
        // An axis that can't scroll must ask for the child's full minimum. A scrolling axis asks
        // for no more than the panel's margins, so the container may be smaller than its child.
        if (!axis_on(0)) out.x = m.x;
        if (!axis_on(1)) out.y = m.y;
    }
    if (auto box = theme_stylebox("panel")) out += box->minimum_size();
    return out;
}

void ScrollContainer::place_children() {
    const Rect2 view = view_rect();
    Control* c = content();
    glm::vec2 size = view.size;
    if (c != nullptr) {
        const glm::vec2 m = c->minimum_size();
        for (int a = 0; a < 2; ++a) {
            // A disabled axis keeps the view's size, which makes its largest offset 0, and the
            // clamp below then resets any old offset.
            if (!axis_on(a)) continue;
            const std::uint8_t flags = a == 0 ? c->size_flags_horizontal() : c->size_flags_vertical();
            // In a view 200 wide, a child with a minimum of 120 gets 200 with Fill and 120
            // without. A minimum of 300 stays 300 either way and leaves 100 to scroll.
            size[a] = (flags & SizeFlags::Fill) ? std::max(m[a], view.size[a]) : m[a];
        }
    }
    // Must be stored before max_scroll() is called, since that reads it.
    content_size_ = c != nullptr ? size : glm::vec2(0.0f);
    const glm::vec2 max = max_scroll();
    const glm::vec2 clamped = glm::clamp(scroll_, glm::vec2(0.0f), max);
    const bool moved = clamped != scroll_;
    scroll_ = clamped;
    // All placed children share one rectangle, though only the first was measured.
    for (Control* k : placed_children()) fit_child(*k, Rect2(view.position - scroll_, size));
    // Signals wait until the children are placed, so handlers see the finished layout.
    if (max != last_max_) {
        last_max_ = max;
        range_changed.emit();
    }
    if (moved) scrolled.emit();
}

void ScrollContainer::set_scroll(glm::vec2 s) {
    for (int a = 0; a < 2; ++a) {
        if (!axis_on(a)) s[a] = 0.0f;
    }
    s = glm::clamp(s, glm::vec2(0.0f), max_scroll());
    if (s == scroll_) return;
    scroll_ = s;
    const Rect2 view = view_rect();
    // Reuses the size from the last layout; scrolling only shifts the rectangle.
    for (Control* k : placed_children()) fit_child(*k, Rect2(view.position - scroll_, content_size_));
    queue_redraw();  // the bars
    scrolled.emit();
}

void ScrollContainer::set_scroll_horizontal(float px) { set_scroll({px, scroll_.y}); }

void ScrollContainer::set_scroll_vertical(float px) { set_scroll({scroll_.x, px}); }

void ScrollContainer::draw(Canvas& canvas) {
    const Rect2 all({0.0f, 0.0f}, size());
    if (auto box = theme_stylebox("panel")) canvas.style_box(*box, all);
    const Rect2 view = view_rect();
    const glm::vec2 max = max_scroll();
    const Color ink = theme_color("scroll_color");
    constexpr float BAR = 4.0f;
    for (int a = 0; a < 2; ++a) {
        const ScrollMode mode = a == 0 ? h_mode_ : v_mode_;
        const bool show = mode == ScrollMode::AlwaysShow || (mode == ScrollMode::Auto && max[a] > 0.0f);
        if (!show || content_size_[a] <= 0.0f) continue;
        // The bar's length is the visible share of the view, but at least 24 pixels. A view of 200
        // over content of 800 gives 200 * 0.25 = 50; at offset 300 of 600 it starts at (200 - 50)
        // * 300 / 600 = 75.
        const float len = std::max(24.0f, view.size[a] * std::min(1.0f, view.size[a] / content_size_[a]));
        const float at = max[a] > 0.0f ? (view.size[a] - len) * scroll_[a] / max[a] : 0.0f;
        const Rect2 bar = a == 0 ? Rect2(view.position.x + at, view.end().y - BAR - 2.0f, len, BAR)
                                 : Rect2(view.end().x - BAR - 2.0f, view.position.y + at, BAR, len);
        canvas.rounded_rect(bar, Corners(BAR * 0.5f), ink);
    }
}

void ScrollContainer::press_cancelled() {
    candidate_ = false;
    if (dragging_) {
        dragging_ = false;
        scroll_ended.emit();
    }
}

bool ScrollContainer::handle(const InputEvent& e) {
    if (e.is_wheel()) {
        const glm::vec2 before = scroll_;
        glm::vec2 step(-e.wheel.x, -e.wheel.y);
        // With shift held or vertical scrolling off, both wheel directions are summed into a
        // horizontal step.
        if (!axis_on(1) || e.mods.shift) step = glm::vec2(-e.wheel.y - e.wheel.x, 0.0f);
        set_scroll(scroll_ + step * wheel_step);
        // A notch that moves nothing, as at the end of the range, is reported as unused.
        return scroll_ != before;
    }
    if (e.is_mouse_button() && e.button == MouseButton::Left) {
        if (e.pressed) {
            // A further press before the release keeps the first start point and offset.
            if (!candidate_) {
                candidate_ = true;
                press_at_ = e.position;
                press_scroll_ = scroll_;
            }
            return false;
        }
        candidate_ = false;
        if (dragging_) {
            dragging_ = false;
            scroll_ended.emit();
            return true;
        }
        return false;
    }
    if (e.is_mouse_motion() && candidate_) {
        const glm::vec2 moved = e.position - press_at_;
        if (!dragging_) {
            // An axis starts a drag only if it has something to scroll; movement along a child
            // that fits is left alone.
            const bool go = (axis_on(0) && max_scroll().x > 0.0f && std::abs(moved.x) >= deadzone) ||
                            (axis_on(1) && max_scroll().y > 0.0f && std::abs(moved.y) >= deadzone);
            if (!go) return false;
            dragging_ = true;
            // Cancelling presses and emitting scroll_started can run code that destroys this
            // container, so the life token is taken first and checked after each call, before
            // members are touched again.
            auto life = this->life();
            if (gui() != nullptr) gui()->cancel_presses_below(*this);
            if (life.expired()) return true;
            scroll_started.emit();
            if (life.expired()) return true;
        }
        // Measured from the press, not from the last event, so clamping at an end builds up no
        // error. Pressed at y 100 with offset 50, a pointer at 70 gives 50 + 30 = 80.
        set_scroll(press_scroll_ - moved);
        return true;
    }
    return false;
}

bool ScrollContainer::gui_input(const InputEvent& e) { return handle(e); }

bool ScrollContainer::gui_intercept(const InputEvent& e) { return handle(e); }

}  // namespace engine::ui
