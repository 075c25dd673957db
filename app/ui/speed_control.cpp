/*
 * Turns presses on one round button into a pause toggle or a speed picker, and shows the sim's
 * speed. A press starts a timer; if it runs out while the button is down, the picker opens, and
 * otherwise the click toggles pause. A right click also opens or closes the picker, and its chips
 * set a speed directly. set_speed passes the value to the bound CitySim, and refresh then redraws
 * from what the sim holds. Until bind is called, the control shows speed 1.
 */
#include "app/ui/speed_control.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "app/city/city_sim.hpp"
#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/box_container.hpp"

namespace quarrow {

using engine::ui::Button;
using engine::ui::MouseFilter;

namespace {

// The round button with a small downward triangle near its lower right
// corner: the sign that holding it opens a menu.
class SpeedButton : public Button {
public:
    SpeedButton() : Button({}, "Toggle") {}

protected:
    void draw(engine::ui::Canvas& canvas) override {
        // The button is drawn first, so the triangle lies on top of it.
        Button::draw(canvas);
        // On a 44 by 44 button c is (35, 35), and the triangle runs from (32, 34) and (38, 34)
        // down to (35, 37.5).
        const glm::vec2 c = size() - glm::vec2(9.0f);
        const std::array<glm::vec2, 3> tri = {c + glm::vec2(-3.0f, -1.0f), c + glm::vec2(3.0f, -1.0f),
                                              c + glm::vec2(0.0f, 2.5f)};
        canvas.polygon(tri, UiTokens::INK_2);
    }
};

// Adds the key to the tip: speed 0 ends in "(Space)", speed 2 in "(2)". s must be a valid index
// into TIPS.
std::string chip_tip(int s) {
    const std::string key = s == 0 ? std::string("Space") : std::to_string(s);
    return std::string(SpeedControl::TIPS[static_cast<std::size_t>(s)]) + " (" + key + ")";
}

}  // namespace

SpeedControl::SpeedControl() : Control("Speed") {
    // The control itself lets the pointer through; the button and chips inside it take the
    // presses.
    set_mouse_filter(MouseFilter::Ignore);

    main_ = add_child(std::make_unique<SpeedButton>());
    UiKit::round_button(*main_, FIRST_TIP, ICONS[1]);
    main_->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    main_->button_down.connect([this] { pressed_down(); });
    // A release that brings no click leaves the timer running; with down_ false, held() then opens
    // nothing.
    main_->button_up.connect([this] { down_ = false; });
    main_->pressed.connect([this] { clicked(); });
    main_->right_clicked.connect([this](glm::vec2) { set_picker_open(!picker_open()); });

    hold_timer_ = add<engine::ui::Timer>("Hold", LONG_PRESS, true);
    hold_timer_->timeout.connect([this] { held(); });

    picker_ = add<engine::ui::PanelContainer>("Picker");
    picker_->add_theme_stylebox_override("panel", UiTokens::panel(UiTokens::R_ROUND, 0.0f));
    picker_->set_mouse_filter(MouseFilter::Ignore);
    picker_->set_visible(false);
    auto* row = picker_->add<engine::ui::HBoxContainer>("Row");
    row->set_separation(0.0f);
    row->set_mouse_filter(MouseFilter::Ignore);
    for (int s = 0; s < SPEEDS; ++s) {
        auto* chip = row->add<Button>("", "Speed" + std::to_string(s));
        UiKit::chip(*chip, "", ICONS[static_cast<std::size_t>(s)]);
        chip->set_tooltip_text(chip_tip(s));
        for (const char* state : {"normal", "disabled"}) {
            // The box is copied before its background is cleared, so another control holding the
            // same box keeps its colour.
            auto box = chip->theme_stylebox_override(state)->copy();
            box->bg_color = engine::ui::Color::transparent();
            chip->add_theme_stylebox_override(state, box);
        }
        // s is captured by value, so each chip keeps its own speed, which is also its index in
        // chips_.
        chip->pressed.connect([this, s] {
            set_speed(s);
            set_picker_open(false);
        });
        chips_[static_cast<std::size_t>(s)] = chip;
    }
}

glm::vec2 SpeedControl::compute_minimum_size() const { return glm::vec2(UiKit::TOUCH, UiKit::TOUCH); }

// Only a pointer to the sim is kept, so the sim must outlive its use here. The closing refresh
// shows its present speed without waiting for a change.
void SpeedControl::bind(CitySim& sim) {
    sim_ = &sim;
    speed_link_ = sim.speed_changed.connect_scoped([this](int) { refresh(); });
    refresh();
}

int SpeedControl::speed() const { return sim_ != nullptr ? sim_->speed : 1; }

void SpeedControl::set_speed(int s) {
    // Remembers the last speed above zero, at most MAX_SPEED. Pausing passes 0 and leaves it
    // alone, so pausing at 2 and toggling again returns to 2.
    if (s > 0) resume_ = std::min(s, CitySim::MAX_SPEED);
    if (sim_ != nullptr) sim_->set_speed(s);
    // Refreshed here as well as through the sim's signal, so the chips are right even when the sim
    // has no change to report.
    refresh();
}

void SpeedControl::toggle_pause() {
    // Without a sim this takes the other branch, where set_speed(0) only refreshes.
    if (sim_ != nullptr && sim_->paused()) {
        set_speed(resume_);
    } else {
        set_speed(0);
    }
}

bool SpeedControl::picker_open() const { return picker_->visible(); }

void SpeedControl::set_picker_open(bool on) {
    if (on) {
        const glm::vec2 m = picker_->minimum_size();
        // Before the first layout the height is 0, and TOUCH stands in for it.
        const float h = size().y > 0.0f ? size().y : UiKit::TOUCH;
        picker_->set_size(m);
        // Puts the picker's right edge PICKER_GAP to the left of the control and centres it
        // vertically: a height of 44 and a picker 52 high give y = -4.
        picker_->set_position(glm::vec2(-m.x - PICKER_GAP, (h - m.y) / 2.0f));
    }
    picker_->set_visible(on);
}

Button* SpeedControl::button(int speed) const {
    if (speed < 0 || speed >= SPEEDS) return nullptr;
    return chips_[static_cast<std::size_t>(speed)];
}

void SpeedControl::pressed_down() {
    // A hold need not end in a click, so each press clears the flag itself; a stale one would
    // swallow the next click.
    hold_ = false;
    down_ = true;
    hold_timer_->start();
}

void SpeedControl::held() {
    if (!down_) return;
    hold_ = true;
    set_picker_open(true);
}

void SpeedControl::clicked() {
    // Stopped first, so a short click cannot open the picker later.
    hold_timer_->stop();
    if (hold_) {
        hold_ = false;  // the release of a hold does nothing more
        return;
    }
    // A short click while the picker is open closes it and still toggles pause.
    if (picker_open()) set_picker_open(false);
    toggle_pause();
}

void SpeedControl::refresh() {
    // Clamped because the value indexes chips_, ICONS and TIPS below.
    const int now = std::clamp(speed(), 0, SPEEDS - 1);
    // Set without a signal, so showing the speed does not act as a press and call set_speed again.
    for (int s = 0; s < SPEEDS; ++s) chips_[static_cast<std::size_t>(s)]->set_pressed_no_signal(s == now);
    main_->set_icon(UiIcons::icon(ICONS[static_cast<std::size_t>(now)], 24));
    char tip[160];
    // The temporary string lasts until the call returns and gives %s its terminator; a longer tip
    // is cut to fit the buffer.
    std::snprintf(tip, sizeof(tip), "%s. Tap to %s (Space); hold for the speed",
                  std::string(TIPS[static_cast<std::size_t>(now)]).c_str(), now == 0 ? "resume" : "pause");
    main_->set_tooltip_text(tip);
}

}  // namespace quarrow
