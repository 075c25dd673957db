#include "knotwork/editor/traffic_junction_editor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace knotwork {

using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Label;
using LayoutControl = JunctionLayout::Control;

namespace {

constexpr Color BACK = Color::rgb(0x18212b);
constexpr Color CHIP = Color::rgb(0x2a3541);
constexpr Color ACCENT = Color::rgb(0x3fb8af);
constexpr Color INK = Color::rgb(0xf2f5f7);
constexpr std::array<const char*, JunctionLayout::CONTROLS> CONTROL_TEXT{"No control", "Give way", "Stop", "Signals",
                                                                         "Roundabout"};
constexpr std::array<const char*, 4> ARM_TEXT{"North", "East", "South", "West"};
constexpr std::array<const char*, 7> ARROW_CYCLE{"LSR", "LS", "SR", "L", "S", "R", "LR"};

std::string thousands(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return (n < 0 ? "-" : "") + digits;
}

Label* text(engine::ui::Control& parent, const std::string& t, int size = 15) {
    auto* l = parent.add<Label>(t);
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", INK);
    return l;
}

Button* button(engine::ui::Control& parent, const std::string& t, const Color& back = CHIP) {
    auto* b = parent.add<Button>(t, t);
    b->set_focus_mode(engine::ui::FocusMode::None);
    b->add_theme_font_size_override("font_size", 15);
    b->set_custom_minimum_size(glm::vec2(TrafficJunctionEditor::BUTTON_H, TrafficJunctionEditor::BUTTON_H));
    for (const char* state : {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color"}) {
        b->add_theme_color_override(state, INK);
    }
    b->add_theme_stylebox_override("normal", engine::ui::StyleBox::flat(back, 10.0f, 8.0f));
    b->add_theme_stylebox_override("hover", engine::ui::StyleBox::flat(back.lightened(0.1f), 10.0f, 8.0f));
    b->add_theme_stylebox_override("pressed", engine::ui::StyleBox::flat(ACCENT, 10.0f, 8.0f));
    b->add_theme_stylebox_override("hover_pressed", engine::ui::StyleBox::flat(ACCENT, 10.0f, 8.0f));
    b->add_theme_stylebox_override("disabled", engine::ui::StyleBox::flat(back.darkened(0.4f), 10.0f, 8.0f));
    return b;
}

std::string_view turn_word(char c) {
    switch (c) {
        case 'L': return "left";
        case 'S': return "straight on";
        case 'R': return "right";
        default: return "U-turn";
    }
}

}  // namespace

TrafficJunctionEditor::TrafficJunctionEditor() : PanelContainer("TrafficJunctionEditor") {
    add_theme_stylebox_override("panel", engine::ui::StyleBox::flat(BACK, 0.0f, 16.0f));
    set_visible(false);
    auto* col = add<engine::ui::VBoxContainer>("Column");
    col->set_separation(10.0f);
    title_ = text(*col, "", 20);
    auto* controls = col->add<engine::ui::HBoxContainer>("Controls");
    controls->set_separation(6.0f);
    for (int c = 0; c < JunctionLayout::CONTROLS; ++c) {
        Button* b = button(*controls, CONTROL_TEXT[static_cast<size_t>(c)]);
        b->set_toggle_mode(true);
        b->pressed.connect([this, c] { set_control(static_cast<LayoutControl>(c)); });
        controls_[static_cast<size_t>(c)] = b;
    }
    for (int a = 0; a < 4; ++a) {
        ArmRow& row = arms_[static_cast<size_t>(a)];
        auto* box = col->add<engine::ui::HBoxContainer>(std::string("Arm") + JunctionLayout::ARM_NAMES[static_cast<size_t>(a)].data());
        box->set_separation(6.0f);
        row.label = text(*box, "");
        row.label->set_custom_minimum_size(glm::vec2(170.0f, 0.0f));
        text(*box, "In");
        row.in_less = button(*box, "-");
        row.in_more = button(*box, "+");
        text(*box, "Out");
        row.out_less = button(*box, "-");
        row.out_more = button(*box, "+");
        row.in_less->pressed.connect([this, a] { add_lane(a, true, -1); });
        row.in_more->pressed.connect([this, a] { add_lane(a, true, 1); });
        row.out_less->pressed.connect([this, a] { add_lane(a, false, -1); });
        row.out_more->pressed.connect([this, a] { add_lane(a, false, 1); });
        row.arrow_box = box->add<engine::ui::HBoxContainer>("Arrows");
        row.arrow_box->set_separation(4.0f);
    }
    phase_row_ = col->add<engine::ui::HBoxContainer>("Phases");
    phase_row_->set_separation(6.0f);
    phase_label_ = text(*phase_row_, "");
    for (int p = 0; p < 2; ++p) {
        text(*phase_row_, p == 0 ? "North-south" : "East-west");
        button(*phase_row_, "-")->pressed.connect([this, p] { add_green(p, -GREEN_STEP); });
        button(*phase_row_, "+")->pressed.connect([this, p] { add_green(p, GREEN_STEP); });
    }
    estimate_label_ = text(*col, "", 17);
    movements_label_ = text(*col, "", 14);
    price_label_ = text(*col, "", 17);
    auto* bottom = col->add<engine::ui::HBoxContainer>("Buttons");
    bottom->set_separation(8.0f);
    undo_button_ = button(*bottom, "Undo");
    redo_button_ = button(*bottom, "Redo");
    undo_button_->pressed.connect([this] { (void)undo(); });
    redo_button_->pressed.connect([this] { (void)redo(); });
    cancel_ = button(*bottom, "Cancel");
    confirm_ = button(*bottom, "Build", ACCENT);
    cancel_->pressed.connect([this] { cancel(); });
    confirm_->pressed.connect([this] { confirm(); });
}

bool TrafficJunctionEditor::open(const Json& bundle, const Json& options) {
    std::string why;
    const std::optional<JunctionLayout> open =
        bundle.is_object() ? JunctionLayout::from_json(bundle.value("layout", Json()), why) : std::nullopt;
    const std::optional<JunctionLayout> original =
        bundle.is_object() ? JunctionLayout::from_json(bundle.value("original", Json()), why) : std::nullopt;
    if (!bundle.is_object() || bundle.value("format", "") != CityJunction::BUNDLE_FORMAT || !open || !original) {
        last_error_ = why.empty() ? "the junction bundle is not one the designer reads" : why;
        return false;
    }
    bundle_ = bundle;
    original_ = *original;
    layout_ = *open;
    undo_.clear();
    redo_.clear();
    budget_ = bundle.value("budget", int64_t{0});
    original_estimate_ = junction_.estimate(bundle_, original_);
    title_->set_text(bundle.value("name", std::string("Junction")) + ": redesign");
    confirm_->set_text(options.value("confirm_label", std::string("Build")));
    cancel_->set_text(options.value("cancel_label", std::string("Cancel")));
    last_error_.clear();
    update();
    set_visible(true);
    return true;
}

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
    const int want = std::clamp(lanes + step, 0, JunctionLayout::MAX_LANES);
    if (want == lanes || (want == 0 && (in ? a.out : a.in) == 0)) return;
    lanes = want;
    if (in) {
        a.arrows.resize(static_cast<size_t>(a.in), "LSR");
    }
    // A signal plan names movements by arm: it is laid out again.
    if (!next.phases.empty()) next.phases = axis_phases(next, next.phases[0].green, next.phases.size() > 1 ? next.phases[1].green : DEFAULT_GREEN);
    edit(next);
}

void TrafficJunctionEditor::cycle_arrow(int arm, int lane) {
    JunctionLayout next = layout_;
    std::string& t = next.arms[static_cast<size_t>(arm)].arrows[static_cast<size_t>(lane)];
    size_t k = 0;
    for (size_t i = 0; i < ARROW_CYCLE.size(); ++i) {
        if (t == ARROW_CYCLE[i]) k = (i + 1) % ARROW_CYCLE.size();
    }
    t = ARROW_CYCLE[k];
    edit(next);
}

std::vector<JunctionLayout::Phase> TrafficJunctionEditor::axis_phases(const JunctionLayout& l, int64_t green_ns,
                                                                      int64_t green_ew) {
    std::vector<JunctionLayout::Phase> phases(2);
    phases[0].green = green_ns;
    phases[1].green = green_ew;
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            if (from == to || l.arms[static_cast<size_t>(from)].in == 0 || l.arms[static_cast<size_t>(to)].out == 0) continue;
            phases[static_cast<size_t>(from % 2)].moves.push_back({from, to});
        }
    }
    return phases;
}

void TrafficJunctionEditor::add_green(int phase, int64_t step) {
    JunctionLayout next = layout_;
    int64_t g[2] = {DEFAULT_GREEN, DEFAULT_GREEN};
    if (next.phases.size() == 2) {
        g[0] = next.phases[0].green;
        g[1] = next.phases[1].green;
    }
    g[phase] = std::clamp<int64_t>(g[phase] + step, GREEN_STEP, JunctionLayout::MAX_GREEN);
    next.phases = axis_phases(next, g[0], g[1]);
    edit(next);
}

bool TrafficJunctionEditor::undo() {
    if (undo_.empty()) return false;
    redo_.push_back(layout_);
    layout_ = undo_.back();
    undo_.pop_back();
    update();
    return true;
}

bool TrafficJunctionEditor::redo() {
    if (redo_.empty()) return false;
    undo_.push_back(layout_);
    layout_ = redo_.back();
    redo_.pop_back();
    update();
    return true;
}

void TrafficJunctionEditor::confirm() {
    if (confirm_->disabled()) return;
    close_with(true);
}

void TrafficJunctionEditor::cancel() { close_with(false); }

void TrafficJunctionEditor::close_with(bool confirmed) {
    set_visible(false);
    const Json result{{"cost", quote_.cost}, {"changed", quote_.changed}};
    closed.emit(confirmed, layout_.to_json(NodeId(bundle_.value("node", int64_t{0}))), result);
}

Button* TrafficJunctionEditor::lane_button(int arm, bool in, int step) const {
    const ArmRow& r = arms_[static_cast<size_t>(arm)];
    return in ? (step > 0 ? r.in_more : r.in_less) : (step > 0 ? r.out_more : r.out_less);
}

void TrafficJunctionEditor::update() {
    estimate_ = junction_.estimate(bundle_, layout_);
    quote_ = CityJunction::quote(bundle_, layout_);
    for (int c = 0; c < JunctionLayout::CONTROLS; ++c) {
        controls_[static_cast<size_t>(c)]->set_pressed_no_signal(static_cast<int>(layout_.control) == c);
    }
    for (int a = 0; a < 4; ++a) {
        ArmRow& row = arms_[static_cast<size_t>(a)];
        const JunctionLayout::Arm& arm = layout_.arms[static_cast<size_t>(a)];
        row.label->set_text(std::string(ARM_TEXT[static_cast<size_t>(a)]) + ": " + std::to_string(arm.in) + " in, " +
                            std::to_string(arm.out) + " out");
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
    phase_row_->set_visible(layout_.control == LayoutControl::SIGNALS);
    if (layout_.control == LayoutControl::SIGNALS) {
        const int64_t ns = layout_.phases.size() == 2 ? layout_.phases[0].green : DEFAULT_GREEN;
        const int64_t ew = layout_.phases.size() == 2 ? layout_.phases[1].green : DEFAULT_GREEN;
        phase_label_->set_text("Green " + std::to_string(ns) + " s and " + std::to_string(ew) + " s, cycle " +
                               std::to_string(std::lround(estimate_.cycle)) + " s");
    }
    std::string e = "Delay " + std::to_string(std::lround(estimate_.delay)) + " s a vehicle (now " +
                    std::to_string(std::lround(original_estimate_.delay)) + " s) \u00b7 " +
                    thousands(std::llround(estimate_.flow)) + " vehicles an hour";
    if (estimate_.blocked > 0.0) e += " \u00b7 " + thousands(std::llround(estimate_.blocked)) + " an hour have no way";
    estimate_label_->set_text(e);
    std::string moves;
    for (int a = 0; a < 4; ++a) {
        std::string line;
        for (const CityJunction::Movement& m : estimate_.movements) {
            if (m.from != a || m.turn == 'U') continue;
            if (!line.empty()) line += ", ";
            line += std::string(turn_word(m.turn)) + " " +
                    (m.allowed ? std::to_string(std::lround(m.delay)) + " s" : std::string("closed"));
        }
        if (line.empty()) continue;
        if (!moves.empty()) moves += "\n";
        moves += "From the " + std::string(ARM_TEXT[static_cast<size_t>(a)]) + ": " + line;
    }
    movements_label_->set_text(moves);
    std::string p = "Price $" + thousands(quote_.cost) + " of $" + thousands(budget_);
    if (!quote_.demolished.empty()) {
        p += " \u00b7 clears " + std::to_string(quote_.demolished.size()) +
             (quote_.demolished.size() == 1 ? " building" : " buildings") + " ($" + thousands(quote_.demolished_price) + ")";
    }
    if (quote_.protected_plot) p += " \u00b7 a building in the way must stay";
    else if (quote_.cost > budget_) p += " \u00b7 over the budget";
    price_label_->set_text(p);
    confirm_->set_disabled(quote_.protected_plot || quote_.cost > budget_);
    undo_button_->set_disabled(undo_.empty());
    redo_button_->set_disabled(redo_.empty());
}

}  // namespace knotwork
