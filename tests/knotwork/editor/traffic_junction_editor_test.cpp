#include "knotwork/editor/traffic_junction_editor.hpp"

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_junction.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/editor/editor_style.hpp"
#include "knotwork/city_network.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"
#include "tests/knotwork/editor/designer_fixture.hpp"

namespace knotwork {
namespace {

using Json = nlohmann::ordered_json;
using LayoutControl = JunctionLayout::Control;

// The designer open on the crossroads.
class Designer : public engine::ui::testing::UiTest, protected testing::DesignerCrossroads {
protected:
    Designer() : UiTest({1280, 960}) {
        auto* holder = add<engine::ui::Control>("Holder");
        holder->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        holder->set_theme(EditorStyle::theme());
        editor = holder->add<TrafficJunctionEditor>();
        editor->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        editor->closed.connect([this](bool ok, Json layout, Json result) {
            closes.push_back(ok);
            last_layout = layout;
            last_result = result;
        });
        EXPECT_TRUE(editor->open(bundle, {{"confirm_label", "Build"}, {"cancel_label", "Cancel"}})) << editor->get_last_error();
    }
    // A tap on a button the player can see on the screen.
    void tap_on(engine::ui::Button* b) {
        frame();
        ASSERT_TRUE(b && b->is_visible_in_tree());
        const engine::Rect2 r = b->global_rect();
        ASSERT_LE(r.position.y + r.size.y, 960.0f) << b->text();
        tap(r.position + r.size * 0.5f);
    }
    TrafficJunctionEditor* editor = nullptr;
    std::vector<bool> closes;
    Json last_layout, last_result;
};

TEST_F(Designer, OpensOnTheBundleAndRefusesWhatItCannotRead) {
    EXPECT_TRUE(editor->visible());
    EXPECT_EQ(editor->layout().to_json(node), bundle["layout"]);
    EXPECT_EQ(editor->price_text(), "Price $0 of $5,000");
    for (const Json& junk : {Json(), Json::object(), Json{{"format", "knotwork.junction_bundle"}}}) {
        TrafficJunctionEditor other;
        EXPECT_FALSE(other.open(junk, Json::object()));
        EXPECT_FALSE(other.get_last_error().empty());
    }
}

TEST_F(Designer, EveryEditMovesTheEstimateAndThePriceAndUndoesOneByOne) {
    const double before = editor->estimate().delay;
    EXPECT_DOUBLE_EQ(editor->original_estimate().delay, before);
    editor->control_button(LayoutControl::SIGNALS)->pressed.emit();
    const double signals = editor->estimate().delay;
    EXPECT_NE(signals, before);
    EXPECT_EQ(editor->quote().cost, 3000);
    // Three lanes each way on the north arm reach the house: $4 x 200 m x 4 lanes and $700.
    for (int i = 0; i < 2; ++i) {
        editor->lane_button(0, true, 1)->pressed.emit();
        editor->lane_button(0, false, 1)->pressed.emit();
    }
    EXPECT_EQ(editor->layout().arms[0].in, 3);
    EXPECT_EQ(editor->arrow_buttons(0).size(), 3u);
    EXPECT_EQ(editor->quote().demolished, std::vector<int64_t>{9});
    EXPECT_EQ(editor->quote().cost, 3000 + 4 * 200 * 4 + 700);
    EXPECT_NE(editor->price_text().find("clears 1 building ($700)"), std::string::npos) << editor->price_text();
    EXPECT_NE(editor->price_text().find("over the budget"), std::string::npos);
    EXPECT_TRUE(editor->confirm_button()->disabled());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(editor->undo());
    EXPECT_DOUBLE_EQ(editor->estimate().delay, signals);
    EXPECT_FALSE(editor->confirm_button()->disabled());
    EXPECT_TRUE(editor->undo());
    EXPECT_FALSE(editor->undo());
    EXPECT_DOUBLE_EQ(editor->estimate().delay, before);
    EXPECT_TRUE(editor->redo());
    EXPECT_EQ(editor->layout().control, LayoutControl::SIGNALS);
    // The greens of the two axes.
    editor->add_green(0, 10);
    ASSERT_EQ(editor->layout().phases.size(), 2u);
    EXPECT_EQ(editor->layout().phases[0].green, 35);
    EXPECT_DOUBLE_EQ(editor->estimate().cycle, 35 + 25 + 8);
    editor->arrow_buttons(1)[0]->pressed.emit();
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"LS"});
}

TEST_F(Designer, BuildAndCancelCloseWithTheLayout) {
    // A roundabout costs more than the budget: Build does nothing.
    editor->control_button(LayoutControl::ROUNDABOUT)->pressed.emit();
    editor->confirm_button()->pressed.emit();
    EXPECT_TRUE(closes.empty());
    editor->control_button(LayoutControl::STOP)->pressed.emit();
    editor->confirm_button()->pressed.emit();
    EXPECT_FALSE(editor->visible());
    ASSERT_EQ(closes, std::vector<bool>{true});
    EXPECT_EQ(last_layout["control"], "stop");
    EXPECT_EQ(last_result, Json({{"cost", 300}, {"changed", true}}));
    ASSERT_TRUE(editor->open(bundle, Json::object()));
    editor->cancel_button()->pressed.emit();
    EXPECT_EQ(closes, (std::vector<bool>{true, false}));
    EXPECT_EQ(TrafficEditorRules::feature_ids().front(), "lanes");
}

// The signal plan is the player's: phases added and removed, each with its
// own movements and green, one undo step each; the estimate and the quote
// follow, and Build hands the plan over as it was drawn.
TEST_F(Designer, PhasesGroupTheMovementsFreely) {
    editor->control_button(LayoutControl::SIGNALS)->pressed.emit();
    // The usual plan until the player edits it: the two axes, 25 s each.
    ASSERT_EQ(editor->plan().size(), 2u);
    EXPECT_TRUE(editor->layout().phases.empty());
    EXPECT_EQ(editor->phases_text(), "2 phases, cycle 58 s (4 s between phases), the usual plan");
    EXPECT_TRUE(editor->move_button(0, 'L')->is_pressed());
    EXPECT_FALSE(editor->move_button(1, 'L')->is_pressed());
    const double usual = editor->estimate().delay;

    // A third phase after the first for the left turns from north and
    // south alone, taken out of the first.
    editor->add_phase_button()->pressed.emit();
    ASSERT_EQ(editor->layout().phases.size(), 3u);
    EXPECT_EQ(editor->selected_phase(), 1);
    EXPECT_EQ(editor->layout().phases[1].green, TrafficJunctionEditor::DEFAULT_GREEN);
    editor->move_button(0, 'L')->pressed.emit();
    editor->move_button(2, 'L')->pressed.emit();
    editor->green_button(-1)->pressed.emit();
    editor->green_button(-1)->pressed.emit();
    editor->phase_buttons()[0]->pressed.emit();
    EXPECT_EQ(editor->selected_phase(), 0);
    editor->move_button(0, 'L')->pressed.emit();
    editor->move_button(2, 'L')->pressed.emit();
    const auto& phases = editor->layout().phases;
    using Moves = std::vector<std::array<int, 2>>;
    EXPECT_EQ(phases[0].moves, (Moves{{0, 2}, {0, 3}, {2, 0}, {2, 1}}));
    EXPECT_EQ(phases[1].moves, (Moves{{0, 1}, {2, 3}}));
    EXPECT_EQ(phases[1].green, 15);
    EXPECT_EQ(phases[2].moves, (Moves{{1, 0}, {1, 2}, {1, 3}, {3, 0}, {3, 1}, {3, 2}}));
    EXPECT_DOUBLE_EQ(editor->estimate().cycle, 25 + 15 + 25 + 3 * 4);
    EXPECT_EQ(editor->phases_text(), "3 phases, cycle 77 s (4 s between phases)");
    EXPECT_EQ(editor->phase_buttons()[1]->text(), "Phase 2 \u00b7 15 s");
    EXPECT_NE(editor->estimate().delay, usual);
    EXPECT_EQ(editor->quote().cost, 3000);  // a new plan is part of new signals
    // A movement in no phase has no way through; removing the chosen phase
    // leaves one of each.
    editor->move_button(0, 'S')->pressed.emit();
    EXPECT_EQ(editor->estimate().blocked, 400 * 0.5);
    EXPECT_NE(editor->estimate_text().find("200 an hour have no way"), std::string::npos) << editor->estimate_text();
    editor->move_button(0, 'S')->pressed.emit();
    EXPECT_EQ(editor->estimate().blocked, 0.0);
    editor->phase_buttons()[1]->pressed.emit();
    editor->remove_phase_button()->pressed.emit();
    EXPECT_EQ(editor->layout().phases.size(), 2u);
    EXPECT_EQ(editor->selected_phase(), 1);
    for (int i = 0; i < 2; ++i) editor->remove_phase_button()->pressed.emit();
    EXPECT_EQ(editor->layout().phases.size(), 1u);
    EXPECT_TRUE(editor->remove_phase_button()->disabled());
    // Every plan edit was one undo step; undone to the first phase's edits.
    for (int i = 0; i < 2 + 4; ++i) ASSERT_TRUE(editor->undo()) << i;
    EXPECT_EQ(editor->layout().phases.size(), 3u);
    EXPECT_EQ(editor->layout().phases[0].moves.size(), 6u);
    editor->confirm_button()->pressed.emit();
    ASSERT_EQ(closes, std::vector<bool>{true});
    EXPECT_EQ(last_layout["phases"].size(), 3u);
    EXPECT_EQ(last_layout["phases"][1]["green"], 15);
    EXPECT_EQ(last_layout["phases"][1]["moves"], Json::parse(R"([["N","E"],["S","W"]])"));
}

// Lanes under a signal plan: a movement that loses its lanes leaves its
// phases; one a new lane makes possible joins the phase its arm goes in.
TEST_F(Designer, ALaneChangeKeepsThePlan) {
    editor->control_button(LayoutControl::SIGNALS)->pressed.emit();
    editor->add_phase();
    editor->toggle_move(1, 2);  // the east's left turn on its own
    editor->add_lane(2, false, 1);
    ASSERT_EQ(editor->layout().phases.size(), 3u);
    editor->add_lane(0, false, -1);  // the north arm takes no traffic out
    using Moves = std::vector<std::array<int, 2>>;
    for (const JunctionLayout::Phase& p : editor->layout().phases) {
        for (const auto& m : p.moves) EXPECT_NE(m[1], 0) << m[0];
    }
    EXPECT_EQ(editor->layout().phases[1].moves, (Moves{{1, 2}}));
    editor->add_lane(0, false, 1);
    EXPECT_EQ(editor->layout().phases[0].moves, (Moves{{0, 1}, {0, 2}, {0, 3}, {2, 1}, {2, 3}, {2, 0}}));
    EXPECT_EQ(editor->layout().phases[1].moves, (Moves{{1, 2}}));
    EXPECT_EQ(editor->layout().phases[2].moves, (Moves{{1, 2}, {1, 3}, {3, 1}, {3, 2}, {1, 0}, {3, 0}}));
    EXPECT_EQ(editor->estimate().blocked, 0.0);
}

// The drawing answers a tap on an entering lane with its next arrows, as
// the lane's button does; the features the caller leaves out are hidden.
TEST_F(Designer, TheDrawingTakesTapsAndTheFeaturesHideTheirParts) {
    frame();
    const glm::vec2 lane = editor->plan_view()->global_position() + editor->plan_view()->lane_point(1, 0);
    tap(lane);
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"LS"});
    tap(lane);
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"SR"});
    // A tap beside the lanes does nothing.
    tap(editor->plan_view()->global_position() + glm::vec2(4.0f, 4.0f));
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"SR"});
    EXPECT_TRUE(editor->undo());
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"LS"});

    ASSERT_TRUE(editor->open(bundle, {{"features", {"control", "signals"}}}));
    frame();
    EXPECT_FALSE(editor->lane_button(0, true, 1)->is_visible_in_tree());
    EXPECT_FALSE(editor->arrow_buttons(0)[0]->is_visible_in_tree());
    EXPECT_TRUE(editor->control_button(LayoutControl::STOP)->is_visible_in_tree());
    tap(lane);
    EXPECT_EQ(editor->layout().arms[1].arrows, std::vector<std::string>{"LSR"});
}

// Under give way and stop the drawing signs the arms the traffic model
// takes as minor: the layout's major road, else the widest pair of arms.
TEST_F(Designer, TheDrawingSignsTheMinorArmsOfTheModel) {
    struct Case {
        const char* name;
        LayoutControl control;
        int wider;                // the arm given a lane more each way, or -1
        std::vector<int> major;   // the layout's
        std::vector<int> drawn;
    };
    const std::vector<Case> cases{{"east wider", LayoutControl::GIVE_WAY, 1, {}, {1, 3}},
                                  {"north wider, stop", LayoutControl::STOP, 0, {}, {0, 2}},
                                  {"named", LayoutControl::GIVE_WAY, 0, {1, 2}, {1, 2}},
                                  {"signals", LayoutControl::SIGNALS, 0, {}, {}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(editor->open(bundle, Json::object()));
        Json layout = bundle["layout"];
        layout["control"] = JunctionLayout::CONTROL_NAMES[static_cast<size_t>(c.control)];
        layout["arms"][c.wider]["in"] = 2;
        layout["arms"][c.wider]["out"] = 2;
        layout["arms"][c.wider]["arrows"] = Json::array();
        layout["major"] = Json::array();
        for (const int m : c.major) layout["major"].push_back(JunctionLayout::ARM_NAMES[static_cast<size_t>(m)]);
        Json reopened = bundle;
        reopened["layout"] = layout;
        ASSERT_TRUE(editor->open(reopened, Json::object())) << editor->get_last_error();
        EXPECT_EQ(editor->estimate().major, c.drawn) << c.name;
        EXPECT_EQ(editor->plan_view()->major_arms(), c.drawn) << c.name;
    }
}

// What the designer shows is what the traffic will meet: a design made by
// taps (a second lane in from the north, its inner lane for left turns
// only, signals with a phase of its own for that turn), its delays read off
// the screen, agree within 1 % with those of an assignment whose turning
// flows are the bundle's demand, once the design is built into the graph.
TEST_F(Designer, TheDelaysShownAreTheDelaysOfTheTraffic) {
    tap_on(editor->control_button(LayoutControl::SIGNALS));
    tap_on(editor->lane_button(0, true, 1));
    frame();
    const glm::vec2 inner = editor->plan_view()->global_position() + editor->plan_view()->lane_point(0, 0);
    for (int i = 0; i < 3; ++i) tap(inner);
    ASSERT_EQ(editor->layout().arms[0].arrows, (std::vector<std::string>{"L", "LSR"}));
    tap_on(editor->add_phase_button());
    tap_on(editor->move_button(0, 'L'));
    tap_on(editor->green_button(-1));
    tap_on(editor->green_button(-1));
    tap_on(editor->phase_buttons()[0]);
    tap_on(editor->move_button(0, 'L'));
    ASSERT_EQ(editor->layout().phases.size(), 3u);
    ASSERT_EQ(editor->layout().phases[1].moves, (std::vector<std::array<int, 2>>{{0, 1}}));
    EXPECT_DOUBLE_EQ(editor->estimate().cycle, 25 + 15 + 25 + 3 * 4);

    // The screen's figures.
    std::smatch m;
    const std::string total = editor->estimate_text();
    ASSERT_TRUE(std::regex_search(total, m, std::regex(R"(^Delay ([0-9.]+) s a vehicle)"))) << total;
    const double shown_delay = std::stod(m[1]);
    std::map<std::pair<int, char>, double> shown;
    const std::string moves = editor->movements_text();
    const std::array<const char*, 4> names{"North", "East", "South", "West"};
    for (int a = 0; a < 4; ++a) {
        const std::regex line(std::string("From the ") + names[static_cast<size_t>(a)] + ": ([^\\n]*)");
        ASSERT_TRUE(std::regex_search(moves, m, line)) << moves;
        const std::string text = m[1];
        const std::regex each(R"((left|straight on|right) ([0-9.]+) s)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), each); it != std::sregex_iterator(); ++it) {
            const std::string word = (*it)[1];
            shown[{a, word == "left" ? 'L' : word == "right" ? 'R' : 'S'}] = std::stod((*it)[2]);
        }
    }
    ASSERT_EQ(shown.size(), 12u) << moves;
    tap_on(editor->confirm_button());
    ASSERT_EQ(closes, std::vector<bool>{true});

    // The design built, and the bundle's demand assigned over it.
    CityJunction j;
    const CityJunction::ImportResult built = j.import_layout(net, bundle, last_layout);
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(built.cost, last_result["cost"]);
    CityTraffic t;
    t.set_junction_controls(true);
    Json rules = Json::object();
    rules[std::to_string(node.value())] = j.junction_rule(net, node, last_layout)["rule"];
    ASSERT_TRUE(t.set_node_rules(rules)) << t.get_last_error();
    t.set_target_gap(1e-9);
    ASSERT_TRUE(t.assign(net, rows).ok);
    const auto load = t.get_node_load(node);
    ASSERT_TRUE(load);
    // Shown to a tenth of a second: within 1 % of delays above 5 s.
    const auto agree = [](double on_screen, double traffic) { return std::abs(on_screen - traffic) <= std::max(0.01 * traffic, 0.05); };
    EXPECT_GT(load->delay, 5.0);
    EXPECT_TRUE(agree(shown_delay, load->delay)) << shown_delay << " shown, " << load->delay << " assigned";
    EXPECT_NEAR(editor->estimate().delay, load->delay, 0.01 * load->delay);
    EXPECT_DOUBLE_EQ(load->cycle, 77.0);
    int compared = 0;
    for (const auto& lm : load->movements) {
        if (lm.flow <= 0.0) continue;
        const auto from = std::find(arms.begin(), arms.end(), lm.from_segment) - arms.begin();
        const auto to = std::find(arms.begin(), arms.end(), lm.to_segment) - arms.begin();
        const char letter = "ULSR"[(to - from + 4) % 4];
        EXPECT_EQ(lm.turn_char, letter);
        ASSERT_TRUE(shown.contains({static_cast<int>(from), letter}));
        EXPECT_TRUE(agree(shown.at({static_cast<int>(from), letter}), lm.delay))
            << names[static_cast<size_t>(from)] << " " << letter << ": " << shown.at({static_cast<int>(from), letter}) << " shown, "
            << lm.delay << " assigned";
        ++compared;
    }
    EXPECT_EQ(compared, 12);
}

}  // namespace
}  // namespace knotwork
