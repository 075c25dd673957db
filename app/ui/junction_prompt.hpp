#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/junction/city_junction_controls.hpp"
#include "app/junction/junction_redesign.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

class City;

// The junction panel: a junction's control with the price of each change,
// the measured delay and the slowest turn of the last traffic assignment, a
// row of lane-arrow buttons for every road entering it, and the button that
// opens the junction designer (or the reason it cannot be redesigned). The
// edits are the main scene's: the panel only asks, through its signals.
// Main thread only.
class JunctionPrompt : public engine::ui::PanelContainer {
public:
    using Kind = CityJunctionControls::Kind;
    static constexpr std::array<Kind, 6> CHOICES{Kind::AUTO,    Kind::GIVE_WAY,   Kind::STOP,
                                                 Kind::SIGNALS, Kind::ROUNDABOUT, Kind::NONE};
    static constexpr float TEXT_MIN_W = 300.0f;
    static constexpr float BUTTON_H = 44.0f;
    // What "Redesign junction" reads while the traffic it needs is worked out.
    static constexpr std::string_view BUSY_TEXT = "Counting the traffic\u2026";

    JunctionPrompt();

    // Set by the main scene before use.
    City* city = nullptr;

    void show_for(knotwork::NodeId node, const JunctionRedesign::Check& check);
    void refresh();
    void close();
    // "Redesign junction" waits, disabled, for the traffic (or is itself again).
    void set_busy(bool on);
    bool busy() const { return busy_; }

    knotwork::NodeId node() const { return node_; }
    engine::ui::Button* redesign_button() const { return redesign_; }
    engine::ui::Button* close_button() const { return close_; }
    engine::ui::Button* control_button(Kind kind) const;
    std::string title_text() const { return title_->text(); }
    std::string reason_text() const { return reason_->visible() ? reason_->text() : std::string(); }
    std::string delay_text() const { return delay_->text(); }
    std::string busiest_text() const { return slowest_->visible() ? slowest_->text() : std::string(); }
    std::vector<engine::ui::Button*> lane_buttons(knotwork::SegmentId segment) const;

    // "north-east" and so on for a plan direction (+y north).
    static std::string compass_name(glm::dvec2 d);
    static std::string_view turn_word(char letter);

    engine::Signal<knotwork::NodeId> redesign;
    engine::Signal<knotwork::NodeId, Kind> control_chosen;
    engine::Signal<knotwork::NodeId, knotwork::SegmentId, std::vector<std::string>> arrows_chosen;

private:
    struct LaneRow {
        knotwork::SegmentId segment;
        int lanes = 0;
        engine::ui::HBoxContainer* box = nullptr;
        std::vector<engine::ui::Button*> buttons;
    };
    bool controllable() const;
    void fill_delay();
    void fill_lanes();
    void press_lane(knotwork::SegmentId segment, int lane, int lanes);

    knotwork::NodeId node_;
    JunctionRedesign::Check check_;
    bool busy_ = false;
    engine::ui::Label* title_ = nullptr;
    engine::ui::Label* delay_ = nullptr;
    engine::ui::Label* slowest_ = nullptr;
    engine::ui::Control* controls_ = nullptr;
    std::array<engine::ui::Button*, 6> control_buttons_{};
    engine::ui::VBoxContainer* lanes_ = nullptr;
    std::vector<LaneRow> rows_;
    engine::ui::Label* reason_ = nullptr;
    engine::ui::Button* close_ = nullptr;
    engine::ui::Button* redesign_ = nullptr;
};

}  // namespace quarrow
