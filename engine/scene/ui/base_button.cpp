/*
 * Turns pointer events into clicks, toggles and long presses. A press sets attempt_, motion keeps
 * inside_ up to date, and the release reads both before end_press clears them. click then changes
 * the toggle state and emits toggled, pressed, the group's pressed and on_clicked, in that order.
 * Handlers may destroy the button, so code that goes on after a signal checks a life token taken
 * beforehand.
 */
#include "engine/scene/ui/base_button.hpp"

#include <algorithm>

namespace engine::ui {

// Processing is needed only to time a long press, so it stays off until a press starts one.
BaseButton::BaseButton(std::string name) : Control(std::move(name)) { set_process(false); }

// The group keeps plain pointers to its buttons, so a button must take itself off the list before
// it goes.
BaseButton::~BaseButton() { set_button_group(nullptr); }

void BaseButton::set_disabled(bool on) {
    if (disabled_ == on) return;
    disabled_ = on;
    // No button_up is emitted for it, unlike in press_cancelled.
    if (on) {
        // A press under way is dropped.
        attempt_ = inside_ = false;
        set_process(false);
    }
    queue_redraw();
}

void BaseButton::set_toggle_mode(bool on) {
    toggle_mode_ = on;
    if (!on) pressed_ = false;
    queue_redraw();
}

void BaseButton::set_pressed(bool on) {
    if (!toggle_mode_ || pressed_ == on) return;
    pressed_ = on;
    queue_redraw();
    auto life = this->life();
    if (on && group_) {
        // Loops over a copy, because a toggled handler may add or remove buttons in the group. The
        // others emit toggled(false) before this one emits toggled(true).
        for (BaseButton* other : std::vector<BaseButton*>(group_->buttons_)) {
            if (other != this) other->set_pressed(false);
        }
    }
    if (!life.expired()) toggled.emit(on);
}

void BaseButton::set_pressed_no_signal(bool on) {
    if (!toggle_mode_ || pressed_ == on) return;
    pressed_ = on;
    queue_redraw();
    // A group never has two pressed: the others let go silently too.
    if (on) release_others_silently();
}

void BaseButton::release_others_silently() {
    if (!group_) return;
    for (BaseButton* other : group_->buttons_) {
        // Ends after one step: letting go never releases others in turn.
        if (other != this) other->set_pressed_no_signal(false);
    }
}

void BaseButton::set_button_group(std::shared_ptr<ButtonGroup> group) {
    if (group_) {
        auto& v = group_->buttons_;
        // Leaving comes first, so joining the same group again does not list the button twice.
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    group_ = std::move(group);
    if (group_) {
        // A pressed button joining a group that has one pressed already lets go.
        if (pressed_ && group_->pressed_button() != nullptr) {
            pressed_ = false;
            queue_redraw();
        }
        // Joins only after the check above, since pressed_button would otherwise find this very
        // button.
        group_->buttons_.push_back(this);
        toggle_mode_ = true;
    }
}

BaseButton* ButtonGroup::pressed_button() const {
    for (BaseButton* b : buttons_) {
        if (b->is_pressed()) return b;
    }
    return nullptr;
}

BaseButton::DrawMode BaseButton::draw_mode() const {
    if (disabled_) return DrawMode::Disabled;
    bool down = pressed_;
    // A held toggle button previews what a release would give: a pressed one looks up while the
    // pointer is inside and pressed again once it leaves. A plain button looks down only while the
    // pointer is inside.
    if (attempt_) down = toggle_mode_ ? (inside_ ? !pressed_ : pressed_) : inside_;
    const bool hover = is_hovered();
    if (down) return hover ? DrawMode::HoverPressed : DrawMode::Pressed;
    return hover ? DrawMode::Hover : DrawMode::Normal;
}

void BaseButton::click() {
    auto life = this->life();
    if (toggle_mode_) {
        // The state and toggled are skipped here, but pressed and the group's signal still go out
        // below.
        if (pressed_ && group_ && !group_->allow_unpress) {
            // The pressed button of a group stays pressed.
        } else {
            set_pressed(!pressed_);
            if (life.expired()) return;
        }
    }
    pressed.emit();
    if (life.expired()) return;
    if (group_) {
        // The local copy keeps the group alive while it emits, even if a handler takes this button
        // out of it.
        auto group = group_;
        group->pressed.emit(this);
        if (life.expired()) return;
    }
    on_clicked();
}

// Clears the whole press state and emits nothing, so callers must read what they need first and
// choose their own signals.
void BaseButton::end_press() {
    attempt_ = false;
    inside_ = false;
    long_fired_ = false;
    held_for_ = 0.0;
    set_process(false);
    queue_redraw();
}

void BaseButton::press_cancelled() {
    if (!attempt_) return;
    end_press();
    button_up.emit();
}

void BaseButton::exit_tree() {
    if (attempt_) end_press();
    Control::exit_tree();
}

void BaseButton::process(double delta) {
    if (!attempt_ || long_press_time <= 0.0 || long_fired_) {
        set_process(false);
        return;
    }
    // Time outside is not counted but does not reset the clock: 0.3 s inside, a trip out and back,
    // and the count goes on from 0.3.
    if (!inside_) return;
    held_for_ += delta;
    if (held_for_ >= long_press_time) {
        // Fires once per press. The next call sees the flag and stops processing, and the release
        // sees it and does not click.
        long_fired_ = true;
        long_pressed.emit();
    }
}

bool BaseButton::gui_input(const InputEvent& e) {
    if (e.is_mouse_button()) {
        const int b = static_cast<int>(e.button);
        // Buttons 1, 2 and 3 map to bits 1, 2 and 4. Any other gives 0, which no mask contains, so
        // it never presses.
        const std::uint32_t bit = b >= 1 && b <= 3 ? 1u << (b - 1) : 0u;
        if ((mask_ & bit) == 0) {
            if (e.pressed && e.button == MouseButton::Right && !disabled_) right_clicked.emit(e.position);
            return false;
        }
        if (disabled_) return false;
        auto life = this->life();
        if (e.pressed) {
            // With several buttons in the mask, a second one going down during a press is ignored.
            if (attempt_) return false;
            attempt_ = true;
            inside_ = true;
            long_fired_ = false;
            held_for_ = 0.0;
            if (long_press_time > 0.0) set_process(true);
            queue_redraw();
            button_down.emit();
            if (life.expired()) return false;
            // In Press mode the click happens here, and the release later only emits button_up.
            if (action_mode_ == ActionMode::Press) click();
            return false;
        }
        if (!attempt_) return false;
        // Where the pointer is let go decides, not the last motion seen: a
        // finger may lift at a new place with no motion before it.
        inside_ = has_point(e.position);
        // Worked out before end_press, which clears both inside_ and long_fired_.
        const bool counts = (inside_ || keep_pressed_outside) && !long_fired_;
        end_press();
        if (counts && action_mode_ == ActionMode::Release) click();
        if (!life.expired()) button_up.emit();
        return false;
    }
    if (e.is_mouse_motion() && attempt_) {
        const bool in = has_point(e.position);
        if (in != inside_) {
            inside_ = in;
            queue_redraw();
        }
    }
    return false;
}

}  // namespace engine::ui
