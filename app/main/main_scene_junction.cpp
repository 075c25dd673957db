// The junction half of the main scene: the junction panel, the control and
// lane edits it asks for, and the junction designer with the build of what
// it designed.
#include <string>

#include "app/main/main_scene.hpp"

#include "app/city/view/city_lines_view.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/facility_layer.hpp"
#include "app/city/view/junction_markers.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "knotwork/editor/editor_style.hpp"
#include "knotwork/editor/traffic_junction_editor.hpp"
#include "app/ui/junction_prompt.hpp"
#include "app/ui/ui_kit.hpp"

namespace quarrow {

namespace SizeFlags = engine::ui::SizeFlags;

// Takes a junction from the panel to a built design. show_junction fills the panel, whose signals
// come back to the two edits and to open_junction; that passes a bundle to the designer, and
// editor_closed hands the same bundle with the finished layout to redesign. editor_bundle_ is
// filled between those two steps and so marks the designer as open. add_junction_ui has to run
// first, once the HUD exists, because showing and opening a junction use junction_prompt_.
void MainScene::add_junction_ui() {
    auto prompt = std::make_unique<JunctionPrompt>();
    prompt->city = &city;
    prompt->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    junction_prompt_ = hud_->junction_holder->add_child(std::move(prompt));
    junction_prompt_->redesign.connect([this](knotwork::NodeId node) { (void)open_junction(node); });
    junction_prompt_->control_chosen.connect(
        [this](knotwork::NodeId node, CityJunctionControls::Kind kind) { (void)set_junction_control(node, kind); });
    junction_prompt_->arrows_chosen.connect([this](knotwork::NodeId node, knotwork::SegmentId segment,
                                                   std::vector<std::string> arrows) { (void)set_lane_arrows(node, segment, arrows); });
    for (engine::Signal<>* changed : {&flows.flows_changed, &history.changed}) {
        links_.push_back(changed->connect_scoped([this] {
            if (junction_prompt_->visible()) junction_prompt_->refresh();
        }));
    }
}

// Choosing a junction drops a redesign still waiting for the flows, so the designer does not open
// later on the node chosen before.
void MainScene::show_junction(knotwork::NodeId node) {
    redesign_waiting_ = knotwork::NodeId::none();
    junction_prompt_->show_for(node, redesign.check(node));
}

EditResult MainScene::set_junction_control(knotwork::NodeId node, CityJunctionControls::Kind kind) {
    const EditResult r = history.run([&] { return city.set_junction_control(node, kind); });
    if (r.ok) {
        // The name is read back from the city after the edit, so the line tells the control now in
        // effect at the node rather than the kind asked for. A cost of 0 leaves the price out.
        show(std::string(CityJunctionControls::name_of(city.junction_controls.effective(node))) + " set" +
             (r.cost > 0 ? " for $" + UiKit::thousands(r.cost) : std::string()));
    } else if (!r.error.empty()) {
        show("Can't change the junction: " + r.error);
    }
    return r;
}

EditResult MainScene::set_lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment,
                                      const std::vector<std::string>& arrows) {
    const EditResult r = history.run([&] { return city.set_lane_arrows(node, segment, arrows); });
    if (!r.ok) show("Can't change the lanes: " + r.error);
    return r;
}

bool MainScene::open_junction(knotwork::NodeId node) {
    const JunctionRedesign::Check c = redesign.check(node);
    // Only a junction that passed the check waits for the flows; a refused one goes on to tell its
    // reason at once.
    if (c.ok && !redesign.flows_ready()) {
        // The panel stays, its button busy, until the flows are in.
        redesign_waiting_ = node;
        junction_prompt_->set_busy(true);
        // Here false means not yet: redesign_waiting_ holds the node, while the refusals below
        // leave it at none.
        return false;
    }
    redesign_waiting_ = knotwork::NodeId::none();
    close_transient(JUNCTION);
    if (!c.ok) {
        show(c.text);
        return false;
    }
    nlohmann::ordered_json bundle = redesign.bundle(node);
    if (bundle.empty()) {
        show("Can't open the junction: " + redesign.junction.get_last_error());
        return false;
    }
    const std::string refused = open_editor(bundle);
    if (!refused.empty()) {
        show("Can't open the junction: " + refused);
        return false;
    }
    // Stored only after the designer accepted the bundle, since editor_open() reads this member;
    // the refusals above return before it changes.
    editor_bundle_ = std::move(bundle);
    // The draft goes last, so a refused opening leaves it in place.
    close_transient(DRAFT);
    return true;
}

std::string MainScene::open_editor(const nlohmann::ordered_json& bundle) {
    // The layer and the designer are built on the first opening and reused afterwards; closing
    // only hides the designer.
    if (!editor_) {
        // Above the HUD, over the whole screen, in the package's own look.
        editor_layer_ = add<engine::ui::CanvasLayer>("JunctionEditor", 10);
        auto* holder = editor_layer_->add<engine::ui::Control>("EditorHolder");
        holder->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        holder->set_mouse_filter(engine::ui::MouseFilter::Ignore);  // input reaches the HUD while the editor is hidden
        holder->set_theme(knotwork::EditorStyle::theme());
        auto editor = std::make_unique<knotwork::TrafficJunctionEditor>();
        editor->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        editor_ = holder->add_child(std::move(editor));
        editor_->closed.connect([this](bool confirmed, nlohmann::ordered_json layout, nlohmann::ordered_json) {
            editor_closed(confirmed, layout);
        });
    }
    const nlohmann::ordered_json options{{"features", knotwork::TrafficEditorRules::feature_ids()},
                                         {"confirm_label", "Build"},
                                         {"cancel_label", "Cancel"}};
    // The city is hidden only once the designer has opened, so after a refusal the map and the
    // status line stay in view.
    if (!editor_->open(bundle, options)) return editor_->get_last_error();
    set_city_visible(false);
    return "";
}

void MainScene::set_city_visible(bool on) {
    view_->set_visible(on);
    facility_layer_->set_visible(on);
    junction_markers_->set_visible(on);
    traffic_view_->set_visible(on);
    // Takes no flag because the line view depends on the tool as well as on the city being shown.
    show_lines_view();
    // With no field chosen, field() is -1 and the overlay stays hidden even when the city comes
    // back.
    field_overlay_->set_visible(on && field_overlay_->field() >= 0);
    hud_layer_->set_visible(on);
    rig_->set_process(on);
}

void MainScene::editor_closed(bool confirmed, const nlohmann::ordered_json& layout) {
    // Moved to a local so that editor_open() is already false while the layout is being built.
    const nlohmann::ordered_json bundle = std::move(editor_bundle_);
    editor_bundle_ = nlohmann::ordered_json::object();
    if (editor_) editor_->set_visible(false);
    set_city_visible(true);
    if (!confirmed || bundle.empty()) return;
    const JunctionRedesign::Accepted r = redesign.accept(bundle, layout);
    if (r.ok) {
        show(r.changed ? "Junction rebuilt for $" + UiKit::thousands(r.cost) : std::string("No changes to build"));
    } else if (r.reason == "money" || r.reason == "budget") {
        show("Not enough money to build this design");
    } else {
        // Takes the first text there is: with an empty error and the reason "shape" the line ends
        // in "shape", and with both empty in "unknown".
        show("Can't build the design: " + (!r.error.empty() ? r.error : !r.reason.empty() ? r.reason : std::string("unknown")));
    }
}

}  // namespace quarrow
