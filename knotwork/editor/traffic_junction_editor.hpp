#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/flow_container.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "knotwork/editor/junction_plan_view.hpp"
#include "knotwork/city_junction.hpp"
#include "knotwork/junction_layout.hpp"

namespace knotwork {

// The features a caller may switch on in the junction designer.
struct TrafficEditorRules {
    static std::vector<std::string> feature_ids() { return {"lanes", "arrows", "control", "signals", "plots"}; }
};

// The junction designer: a full-screen editor of one crossroads from a
// CityJunction bundle, drawn from above beside its settings. The player sets
// the lanes in and out of every arm (0 to 3), the arrows of every entering
// lane (by its button or a tap on the lane in the drawing), the control, and
// under signals the phases: which movements have green together, each
// phase's green, phases added and removed. The editor shows the buildings
// the design clears with their price, the price against the budget, and the
// delays the bundle's demand meets, the design's beside the original's,
// worked out by the traffic model's own junction model after every edit.
// Undo and redo step through the edits; Build and Cancel close it. Its look
// is EditorStyle's theme, set by the caller on the control that holds it.
// Main thread only.
class TrafficJunctionEditor : public engine::ui::PanelContainer {
public:
    using Json = nlohmann::ordered_json;
    static constexpr float BUTTON_H = 44.0f;
    static constexpr float PLAN_SIZE = 320.0f;  // the drawing's side, px
    static constexpr int64_t GREEN_STEP = 5;  // s a press
    static constexpr int64_t DEFAULT_GREEN = 25;
    static constexpr size_t MAX_PHASES = 6;

    TrafficJunctionEditor();

    // Opens on a bundle of CityJunction::export_bundle with the options
    // {"features", "confirm_label", "cancel_label"}; false, with
    // get_last_error, for a bundle it cannot read. "features" (ids of
    // TrafficEditorRules::feature_ids, all when absent) names the parts the
    // player may use; the others are hidden.
    bool feature(std::string_view id) const;
    bool open(const Json& bundle, const Json& options);
    const std::string& get_last_error() const { return last_error_; }

    // ---- the edits (what the buttons do)
    void set_control(JunctionLayout::Control control);
    void add_lane(int arm, bool in, int step);  // step +1 or -1
    void cycle_arrow(int arm, int lane);
    void add_green(int phase, int64_t step);
    // The signal plan: the phase whose movements and green the buttons
    // edit (not an edit itself), a phase more after the chosen one, the
    // chosen phase gone (one stays), and a movement (slots) in or out of it.
    void select_phase(int phase);
    void add_phase();
    void remove_phase();
    void toggle_move(int from, int to);
    bool undo();
    bool redo();
    void confirm();
    void cancel();

    // ---- read-outs
    const JunctionLayout& layout() const { return layout_; }
    const CityJunction::Estimate& estimate() const { return estimate_; }
    const CityJunction::Estimate& original_estimate() const { return original_estimate_; }
    const CityJunction::Quote& quote() const { return quote_; }
    std::string estimate_text() const { return estimate_label_->text(); }
    std::string price_text() const { return price_label_->text(); }
    std::string movements_text() const { return movements_label_->text(); }
    std::string phases_text() const { return phase_label_->text(); }
    int selected_phase() const { return phase_; }
    // The phases in force: the layout's, else the model's default plan.
    std::vector<JunctionLayout::Phase> plan() const;
    JunctionPlanView* plan_view() const { return plan_view_; }
    engine::ui::Button* confirm_button() const { return confirm_; }
    engine::ui::Button* cancel_button() const { return cancel_; }
    engine::ui::Button* control_button(JunctionLayout::Control c) const { return controls_[static_cast<size_t>(c)]; }
    engine::ui::Button* lane_button(int arm, bool in, int step) const;
    std::vector<engine::ui::Button*> arrow_buttons(int arm) const { return arms_[static_cast<size_t>(arm)].arrows; }
    std::vector<engine::ui::Button*> phase_buttons() const { return phase_chips_; }
    engine::ui::Button* add_phase_button() const { return add_phase_; }
    engine::ui::Button* remove_phase_button() const { return remove_phase_; }
    engine::ui::Button* green_button(int step) const { return step > 0 ? green_more_ : green_less_; }
    // The chip of the chosen phase's movement from an arm by turn letter.
    engine::ui::Button* move_button(int from, char turn) const;

    // confirmed, the layout as JSON, {"cost", "changed"}.
    engine::Signal<bool, Json, Json> closed;

private:
    struct ArmRow {
        engine::ui::Label* in_label = nullptr;
        engine::ui::Label* out_label = nullptr;
        engine::ui::Button* in_less = nullptr;
        engine::ui::Button* in_more = nullptr;
        engine::ui::Button* out_less = nullptr;
        engine::ui::Button* out_more = nullptr;
        engine::ui::HBoxContainer* arrow_box = nullptr;
        std::vector<engine::ui::Button*> arrows;
        engine::ui::HBoxContainer* move_row = nullptr;
        std::array<engine::ui::Button*, 3> moves{};  // L, S, R
    };
    void edit(const JunctionLayout& next);
    void update();
    void close_with(bool confirmed);
    // The two-phase plan (north-south, then east-west) of the model's default.
    static std::vector<JunctionLayout::Phase> axis_phases(const JunctionLayout& l, int64_t green_ns, int64_t green_ew);
    // A plan edit: the phases in force changed by `change` on a copy.
    template <class F>
    void edit_plan(F&& change);

    Json bundle_;
    JunctionLayout original_;
    JunctionLayout layout_;
    std::vector<JunctionLayout> undo_;
    std::vector<JunctionLayout> redo_;
    CityJunction junction_;
    CityJunction::Estimate estimate_;
    CityJunction::Estimate original_estimate_;
    CityJunction::Quote quote_;
    int64_t budget_ = 0;
    int phase_ = 0;
    std::vector<std::string> features_;
    std::string last_error_;

    engine::ui::Label* title_ = nullptr;
    engine::ui::Control* controls_row_ = nullptr;
    std::array<engine::ui::Button*, JunctionLayout::CONTROLS> controls_{};
    JunctionPlanView* plan_view_ = nullptr;
    std::array<ArmRow, 4> arms_;
    engine::ui::VBoxContainer* phase_box_ = nullptr;
    engine::ui::HFlowContainer* phase_bar_ = nullptr;
    std::vector<engine::ui::Button*> phase_chips_;
    engine::ui::Button* add_phase_ = nullptr;
    engine::ui::Button* remove_phase_ = nullptr;
    engine::ui::Button* green_less_ = nullptr;
    engine::ui::Button* green_more_ = nullptr;
    engine::ui::Label* green_label_ = nullptr;
    engine::ui::Label* phase_label_ = nullptr;
    engine::ui::Label* estimate_label_ = nullptr;
    engine::ui::Label* movements_label_ = nullptr;
    engine::ui::Label* price_label_ = nullptr;
    engine::ui::Button* undo_button_ = nullptr;
    engine::ui::Button* redo_button_ = nullptr;
    engine::ui::Button* confirm_ = nullptr;
    engine::ui::Button* cancel_ = nullptr;
};

}  // namespace knotwork
