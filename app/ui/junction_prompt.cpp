/*
 * Shows one junction's control, delay and lane arrows, and passes the player's choices on as
 * signals. `show_for` stores the node that the later steps read, then `refresh` fills the title
 * and control buttons and calls `fill_delay` and `fill_lanes`. The panel does not change the city
 * itself: a press on a control or an arrow emits a signal and then refreshes, so a listener has to
 * apply the choice during the emit for the panel to show it.
 */
#include "app/ui/junction_prompt.hpp"

#include <cmath>
#include <numbers>

#include "app/city/city.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/flow_container.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {

using engine::ui::Button;
using UiColor = engine::ui::Color;

namespace {

// The panel's buttons: a toggled control shows the accent colour.
Button* prompt_button(engine::ui::Control& parent, const std::string& text, const UiColor& back, const UiColor& ink) {
    return UiKit::card_button(parent, text, back, ink, JunctionPrompt::BUTTON_H, &UiTokens::ACCENT);
}

}  // namespace

JunctionPrompt::JunctionPrompt() : PanelContainer("JunctionPrompt") {
    add_theme_stylebox_override("panel", UiTokens::box(UiTokens::PANEL, UiTokens::R_PANEL, 12.0f));
    set_visible(false);
    auto* col = add<engine::ui::VBoxContainer>("Column");
    col->set_separation(8.0f);
    title_ = col->add_child(UiKit::label("", UiTokens::TITLE));
    title_->set_name("Title");
    title_->add_theme_font_override("font", UiTokens::bold());
    delay_ = col->add_child(UiKit::label("", 14));
    delay_->set_name("Delay");
    delay_->set_autowrap(engine::ui::TextWrap::Word);
    delay_->set_custom_minimum_size(glm::vec2(TEXT_MIN_W, 0.0f));
    slowest_ = col->add_child(UiKit::label("", 14, 0.8f));
    slowest_->set_name("SlowestTurn");
    slowest_->set_autowrap(engine::ui::TextWrap::Word);
    auto* controls = col->add<engine::ui::HFlowContainer>("Controls");
    controls_ = controls;
    for (std::size_t i = 0; i < CHOICES.size(); ++i) {
        const Kind kind = CHOICES[i];
        Button* b = prompt_button(*controls, std::string(CityJunctionControls::name_of(kind)), UiTokens::CHIP, UiTokens::INK);
        b->set_toggle_mode(true);
        // The press may have toggled the button, so `refresh` also brings the pressed states back
        // in line with the kind the city holds, in case the choice was not applied.
        b->pressed.connect([this, kind] {
            control_chosen.emit(node_, kind);
            refresh();
        });
        control_buttons_[i] = b;
    }
    lanes_ = col->add<engine::ui::VBoxContainer>("Lanes");
    lanes_->set_separation(4.0f);
    reason_ = col->add_child(UiKit::label("", 14, 0.8f));
    reason_->set_name("Reason");
    reason_->set_autowrap(engine::ui::TextWrap::Word);
    reason_->set_custom_minimum_size(glm::vec2(TEXT_MIN_W, 0.0f));
    auto* row = col->add<engine::ui::HBoxContainer>("Buttons");
    row->set_separation(6.0f);
    row->set_alignment(engine::ui::BoxAlign::End);
    close_ = prompt_button(*row, "Close", UiTokens::CHIP, UiTokens::INK);
    redesign_ = prompt_button(*row, "Redesign junction", UiTokens::ACCENT, UiTokens::INK_ON_ACCENT);
    close_->pressed.connect([this] { close(); });
    redesign_->pressed.connect([this] {
        // Besides the disabled button, the flag stops a second request while one is running.
        if (busy_) return;
        redesign.emit(node_);
    });
}

Button* JunctionPrompt::control_button(Kind kind) const {
    for (std::size_t i = 0; i < CHOICES.size(); ++i) {
        if (CHOICES[i] == kind) return control_buttons_[i];
    }
    return nullptr;
}

// The pointers hold only until `fill_lanes` next rebuilds the rows. A segment without a row gives
// an empty list.
std::vector<Button*> JunctionPrompt::lane_buttons(knotwork::SegmentId segment) const {
    for (const LaneRow& r : rows_) {
        if (r.segment == segment) return r.buttons;
    }
    return {};
}

// North is +y here. The angle is brought into 0 to 2π and rounded to the nearest eighth of a turn:
// (1, -0.1) gives 6.18, or 7.87 eighths, so k is 8 and the modulo wraps it to 0, east. A zero
// vector also comes out as east.
std::string JunctionPrompt::compass_name(glm::dvec2 d) {
    static constexpr const char* NAMES[8] = {"east", "north-east", "north", "north-west",
                                             "west", "south-west", "south", "south-east"};
    double angle = std::atan2(d.y, d.x);
    if (angle < 0.0) angle += 2.0 * std::numbers::pi;
    const auto k = static_cast<long>(std::lround(angle / (std::numbers::pi / 4.0)));
    return NAMES[static_cast<std::size_t>(k % 8)];
}

std::string_view JunctionPrompt::turn_word(char letter) {
    switch (letter) {
        case 'L': return "left";
        case 'S': return "straight on";
        case 'R': return "right";
        case 'U': return "U-turn";
        default: return "?";
    }
}

// The node is set first because `refresh` reads it, and the panel is shown last, once its texts
// belong to that node. A failed check swaps the redesign button for the reason.
void JunctionPrompt::show_for(knotwork::NodeId node, const JunctionRedesign::Check& check) {
    node_ = node;
    check_ = check;
    set_busy(false);
    reason_->set_text(check.text);
    reason_->set_visible(!check.ok);
    redesign_->set_visible(check.ok);
    refresh();
    set_visible(true);
}

void JunctionPrompt::close() {
    set_busy(false);
    set_visible(false);
}

void JunctionPrompt::set_busy(bool on) {
    busy_ = on;
    redesign_->set_text(on ? std::string(BUSY_TEXT) : std::string("Redesign junction"));
    redesign_->set_disabled(on);
}

// An empty reason means the junction can take a control. Without a city the answer is false, which
// keeps callers from following a null pointer.
bool JunctionPrompt::controllable() const {
    return city != nullptr && city->junction_controls.why_not(node_).empty();
}

void JunctionPrompt::refresh() {
    const bool ok = controllable();
    std::string title = "Junction " + std::to_string(node_.value());
    if (ok) {
        const CityJunctionControls& c = city->junction_controls;
        // The title names the control in effect, while `kind_of` gives the stored choice; the two
        // can differ when that choice is AUTO.
        title += " \u00b7 " + std::string(CityJunctionControls::name_of(c.effective(node_)));
        if (c.kind_of(node_) == Kind::AUTO) title += " (auto)";
        for (std::size_t i = 0; i < CHOICES.size(); ++i) {
            const std::int64_t price = c.cost(node_, CHOICES[i]);
            std::string text(CityJunctionControls::name_of(CHOICES[i]));
            if (price > 0) text += " $" + UiKit::thousands(price);
            control_buttons_[i]->set_text(text);
            control_buttons_[i]->set_pressed_no_signal(CHOICES[i] == c.kind_of(node_));
        }
    }
    title_->set_text(title);
    controls_->set_visible(ok);
    fill_delay();
    fill_lanes();
}

void JunctionPrompt::fill_delay() {
    // Hidden first, so that the early returns below leave no line from an earlier junction.
    slowest_->set_visible(false);
    if (!controllable()) {
        delay_->set_text("Only an intersection of 3 or more roads takes a control.");
        return;
    }
    std::optional<knotwork::CityTraffic::NodeLoad> load;
    if (city->traffic && city->traffic->is_assigned()) load = city->traffic->get_node_load(node_);
    if (!load || load->movements.empty()) {
        delay_->set_text("No traffic data yet.");
        return;
    }
    std::string text = "Delay " + std::to_string(std::lround(load->delay)) + " s a vehicle \u00b7 " +
                       UiKit::thousands(std::llround(load->flow)) + " vehicles an hour";
    if (load->control == knotwork::CityNetwork::CONTROL_SIGNALS && load->cycle > 0.0) {
        text += " \u00b7 cycle " + std::to_string(std::lround(load->cycle)) + " s";
    }
    delay_->set_text(text);
    const knotwork::CityTraffic::Movement* slowest = nullptr;
    // Forbidden and unused movements do not count. The strict comparison keeps the first of
    // several with equal delay.
    for (const knotwork::CityTraffic::Movement& m : load->movements) {
        if (m.allowed && m.flow > 0.0 && (!slowest || m.delay > slowest->delay)) slowest = &m;
    }
    if (!slowest) return;
    // Stays "?" when no arm has the movement's segment.
    std::string from = "?";
    for (const knotwork::CityNetwork::ControlArm& a : city->network.get_control_arms(node_)) {
        if (a.segment == slowest->from_segment) {
            from = compass_name(a.direction);
            break;
        }
    }
    slowest_->set_text("Slowest turn: from the " + from + ", " + std::string(turn_word(slowest->turn_char)) + ": " +
                       std::to_string(std::lround(slowest->delay)) + " s (" +
                       std::to_string(std::lround(slowest->ratio * 100.0)) + "% of capacity)");
    slowest_->set_visible(true);
}

void JunctionPrompt::fill_lanes() {
    std::vector<knotwork::CityNetwork::ControlArm> arms;
    // Only arms with incoming lanes get a row. A junction that takes no control leaves the list
    // empty, so old rows are dropped and the last loop never touches the city.
    if (controllable()) {
        for (const knotwork::CityNetwork::ControlArm& a : city->network.get_control_arms(node_)) {
            if (a.in > 0) arms.push_back(a);
        }
    }
    // The rows are made again only when the arms differ, never from a press
    // of one of their own buttons (a press changes arrows, not lanes).
    bool same = arms.size() == rows_.size();
    for (std::size_t i = 0; same && i < arms.size(); ++i) same = rows_[i].segment == arms[i].segment && rows_[i].lanes == arms[i].in;
    if (!same) {
        // The rows hold plain pointers to these children, so both are cleared together.
        lanes_->clear_children();
        rows_.clear();
        for (const knotwork::CityNetwork::ControlArm& a : arms) {
            LaneRow row;
            row.segment = a.segment;
            row.lanes = a.in;
            row.box = lanes_->add<engine::ui::HBoxContainer>("Lanes" + std::to_string(a.segment.value()));
            row.box->set_separation(4.0f);
            row.box->add_child(UiKit::label("From the " + compass_name(a.direction), 14))->set_custom_minimum_size({110.0f, 0.0f});
            for (int i = 0; i < a.in; ++i) {
                Button* b = prompt_button(*row.box, "LSR", UiTokens::CHIP, UiTokens::INK);
                b->set_tooltip_text("Lane " + std::to_string(i + 1) + ": tap to change its arrows");
                const knotwork::SegmentId seg = a.segment;
                const int lanes = a.in;
                // Captured by value, as the arms and the loop counter are gone by the time of a
                // press.
                b->pressed.connect([this, seg, i, lanes] { press_lane(seg, i, lanes); });
                row.buttons.push_back(b);
            }
            rows_.push_back(std::move(row));
        }
    }
    for (LaneRow& row : rows_) {
        const std::vector<std::string> arrows = city->junction_controls.lane_arrows(node_, row.segment);
        for (std::size_t i = 0; i < row.buttons.size(); ++i) {
            // A lane without an entry shows the same default that `press_lane` starts from.
            row.buttons[i]->set_text(i < arrows.size() ? arrows[i] : std::string("LSR"));
        }
    }
}

// Moves one lane to the next entry of LANE_ARROWS and sends the texts of all the segment's lanes.
// A stored list of another length is replaced by "LSR" for each lane, so that `lane`, being below
// `lanes`, is a valid index.
void JunctionPrompt::press_lane(knotwork::SegmentId segment, int lane, int lanes) {
    std::vector<std::string> arrows = city->junction_controls.lane_arrows(node_, segment);
    if (static_cast<int>(arrows.size()) != lanes) arrows.assign(static_cast<std::size_t>(lanes), "LSR");
    std::string& text = arrows[static_cast<std::size_t>(lane)];
    const auto& cycle = CityJunctionControls::LANE_ARROWS;
    // The last entry wraps to the first, and a text not in the cycle also goes to the first.
    std::size_t next = 0;
    for (std::size_t k = 0; k < cycle.size(); ++k) {
        if (cycle[k] == text) next = (k + 1) % cycle.size();
    }
    text = std::string(cycle[next]);
    // When every lane is at the default an empty list is sent: "LSR", "LSR" becomes no entries,
    // while "L", "LSR" stays as two.
    if (std::all_of(arrows.begin(), arrows.end(), [](const std::string& s) { return s == "LSR"; })) arrows.clear();
    arrows_chosen.emit(node_, segment, arrows);
    refresh();
}

}  // namespace quarrow
