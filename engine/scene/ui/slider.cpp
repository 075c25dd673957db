/*
 * Maps pointer positions to values and back. A left press starts a drag and moves the value at
 * once, motion follows while it lasts, and a release or cancelled press ends it with drag_ended.
 * The setters all pass through snapped, but only set_value emits value_changed. draw and value_at
 * share grabber_radius, so the knob's travel matches the pointer's.
 */
#include "engine/scene/ui/slider.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace engine::ui {

HSlider::HSlider(std::string name) : Control(std::move(name)) {}

float HSlider::snapped(float v) const {
    v = std::clamp(v, min_, max_);
    // Steps count from min_, not from 0. In 5..20 with a step of 4, 12 becomes 5 + 2 * 4 = 13,
    // while 20 rounds to 21 and needs the second clamp.
    if (step > 0.0f) v = std::clamp(min_ + std::round((v - min_) / step) * step, min_, max_);
    return v;
}

void HSlider::set_value(float v) {
    if (!std::isfinite(v)) return;
    v = snapped(v);
    // Compared after snapping, so dragging within one step emits nothing.
    if (v == value_) return;
    value_ = v;
    queue_redraw();
    value_changed.emit(v);
}

void HSlider::set_value_no_signal(float v) {
    if (!std::isfinite(v)) return;
    value_ = snapped(v);
    queue_redraw();
}

void HSlider::set_range(float min_value, float max_value) {
    if (!std::isfinite(min_value) || !std::isfinite(max_value) || max_value < min_value) return;
    min_ = min_value;
    max_ = max_value;
    value_ = snapped(value_);
    queue_redraw();
}

float HSlider::ratio() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

float HSlider::grabber_radius() const { return std::max(6.0f, std::floor(size().y * 0.25f)); }

float HSlider::value_at(float x) const {
    const float r = grabber_radius();
    // The knob's centre stays a radius away from both ends. At a width of 120 and radius 6 the
    // room is 108, so x = 60 gives 0.5; the floor of 1 prevents division by zero on narrow
    // sliders.
    const float room = std::max(1.0f, size().x - 2.0f * r);
    return min_ + std::clamp((x - r) / room, 0.0f, 1.0f) * (max_ - min_);
}

glm::vec2 HSlider::compute_minimum_size() const {
    glm::vec2 m(0.0f, 24.0f);
    if (auto b = theme_stylebox("slider")) m = glm::max(m, b->minimum_size());
    return m;
}

void HSlider::draw(Canvas& canvas) {
    const glm::vec2 s = size();
    const float r = grabber_radius();
    const float track_h = 6.0f;
    const Rect2 track(r, std::floor((s.y - track_h) * 0.5f), std::max(0.0f, s.x - 2.0f * r), track_h);
    if (auto b = theme_stylebox("slider")) canvas.style_box(*b, track);
    const float x = track.position.x + track.size.x * ratio();
    auto area = theme_stylebox((dragging_ || is_hovered()) ? "grabber_area_highlight" : "grabber_area");
    if (!area) area = theme_stylebox("grabber_area");
    if (area && x > track.position.x) canvas.style_box(*area, Rect2(track.position, {x - track.position.x, track_h}));
    Color knob = theme_color("grabber_color");
    // A default Color counts as no theme colour.
    if (knob == Color()) knob = Color::rgb(0xf2f5f7);
    canvas.disc({x, s.y * 0.5f}, r, knob);
}

bool HSlider::gui_input(const InputEvent& e) {
    if (e.is_mouse_button() && e.button == MouseButton::Left) {
        if (e.pressed) {
            dragging_ = true;
            set_value(value_at(e.position.x));
            queue_redraw();
        } else if (dragging_) {
            dragging_ = false;
            queue_redraw();
            drag_ended.emit();
        }
        return true;
    }
    if (e.is_mouse_motion() && dragging_) {
        set_value(value_at(e.position.x));
        return true;
    }
    return false;
}

// The value reached so far is kept, not put back to where the drag began.
void HSlider::press_cancelled() {
    if (!dragging_) return;
    dragging_ = false;
    queue_redraw();
    drag_ended.emit();
}

}  // namespace engine::ui
