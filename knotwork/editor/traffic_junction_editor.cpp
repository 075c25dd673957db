/*
 * Lets the user redesign a junction by changing copies of one layout and recomputing everything
 * shown from it. The constructor builds the controls once; open() then loads a bundle, and the
 * presses that change the design make a changed copy and pass it to edit(), which records undo and
 * calls update(). That method asks for the estimate and the quote, then writes them and the layout
 * into the buttons, labels and drawing. An empty phase list stands for the usual plan, which
 * plan() derives on demand. Closing hides the editor and emits the layout with the last quote.
 */
#include "knotwork/editor/traffic_junction_editor.hpp"

#include <algorithm>
#include <cmath>

#include <cstdio>

#include "engine/core/json_numbers.hpp"

#include "engine/scene/ui/scroll_container.hpp"
#include "knotwork/editor/editor_style.hpp"

namespace knotwork {

using engine::ui::Button;
using engine::ui::Label;
using LayoutControl = JunctionLayout::Control;

namespace {

// Indexed by the value of the Control enum, as the constructor casts the index back to it; the
// texts must keep the enum's order.
constexpr std::array<const char*, JunctionLayout::CONTROLS> CONTROL_TEXT{"No control", "Give way", "Stop", "Signals",
                                                                         "Roundabout"};
// Slot order, clockwise from north. turn_target(), axis_phases() and the drawing's default
// directions all count on it.
constexpr std::array<const char*, 4> ARM_TEXT{"North", "East", "South", "West"};
// The order in which taps go through a lane's arrows, wrapping round at the end. The strings are
// compared whole, so "SL" would not match "LS".
constexpr std::array<const char*, 7> ARROW_CYCLE{"LSR", "LS", "SR", "L", "S", "R", "LR"};
constexpr std::array<char, 3> TURNS{'L', 'S', 'R'};  // one, two and three arms on clockwise

// Seconds with one decimal, as the designer shows delays.
std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

Label* text(engine::ui::Control& parent, const std::string& t, const char* variation = nullptr) {
    auto* l = parent.add<Label>(t);
    l->set_vertical_alignment(engine::ui::VAlign::Center);
    if (variation) l->set_theme_type_variation(variation);
    return l;
}

// The buttons take no focus, and the minimum size keeps even a "-" button at least as wide as it
// is high.
Button* button(engine::ui::Control& parent, const std::string& t, const char* variation = nullptr) {
    auto* b = parent.add<Button>(t, t);
    b->set_focus_mode(engine::ui::FocusMode::None);
    if (variation) b->set_theme_type_variation(variation);
    b->set_custom_minimum_size(glm::vec2(TrafficJunctionEditor::BUTTON_H, TrafficJunctionEditor::BUTTON_H));
    return b;
}

engine::ui::HFlowContainer* flow(engine::ui::Control& parent, const std::string& name, float gap = 6.0f) {
    auto* f = parent.add<engine::ui::HFlowContainer>(name);
    f->set_separation(gap, gap);
    return f;
}

std::string_view turn_word(char c) {
    switch (c) {
        case 'L': return "left";
        case 'S': return "straight on";
        case 'R': return "right";
        default: return "U-turn";
    }
}

// Someone coming from the north (0) drives south, so left is east: 0 + 1 + 0 = 1. Straight on
// gives 2 and right gives 3. A letter outside TURNS gets index 3 and so leads back to the arm it
// came from.
int turn_target(int from, char turn) {
    return (from + 1 + static_cast<int>(std::find(TURNS.begin(), TURNS.end(), turn) - TURNS.begin())) % 4;
}

// Looks only at lanes: one entering on the first arm and one leaving on the second. Arrows play no
// part, and U-turns are ruled out.
bool possible(const JunctionLayout& l, int from, int to) {
    return from != to && l.arms[static_cast<size_t>(from)].in > 0 && l.arms[static_cast<size_t>(to)].out > 0;
}

}  // namespace

TrafficJunctionEditor::TrafficJunctionEditor() : PanelContainer("TrafficJunctionEditor") {
    // Hidden until open() has accepted a bundle.
    set_visible(false);
    // Everything scrolls but the buttons that close the editor.
    auto* frame = add<engine::ui::VBoxContainer>("Frame");
    frame->set_separation(8.0f);
    auto* scroll = frame->add<engine::ui::ScrollContainer>("Scroll");
    scroll->set_horizontal_mode(engine::ui::ScrollContainer::ScrollMode::Disabled);
    scroll->set_size_flags_vertical(engine::ui::SizeFlags::ExpandFill);
    auto* col = scroll->add<engine::ui::VBoxContainer>("Column");
    col->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
    col->set_separation(10.0f);
    title_ = text(*col, "", "EditorTitle");
    auto* controls = flow(*col, "Controls");
    controls_row_ = controls;
    for (int c = 0; c < JunctionLayout::CONTROLS; ++c) {
        Button* b = button(*controls, CONTROL_TEXT[static_cast<size_t>(c)]);
        b->set_toggle_mode(true);
        b->pressed.connect([this, c] { set_control(static_cast<LayoutControl>(c)); });
        controls_[static_cast<size_t>(c)] = b;
    }
    // The drawing with what the design does, beside the settings; above
    // them on a narrow screen.
    auto* body = flow(*col, "Body", 16.0f);
    auto* left = body->add<engine::ui::VBoxContainer>("Drawing");
    left->set_separation(8.0f);
    left->set_custom_minimum_size(glm::vec2(PLAN_SIZE, 0.0f));
    plan_view_ = left->add<JunctionPlanView>();
    plan_view_->set_custom_minimum_size(glm::vec2(PLAN_SIZE, PLAN_SIZE));
    plan_view_->lane_tapped.connect([this](int arm, int lane) {
        // The drawing reports taps whatever the features are, so the check sits here. The arrow
        // buttons need none, since open() hides their box.
        if (feature("arrows")) cycle_arrow(arm, lane);
    });
    estimate_label_ = text(*left, "");
    movements_label_ = text(*left, "", "EditorNote");
    price_label_ = text(*left, "");
    for (Label* l : {estimate_label_, movements_label_, price_label_}) {
        l->set_autowrap(engine::ui::TextWrap::Word);
        l->set_custom_minimum_size(glm::vec2(PLAN_SIZE, 0.0f));
    }
    auto* side = body->add<engine::ui::VBoxContainer>("Settings");
    side->set_separation(8.0f);
    side->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
    for (int a = 0; a < 4; ++a) {
        ArmRow& row = arms_[static_cast<size_t>(a)];
        auto* line = flow(*side, std::string("Arm") + JunctionLayout::ARM_NAMES[static_cast<size_t>(a)].data());
        auto* lanes = line->add<engine::ui::HBoxContainer>("Lanes");
        lanes->set_separation(4.0f);
        text(*lanes, ARM_TEXT[static_cast<size_t>(a)])->set_custom_minimum_size(glm::vec2(46.0f, 0.0f));
        row.in_less = button(*lanes, "-");
        row.in_label = text(*lanes, "");
        row.in_more = button(*lanes, "+");
        row.out_less = button(*lanes, "-");
        row.out_label = text(*lanes, "");
        row.out_more = button(*lanes, "+");
        for (Label* l : {row.in_label, row.out_label}) {
            l->set_custom_minimum_size(glm::vec2(40.0f, 0.0f));
            l->set_horizontal_alignment(engine::ui::HAlign::Center);
        }
        row.in_less->pressed.connect([this, a] { add_lane(a, true, -1); });
        row.in_more->pressed.connect([this, a] { add_lane(a, true, 1); });
        row.out_less->pressed.connect([this, a] { add_lane(a, false, -1); });
        row.out_more->pressed.connect([this, a] { add_lane(a, false, 1); });
        // Left empty here; update() fills it with one button for each entering lane.
        row.arrow_box = line->add<engine::ui::HBoxContainer>("Arrows");
        row.arrow_box->set_separation(4.0f);
    }
    // The signal plan: the phases in turn, the chosen one's green and the
    // movements it lets go.
    phase_box_ = side->add<engine::ui::VBoxContainer>("Phases");
    phase_box_->set_separation(6.0f);
    phase_label_ = text(*phase_box_, "", "EditorNote");
    phase_bar_ = flow(*phase_box_, "PhaseBar");
    auto* edits = flow(*phase_box_, "PhaseEdits");
    add_phase_ = button(*edits, "Add phase");
    remove_phase_ = button(*edits, "Remove phase");
    add_phase_->pressed.connect([this] { add_phase(); });
    remove_phase_->pressed.connect([this] { remove_phase(); });
    auto* green = edits->add<engine::ui::HBoxContainer>("Green");
    green->set_separation(4.0f);
    green_label_ = text(*green, "");
    green_less_ = button(*green, "-");
    green_more_ = button(*green, "+");
    // The handler reads phase_ when pressed, so these two buttons act on whichever phase is chosen
    // at that moment.
    green_less_->pressed.connect([this] { add_green(phase_, -GREEN_STEP); });
    green_more_->pressed.connect([this] { add_green(phase_, GREEN_STEP); });
    auto* moves = flow(*phase_box_, "Moves", 12.0f);
    for (int a = 0; a < 4; ++a) {
        ArmRow& row = arms_[static_cast<size_t>(a)];
        row.move_row = moves->add<engine::ui::HBoxContainer>(std::string("From") + JunctionLayout::ARM_NAMES[static_cast<size_t>(a)].data());
        row.move_row->set_separation(4.0f);
        text(*row.move_row, std::string("From ") + JunctionLayout::ARM_NAMES[static_cast<size_t>(a)].data())
            ->set_custom_minimum_size(glm::vec2(56.0f, 0.0f));
        for (size_t t = 0; t < TURNS.size(); ++t) {
            Button* b = button(*row.move_row, std::string(1, TURNS[t]), "EditorChip");
            b->set_toggle_mode(true);
            b->set_tooltip_text(std::string(turn_word(TURNS[t])) + " from the " + ARM_TEXT[static_cast<size_t>(a)]);
            // Arms do not change places, so the target can be worked out once and captured.
            const int to = turn_target(a, TURNS[t]);
            b->pressed.connect([this, a, to] { toggle_move(a, to); });
            row.moves[t] = b;
        }
    }
    auto* bottom = flow(*frame, "Buttons", 8.0f);
    undo_button_ = button(*bottom, "Undo");
    redo_button_ = button(*bottom, "Redo");
    undo_button_->pressed.connect([this] { (void)undo(); });
    redo_button_->pressed.connect([this] { (void)redo(); });
    cancel_ = button(*bottom, "Cancel");
    confirm_ = button(*bottom, "Build", "EditorConfirm");
    cancel_->pressed.connect([this] { cancel(); });
    confirm_->pressed.connect([this] { confirm(); });
}

// Nothing but last_error_ changes until all checks have passed, so a refused bundle leaves the
// previous design, undo history and visibility as they were.
bool TrafficJunctionEditor::open(const Json& bundle, const Json& options) {
    std::string why;
    // The test for an object comes first because value() throws on any other kind of JSON.
    const std::optional<JunctionLayout> open =
        bundle.is_object() ? JunctionLayout::from_json(bundle.value("layout", Json()), why) : std::nullopt;
    const std::optional<JunctionLayout> original =
        bundle.is_object() ? JunctionLayout::from_json(bundle.value("original", Json()), why) : std::nullopt;
    if (!bundle.is_object() || bundle.value("format", "") != CityJunction::BUNDLE_FORMAT || !open || !original) {
        // With a bundle that is not an object no layout is parsed and why stays empty, hence the
        // general message.
        last_error_ = why.empty() ? "the junction bundle is not one the designer reads" : why;
        return false;
    }
    bundle_ = bundle;
    original_ = *original;
    layout_ = *open;
    undo_.clear();
    redo_.clear();
    budget_ = bundle.value("budget", int64_t{0});
    // The phase index belongs to the previous design, so it starts again at the first phase.
    phase_ = 0;
    // All features are on unless the options carry an array. That array replaces the whole list,
    // so an empty one turns off everything that feature() guards.
    features_ = TrafficEditorRules::feature_ids();
    if (const Json* f = engine::find_member(options, "features"); f && f->is_array()) {
        features_.clear();
        for (const Json& id : *f) {
            if (id.is_string()) features_.push_back(id.get<std::string>());
        }
    }
    // Only the drawing gets the copy without buildings. bundle_ keeps them, so the estimate and
    // the quote still work from the full bundle.
    Json shown = bundle_;
    if (!feature("plots")) shown["plots"] = Json::array();
    plan_view_->set_bundle(shown);
    controls_row_->set_visible(feature("control"));
    for (ArmRow& row : arms_) {
        for (engine::ui::Control* b : std::initializer_list<engine::ui::Control*>{row.in_less, row.in_more, row.out_less, row.out_more}) {
            b->set_visible(feature("lanes"));
        }
        row.arrow_box->set_visible(feature("arrows"));
    }
    // Worked out once for each opening; update() shows its delay as the "now" figure, so it has to
    // be set before update() runs.
    original_estimate_ = junction_.estimate(bundle_, original_);
    title_->set_text(bundle.value("name", std::string("Junction")) + ": redesign");
    confirm_->set_text(options.value("confirm_label", std::string("Build")));
    cancel_->set_text(options.value("cancel_label", std::string("Cancel")));
    last_error_.clear();
    update();
    set_visible(true);
    return true;
}

// The common way in for changes to the design. An equal layout leaves no undo step and does not
// refresh the controls either, which is why callers with toggle buttons call update() themselves.
// A real change drops the redo list, as its layouts followed from a design that has been left.
void TrafficJunctionEditor::edit(const JunctionLayout& next) {
    if (next == layout_) return;
    undo_.push_back(layout_);
    redo_.clear();
    layout_ = next;
    update();
}

void TrafficJunctionEditor::set_control(LayoutControl control) {
    JunctionLayout next = layout_;
    next.control = control;
    edit(next);
    update();  // the chip shows the control in force even when unchanged
}

void TrafficJunctionEditor::add_lane(int arm, bool in, int step) {
    JunctionLayout next = layout_;
    JunctionLayout::Arm& a = next.arms[static_cast<size_t>(arm)];
    int& lanes = in ? a.in : a.out;
    // The count stops at 0 and at MAX_LANES, and a step that changes nothing returns below. So
    // does one that would leave the arm with no lanes at all: with in = 1 and out = 0, taking away
    // the entering lane is refused.
    const int want = std::clamp(lanes + step, 0, JunctionLayout::MAX_LANES);
    if (want == lanes || (want == 0 && (in ? a.out : a.in) == 0)) return;
    lanes = want;
    if (in) {
        // Keeps one arrow string for each entering lane. A new lane gets all three ways; taking
        // one away drops the last string, that of the lane farthest from the centre line.
        a.arrows.resize(static_cast<size_t>(a.in), "LSR");
    }
    // A signal plan keeps its movements that still have lanes; one that a
    // new lane makes possible joins the phase that lets most of its arm's
    // movements go (the first of equals).
    for (JunctionLayout::Phase& p : next.phases) {
        std::erase_if(p.moves, [&](const std::array<int, 2>& m) { return !possible(next, m[0], m[1]); });
    }
    // Skipped when the design has no phases of its own, since the usual plan is derived from the
    // lanes and picks up new movements by itself.
    for (int from = 0; from < 4 && !next.phases.empty(); ++from) {
        const auto of_arm = [from](const JunctionLayout::Phase& p) {
            return std::count_if(p.moves.begin(), p.moves.end(), [from](const std::array<int, 2>& m) { return m[0] == from; });
        };
        for (int to = 0; to < 4; ++to) {
            // Only movements this very change makes possible are added. One that was possible
            // before and is in no phase was left out of the plan, and it stays out.
            if (!possible(next, from, to) || possible(layout_, from, to)) continue;
            // The counts are taken afresh for each movement. If an arm gets its first entering
            // lane, all phases count 0 and the first one takes the movement; it then counts 1 and
            // draws the arm's other movements too.
            const auto goes = std::max_element(next.phases.begin(), next.phases.end(),
                                               [&](const auto& a, const auto& b) { return of_arm(a) < of_arm(b); });
            goes->moves.push_back({from, to});
        }
    }
    edit(next);
}

// Expects a lane that has an arrow string; neither index is checked here.
void TrafficJunctionEditor::cycle_arrow(int arm, int lane) {
    JunctionLayout next = layout_;
    std::string& t = next.arms[static_cast<size_t>(arm)].arrows[static_cast<size_t>(lane)];
    size_t k = 0;
    for (size_t i = 0; i < ARROW_CYCLE.size(); ++i) {
        // The match gives the entry after it: "LSR" goes to "LS", and "LR" at index 6 goes to 7 %
        // 7 = 0, "LSR" again. A string not in the cycle leaves k at 0 and also becomes "LSR".
        if (t == ARROW_CYCLE[i]) k = (i + 1) % ARROW_CYCLE.size();
    }
    t = ARROW_CYCLE[k];
    edit(next);
}

// Two phases, one for each road. The remainder of the slot by 2 sorts them: north 0 and south 2 go
// to the first phase, east 1 and west 3 to the second. A phase may end up without movements if its
// arms have no entering lanes.
std::vector<JunctionLayout::Phase> TrafficJunctionEditor::axis_phases(const JunctionLayout& l, int64_t green_ns,
                                                                      int64_t green_ew) {
    std::vector<JunctionLayout::Phase> phases(2);
    phases[0].green = green_ns;
    phases[1].green = green_ew;
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            if (possible(l, from, to)) phases[static_cast<size_t>(from % 2)].moves.push_back({from, to});
        }
    }
    return phases;
}

// Has at least one phase in either case, which update() and select_phase() need when they clamp to
// size - 1.
std::vector<JunctionLayout::Phase> TrafficJunctionEditor::plan() const {
    return layout_.phases.empty() ? axis_phases(layout_, DEFAULT_GREEN, DEFAULT_GREEN) : layout_.phases;
}

template <class F>
void TrafficJunctionEditor::edit_plan(F&& change) {
    JunctionLayout next = layout_;
    // Writes the usual plan out into the design before changing it. From the first such edit on,
    // the phases are the design's own, and add_lane() adjusts them where they were derived before.
    next.phases = plan();
    change(next.phases);
    edit(next);
}

void TrafficJunctionEditor::add_green(int phase, int64_t step) {
    edit_plan([&](std::vector<JunctionLayout::Phase>& phases) {
        if (phase < 0 || phase >= static_cast<int>(phases.size())) return;
        int64_t& g = phases[static_cast<size_t>(phase)].green;
        // The lower bound is one step and not zero, so repeated presses cannot take a phase's
        // green away entirely.
        g = std::clamp<int64_t>(g + step, GREEN_STEP, JunctionLayout::MAX_GREEN);
    });
}

void TrafficJunctionEditor::select_phase(int phase) {
    // Any index is accepted and brought into the plan's range. The choice is not part of the
    // layout, so it makes no undo step.
    phase_ = std::clamp(phase, 0, static_cast<int>(plan().size()) - 1);
    update();
}

void TrafficJunctionEditor::add_phase() {
    const int at = phase_ + 1;
    edit_plan([&](std::vector<JunctionLayout::Phase>& phases) {
        // Leaving the list as it is makes the edit a no-op for a design that already has its own
        // full set of phases.
        if (phases.size() >= MAX_PHASES) return;
        phases.insert(phases.begin() + std::min<ptrdiff_t>(at, static_cast<ptrdiff_t>(phases.size())),
                      JunctionLayout::Phase{{}, DEFAULT_GREEN});
        // Set inside the change, because edit() calls update() right after it and the new phase
        // should already be the chosen one there.
        phase_ = at;
    });
    update();
}

void TrafficJunctionEditor::remove_phase() {
    edit_plan([&](std::vector<JunctionLayout::Phase>& phases) {
        // The last phase stays: an empty list means the usual plan, so removing it would bring the
        // two phases of axis_phases() back.
        if (phases.size() <= 1) return;
        phases.erase(phases.begin() + std::min<ptrdiff_t>(phase_, static_cast<ptrdiff_t>(phases.size()) - 1));
    });
    select_phase(phase_);
}

void TrafficJunctionEditor::toggle_move(int from, int to) {
    if (!possible(layout_, from, to)) return;
    edit_plan([&](std::vector<JunctionLayout::Phase>& phases) {
        if (phase_ >= static_cast<int>(phases.size())) return;
        std::vector<std::array<int, 2>>& moves = phases[static_cast<size_t>(phase_)].moves;
        const std::array<int, 2> m{from, to};
        // Erasing reports how many entries went, so one call both tests and removes; 0 means the
        // movement was not in this phase and is added. Other phases are left alone, and a movement
        // may be in several.
        if (std::erase(moves, m) == 0) moves.push_back(m);
    });
    update();  // the chip shows whether the movement goes, edited or not
}

// Moves the present layout to the redo list and takes the last one back. It goes round edit(),
// which would clear the redo list. The restored plan may have fewer phases, so select_phase()
// brings the index into range and refreshes the display.
bool TrafficJunctionEditor::undo() {
    if (undo_.empty()) return false;
    redo_.push_back(layout_);
    layout_ = undo_.back();
    undo_.pop_back();
    select_phase(phase_);
    return true;
}

// The mirror of undo(): the present layout goes back on the undo list, and the remaining redo
// steps stay.
bool TrafficJunctionEditor::redo() {
    if (redo_.empty()) return false;
    undo_.push_back(layout_);
    layout_ = redo_.back();
    redo_.pop_back();
    select_phase(phase_);
    return true;
}

void TrafficJunctionEditor::confirm() {
    // update() sets this state from the price and the protected buildings, so a direct call is
    // held to the same limits as a press.
    if (confirm_->disabled()) return;
    close_with(true);
}

void TrafficJunctionEditor::cancel() { close_with(false); }

// Both ways of closing send the layout as it stands, so a receiver has to look at the flag before
// using it. The editor is hidden before the signal goes out, and cost and changed come from the
// last update().
void TrafficJunctionEditor::close_with(bool confirmed) {
    set_visible(false);
    const Json result{{"cost", quote_.cost}, {"changed", quote_.changed}};
    closed.emit(confirmed, layout_.to_json(NodeId(bundle_.value("node", int64_t{0}))), result);
}

bool TrafficJunctionEditor::feature(std::string_view id) const {
    return std::find(features_.begin(), features_.end(), id) != features_.end();
}

// Gives null for a letter other than L, S or R; the arm has to be 0 to 3.
Button* TrafficJunctionEditor::move_button(int from, char turn) const {
    const auto t = std::find(TURNS.begin(), TURNS.end(), turn);
    return t == TURNS.end() ? nullptr : arms_[static_cast<size_t>(from)].moves[static_cast<size_t>(t - TURNS.begin())];
}

// Only the sign of step counts: above zero picks the "+" button, anything else the "-" button.
Button* TrafficJunctionEditor::lane_button(int arm, bool in, int step) const {
    const ArmRow& r = arms_[static_cast<size_t>(arm)];
    return in ? (step > 0 ? r.in_more : r.in_less) : (step > 0 ? r.out_more : r.out_less);
}

// Recomputes all that is shown from layout_, phase_ and the bundle, so it can be called at any
// time after a change and repeated without harm to the design. The estimate and the quote come
// first, because the labels, the drawing and the Build button below read them.
void TrafficJunctionEditor::update() {
    estimate_ = junction_.estimate(bundle_, layout_);
    quote_ = CityJunction::quote(bundle_, layout_);
    for (int c = 0; c < JunctionLayout::CONTROLS; ++c) {
        // Set without a signal, so that showing the design does not act like a press and lead back
        // into set_control().
        controls_[static_cast<size_t>(c)]->set_pressed_no_signal(static_cast<int>(layout_.control) == c);
    }
    for (int a = 0; a < 4; ++a) {
        ArmRow& row = arms_[static_cast<size_t>(a)];
        const JunctionLayout::Arm& arm = layout_.arms[static_cast<size_t>(a)];
        row.in_label->set_text("in " + std::to_string(arm.in));
        row.out_label->set_text("out " + std::to_string(arm.out));
        // Buttons are made again only when the number of lanes changes. Cycling arrows keeps that
        // number, so the button whose press is being handled is not removed under its own handler.
        // The pointer list is cleared together with the children so that it holds none that are
        // gone.
        if (row.arrows.size() != arm.arrows.size()) {
            row.arrow_box->clear_children();
            row.arrows.clear();
            for (int lane = 0; lane < static_cast<int>(arm.arrows.size()); ++lane) {
                Button* b = button(*row.arrow_box, "LSR");
                b->set_tooltip_text("Lane " + std::to_string(lane + 1) + ": tap to change its arrows");
                b->pressed.connect([this, a, lane] { cycle_arrow(a, lane); });
                row.arrows.push_back(b);
            }
        }
        for (size_t lane = 0; lane < row.arrows.size(); ++lane) row.arrows[lane]->set_text(arm.arrows[lane]);
    }
    const bool signals = layout_.control == LayoutControl::SIGNALS;
    phase_box_->set_visible(signals && feature("signals"));
    // A local copy that chosen refers to; it has to live until set_design() has taken the
    // movements below.
    const std::vector<JunctionLayout::Phase> phases = plan();
    // Undoing an added phase can leave the index past the end: with phase_ = 2 and two phases left
    // it becomes 1.
    phase_ = std::clamp(phase_, 0, static_cast<int>(phases.size()) - 1);
    const JunctionLayout::Phase& chosen = phases[static_cast<size_t>(phase_)];
    if (signals) {
        // Chips are added when needed and never removed, only hidden, so the position each one
        // captured stays right. After a plan of four phases shrinks to two, chips 3 and 4 wait
        // unseen for the next longer plan.
        while (phase_chips_.size() < phases.size()) {
            const int p = static_cast<int>(phase_chips_.size());
            Button* b = button(*phase_bar_, "", "EditorChip");
            b->set_toggle_mode(true);
            b->pressed.connect([this, p] { select_phase(p); });
            phase_chips_.push_back(b);
        }
        for (size_t p = 0; p < phase_chips_.size(); ++p) {
            phase_chips_[p]->set_visible(p < phases.size());
            if (p >= phases.size()) continue;
            phase_chips_[p]->set_text("Phase " + std::to_string(p + 1) + " \u00b7 " + std::to_string(phases[p].green) + " s");
            phase_chips_[p]->set_pressed_no_signal(static_cast<int>(p) == phase_);
        }
        phase_label_->set_text(std::to_string(phases.size()) + (phases.size() == 1 ? " phase" : " phases") + ", cycle " +
                               std::to_string(std::lround(estimate_.cycle)) + " s (4 s between phases)" +
                               (layout_.phases.empty() ? ", the usual plan" : ""));
        green_label_->set_text("Green of phase " + std::to_string(phase_ + 1) + ": " + std::to_string(chosen.green) + " s");
        add_phase_->set_disabled(phases.size() >= MAX_PHASES);
        remove_phase_->set_disabled(phases.size() <= 1);
        for (int a = 0; a < 4; ++a) {
            const ArmRow& row = arms_[static_cast<size_t>(a)];
            row.move_row->set_visible(layout_.arms[static_cast<size_t>(a)].in > 0);
            for (size_t t = 0; t < TURNS.size(); ++t) {
                const std::array<int, 2> m{a, turn_target(a, TURNS[t])};
                // A movement without lanes cannot be pressed, but it still shows as on if the
                // loaded plan contains it.
                row.moves[t]->set_disabled(!possible(layout_, m[0], m[1]));
                row.moves[t]->set_pressed_no_signal(std::find(chosen.moves.begin(), chosen.moves.end(), m) != chosen.moves.end());
            }
        }
    }
    // Without signals the list of movements is empty, so the drawing shows no curves even if the
    // design still holds phases from earlier.
    plan_view_->set_design(layout_, quote_.demolished, signals ? chosen.moves : std::vector<std::array<int, 2>>{}, estimate_.major);
    std::string e = "Delay " + seconds(estimate_.delay) + " a vehicle (now " + seconds(original_estimate_.delay) + ") \u00b7 " +
                    EditorStyle::thousands(std::llround(estimate_.flow)) + " vehicles an hour";
    if (estimate_.blocked > 0.0) e += " \u00b7 " + EditorStyle::thousands(std::llround(estimate_.blocked)) + " an hour have no way";
    estimate_label_->set_text(e);
    std::string moves;
    for (int a = 0; a < 4; ++a) {
        std::string line;
        for (const char turn : TURNS) {
            // Looks movements up in the order of TURNS, so the text reads left, straight on, right
            // whatever order the estimate has. Those the estimate does not list are left out, and
            // an arm with none gets no line.
            const auto it = std::find_if(estimate_.movements.begin(), estimate_.movements.end(),
                                         [&](const CityJunction::Movement& m) { return m.from == a && m.turn == turn; });
            if (it == estimate_.movements.end()) continue;
            const CityJunction::Movement& m = *it;
            if (!line.empty()) line += ", ";
            line += std::string(turn_word(m.turn)) + " " + (m.allowed ? seconds(m.delay) : std::string("closed"));
        }
        if (line.empty()) continue;
        if (!moves.empty()) moves += "\n";
        moves += "From the " + std::string(ARM_TEXT[static_cast<size_t>(a)]) + ": " + line;
    }
    movements_label_->set_text(moves);
    std::string p = "Price $" + EditorStyle::thousands(quote_.cost) + " of $" + EditorStyle::thousands(budget_);
    if (!quote_.demolished.empty()) {
        p += " \u00b7 clears " + std::to_string(quote_.demolished.size()) +
             (quote_.demolished.size() == 1 ? " building" : " buildings") + " ($" + EditorStyle::thousands(quote_.demolished_price) + ")";
    }
    // One reason is shown at most, and a protected building comes before the budget.
    if (quote_.protected_plot) p += " \u00b7 a building in the way must stay";
    else if (quote_.cost > budget_) p += " \u00b7 over the budget";
    price_label_->set_text(p);
    // The same two conditions as in the price text. A cost equal to the budget can still be built.
    confirm_->set_disabled(quote_.protected_plot || quote_.cost > budget_);
    undo_button_->set_disabled(undo_.empty());
    redo_button_->set_disabled(redo_.empty());
}

}  // namespace knotwork
