// The junction panel and the junction designer, driven as the player does.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_view.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/junction_prompt.hpp"
#include "app/ui/ui_kit.hpp"
#include "knotwork/editor/editor_style.hpp"
#include "knotwork/editor/traffic_junction_editor.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using Kind = CityJunctionControls::Kind;
using LayoutControl = knotwork::JunctionLayout::Control;

class MainSceneJunction : public testing::MainSceneTest {
protected:
    // A crossroads of streets at the origin on a flat map, its north arm
    // 125 m long, the camera over it and the junction tool in hand.
    void crossroads() {
        open();
        City& city = scene_->city;
        city.set_terrain(CityTerrain());
        ASSERT_TRUE(road({-100.0, 0.0}, {100.0, 0.0}));
        ASSERT_TRUE(road({0.0, -100.0}, {0.0, 125.0}));
        node = city.nodes_near({0.0, 0.0}, 1.0).at(0);
        city.money = 100000;
        // The junction tool is a milestone's.
        (void)city.progression.mark_reached(city.progression.unlocked_by("tool.junction")->id);
        auto* o = scene_->rig()->orbit();
        o->target = {0.0, -20.0, 0.0, 1.2, 160.0};
        o->snap();
        frame(0.0);
        scene_->toolbar()->tap_tool(RoadTool::JUNCTION);
        ASSERT_EQ(scene_->tool.mode, RoadTool::JUNCTION);
    }
    void tap_junction() {
        const auto at = scene_->rig()->project_sim(0.0, 0.0, 0.0);
        ASSERT_TRUE(at.has_value());
        scene_->tapped(*at);
    }
    // Frames until the designer opened (the traffic is worked out on a worker).
    void frames_until_open() {
        for (int i = 0; i < 400 && !scene_->editor_open(); ++i) {
            frame(1.0 / 60.0);
            if (!scene_->editor_open()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(scene_->editor_open());
    }
    const std::string& said() { return scene_->hud().status_text(); }
    knotwork::NodeId node;
};

TEST_F(MainSceneJunction, APlayThroughOfThePanelAndTheDesigner) {
    crossroads();
    City& city = scene_->city;
    tap_junction();
    JunctionPrompt& prompt = *scene_->junction_prompt();
    ASSERT_TRUE(prompt.visible());
    EXPECT_EQ(prompt.title_text(), "Junction " + std::to_string(node.value()) + " \u00b7 Give way (auto)");
    EXPECT_EQ(prompt.reason_text(), "");

    // The control and one lane's arrows, each one undo step.
    const std::size_t roads = scene_->history.undo_count();
    prompt.control_button(Kind::STOP)->pressed.emit();
    EXPECT_EQ(said(), "Stop set for $300");
    EXPECT_EQ(city.junction_controls.kind_of(node), Kind::STOP);
    const knotwork::SegmentId north = city.nodes_near({0.0, 125.0}, 1.0).empty() ? knotwork::SegmentId()
                                                                                 : city.node_segments(city.nodes_near({0.0, 125.0}, 1.0).at(0)).at(0);
    ASSERT_EQ(prompt.lane_buttons(north).size(), 1u);
    prompt.lane_buttons(north)[0]->pressed.emit();
    EXPECT_EQ(city.junction_controls.lane_arrows(node, north), std::vector<std::string>{"LS"});
    EXPECT_EQ(scene_->history.undo_count(), roads + 2);
    const std::size_t steps = scene_->history.undo_count();

    // The designer waits for the traffic without stopping the frame.
    prompt.redesign_button()->pressed.emit();
    EXPECT_TRUE(prompt.busy() || scene_->editor_open());
    frames_until_open();
    // The clock ran until the editor opened (a loaded machine takes more
    // frames, and upkeep is paid on them): the money counts from here.
    const std::int64_t money = city.money;
    EXPECT_FALSE(prompt.visible());
    EXPECT_FALSE(scene_->view()->visible());
    knotwork::TrafficJunctionEditor& editor = *scene_->editor();
    // On its own layer above the HUD, in the package's look.
    const auto* holder = dynamic_cast<const engine::ui::Control*>(editor.parent());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->theme(), knotwork::EditorStyle::theme());
    EXPECT_EQ(holder->mouse_filter(), engine::ui::MouseFilter::Ignore);
    EXPECT_EQ(editor.layout().control, LayoutControl::STOP);
    EXPECT_EQ(editor.layout().arms[0].arrows, std::vector<std::string>{"LS"});
    EXPECT_EQ(editor.confirm_button()->text(), "Build");
    // While it is open the city stands still.
    const std::int64_t ticks = city.tick_count;
    for (int i = 0; i < 10; ++i) frame(0.1);
    EXPECT_EQ(city.tick_count, ticks);

    // A lane more into the junction on the north arm, then signals: the
    // estimate follows every edit.
    const std::string before = editor.estimate_text();
    editor.lane_button(0, true, 1)->pressed.emit();
    const std::string wider = editor.estimate_text();
    EXPECT_NE(wider, before);
    editor.control_button(LayoutControl::SIGNALS)->pressed.emit();
    EXPECT_NE(editor.estimate_text(), wider);
    EXPECT_EQ(editor.layout().arms[0].in, 2);
    EXPECT_EQ(editor.layout().control, LayoutControl::SIGNALS);
    const std::int64_t cost = editor.quote().cost;
    // A lane on 125 m at $4, signals, and the north arm's arrows (LS, and
    // the new lane unmarked) painted again.
    EXPECT_EQ(cost, 125 * 4 + 3000 + 50);
    EXPECT_EQ(editor.price_text().rfind("Price $" + UiKit::thousands(cost) + " of $" + UiKit::thousands(money), 0), 0u)
        << editor.price_text();
    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.layout().control, LayoutControl::STOP);
    EXPECT_TRUE(editor.redo());
    editor.confirm_button()->pressed.emit();
    EXPECT_FALSE(scene_->editor_open());
    EXPECT_TRUE(scene_->view()->visible());
    EXPECT_EQ(said(), "Junction rebuilt for $" + UiKit::thousands(cost));
    EXPECT_EQ(city.money, money - cost);
    EXPECT_EQ(city.junction_controls.kind_of(node), Kind::SIGNALS);
    EXPECT_EQ(city.segment_lanes(north).first + city.segment_lanes(north).second, 3);
    EXPECT_EQ(scene_->history.undo_count(), steps + 1);

    // Reopened, the stored design comes back; cancelled, nothing changes.
    // The clock is paused first, so that no upkeep falls due while the
    // reopened designer waits for the traffic.
    scene_->toggle_pause();
    const std::string graph = city.network.to_json();
    tap_junction();
    ASSERT_TRUE(prompt.visible());
    prompt.redesign_button()->pressed.emit();
    frames_until_open();
    EXPECT_EQ(editor.layout().to_json(node), city.junction_designs.at(std::to_string(node.value())));
    scene_->show("");
    editor.cancel_button()->pressed.emit();
    EXPECT_FALSE(scene_->editor_open());
    EXPECT_EQ(said(), "");
    EXPECT_EQ(city.network.to_json(), graph);
    EXPECT_EQ(scene_->history.undo_count(), steps + 1);
    // Undone, the junction is as it was before the design.
    ASSERT_TRUE(scene_->history.undo());
    EXPECT_EQ(city.money, money);
    EXPECT_EQ(city.junction_controls.kind_of(node), Kind::STOP);
}

TEST_F(MainSceneJunction, TheDesignersAnswersInWords) {
    crossroads();
    City& city = scene_->city;
    // Three lanes more on the 125 m north arm: 3 x 125 m x $4.
    struct Case {
        const char* name;
        std::int64_t money;
        int in;
        int out;
        std::string said;
    };
    const std::vector<Case> cases{{"rebuilt", 100000, 3, 2, "Junction rebuilt for $1,500"},
                                  {"unchanged", 100000, 1, 1, "No changes to build"},
                                  {"poor", 1000, 3, 2, "Not enough money to build this design"}};
    for (const Case& c : cases) {
        city.money = c.money;
        tap_junction();
        scene_->junction_prompt()->redesign_button()->pressed.emit();
        frames_until_open();
        knotwork::TrafficJunctionEditor& editor = *scene_->editor();
        knotwork::JunctionLayout l = editor.layout();
        nlohmann::ordered_json layout = l.to_json(node);
        layout["arms"][0]["in"] = c.in;
        layout["arms"][0]["out"] = c.out;
        layout["arms"][0]["arrows"] = nlohmann::ordered_json::array();
        // The budget the designer was given is the money: a poor city's
        // design is refused by the city's own price check once built.
        scene_->editor()->set_visible(false);
        scene_->editor_closed(true, layout);
        EXPECT_EQ(said(), c.said) << c.name;
        if (c.money == 100000 && c.in == 3) {
            ASSERT_TRUE(scene_->history.undo());
        }
    }
    EXPECT_EQ(scene_->redesign.reason_text("node"), "There is no junction here.");
}

TEST_F(MainSceneJunction, AJunctionThatCannotBeRedesignedSaysWhy) {
    open();
    City& city = scene_->city;
    city.set_terrain(CityTerrain());
    ASSERT_TRUE(road({-100.0, 0.0}, {100.0, 0.0}));
    ASSERT_TRUE(road({0.0, 0.0}, {0.0, 100.0}));
    const knotwork::NodeId tee = city.nodes_near({0.0, 0.0}, 1.0).at(0);
    scene_->show_junction(tee);
    EXPECT_EQ(scene_->junction_prompt()->reason_text(), "Only crossroads with four roads can be redesigned for now.");
    EXPECT_FALSE(scene_->open_junction(tee));
    EXPECT_EQ(said(), "Only crossroads with four roads can be redesigned for now.");
    EXPECT_FALSE(scene_->editor_open());
}

}  // namespace
}  // namespace quarrow
