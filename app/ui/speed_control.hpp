#pragma once
#include <array>
#include <string_view>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/timer.hpp"

namespace quarrow {

class CitySim;

// One round button that pauses and resumes the simulation; holding it (or a
// right click) opens a picker of the four speeds to its left. The speed a
// pause interrupts is kept, so resuming goes back to the speed last chosen.
// Lets the pointer through everywhere but on its buttons. The main scene
// calls toggle_pause on Space and set_speed on the keys 1 to 3.
class SpeedControl : public engine::ui::Control {
public:
    static constexpr int SPEEDS = 4;
    static constexpr std::array<std::string_view, SPEEDS> ICONS = {"pause", "speed1", "speed2", "speed3"};
    static constexpr std::array<std::string_view, SPEEDS> TIPS = {"Pause", "Normal speed", "Fast", "Fastest"};
    static constexpr double LONG_PRESS = 0.45;  // seconds a press takes to become a hold
    static constexpr float PICKER_GAP = 6.0f;   // between the picker and the button
    static constexpr const char* FIRST_TIP = "Pause or resume (Space). Hold for the speed";

    SpeedControl();

    // Follows the simulation's speed from now on.
    void bind(CitySim& sim);
    CitySim* sim() const { return sim_; }
    // The simulation's speed (clamped to 0..3 by it); a speed above 0 also
    // becomes the one to resume with. Without a simulation only the resume
    // speed is kept.
    void set_speed(int s);
    // Resumes at the kept speed when paused, else pauses.
    void toggle_pause();
    void set_picker_open(bool on);
    bool picker_open() const;

    // The picker's chip of a speed 0..3 (null outside).
    engine::ui::Button* button(int speed) const;
    engine::ui::Button* main_button() const { return main_; }
    engine::ui::PanelContainer* picker() const { return picker_; }
    int resume_speed() const { return resume_; }
    // The speed shown: the simulation's, 1 before one is bound.
    int speed() const;

protected:
    glm::vec2 compute_minimum_size() const override;

private:
    void refresh();
    void pressed_down();
    void held();
    void clicked();

    CitySim* sim_ = nullptr;
    engine::ScopedConnection speed_link_;
    engine::ui::Button* main_ = nullptr;
    engine::ui::PanelContainer* picker_ = nullptr;
    std::array<engine::ui::Button*, SPEEDS> chips_{};
    engine::ui::Timer* hold_timer_ = nullptr;
    int resume_ = 1;
    bool hold_ = false;  // the press under way has become a hold
    bool down_ = false;  // the button is held down
};

}  // namespace quarrow
