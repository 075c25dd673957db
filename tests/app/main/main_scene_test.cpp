/*
 * Checks the main scene's own wiring: its start state, keys, road drafts, status messages, menu
 * rows, the new-city dialog and the placing of the speed control. Most tests open the scene
 * through the shared fixture, then press keys, emit the signals of buttons and dialogs or call the
 * road tool, and read the result from the city, the tool or the HUD. Two tests build their own
 * tree and scene instead, as they need other options or another display size for each case. There
 * the tree and its GUI are made before the scene enters.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_look.hpp"
#include "app/main/main_scene.hpp"
#include "app/ui/city_toolbar.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/confirmation_dialog.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/menu_button.hpp"
#include "engine/scene/ui/popup_menu.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using engine::InputEvent;
using engine::Key;
using engine::KeyMods;

using quarrow::testing::MainSceneTest;

// The map's saturation is static and outlives a scene. It is set to 0.35 first, so that finding
// 1.0 afterwards shows that the start resets it.
TEST_F(MainSceneTest, StartsOnAGeneratedHillyMapInFullColour) {
    CityLook::set_map_saturation(0.35);
    open();
    ASSERT_TRUE(scene_->started());
    EXPECT_DOUBLE_EQ(CityLook::map_saturation(), 1.0);
    EXPECT_FALSE(scene_->city.terrain.flat());
    EXPECT_NE(scene_->city.outside_node(), knotwork::NodeId::none());
    EXPECT_EQ(scene_->city.growth_seed, 1);  // the first city keeps its growth seed
    const auto* o = scene_->rig()->orbit();
    EXPECT_DOUBLE_EQ(o->min_dist, 30.0);
    EXPECT_DOUBLE_EQ(o->max_dist, 900.0);
    // The camera may go 1000 beyond the owned land, so the limit is compared with the city's own
    // size and not with a fixed number.
    EXPECT_DOUBLE_EQ(o->max_radius, scene_->city.owned_half() + 1000.0);
    EXPECT_EQ(o->home, (knotwork::TrafficCameraView::Pose{0.0, 0.0, -0.38, 0.95, 180.0}));
    EXPECT_FLOAT_EQ(scene_->rig()->far, 5000.0f);
    // The rig points at the scene's own terrain, not at a copy, so both see the same ground.
    EXPECT_EQ(scene_->rig()->terrain, &scene_->city.terrain);
    EXPECT_TRUE(scene_->tool.confirm_first);
    EXPECT_TRUE(scene_->flows.threaded);
    EXPECT_EQ(scene_->sim.flows, &scene_->flows);
    EXPECT_NE(scene_->toolbar(), nullptr);
    // These nodes are found by name, so renaming one in the scene breaks this list.
    for (const char* name : {"CameraRig", "CityView", "Hud", "Safe", "Top", "Bottom", "Title", "Version", "Status",
                             "Menu", "MenuItems", "Head", "Toolbar", "New", "Report"}) {
        EXPECT_NE(scene_->find_child(name), nullptr) << name;
    }
}

TEST_F(MainSceneTest, SnapRadiusFollowsTheViewDistance) {
    open();
    struct Case {
        double dist;
        double radius;
    };
    // The radius grows with the distance but is not in plain proportion at the ends: 15 at 300
    // would make 3 at 60 and 45 at 900, where 4 and 40 are expected.
    for (const Case c : {Case{60.0, 4.0}, Case{300.0, 15.0}, Case{900.0, 40.0}}) {
        auto* o = scene_->rig()->orbit();
        o->target.dist = c.dist;
        // Without the jump the view would still be on its way to the new distance when the radius
        // is read.
        o->snap();
        // A frame of zero length updates the radius without moving time on.
        frame(0.0);
        EXPECT_DOUBLE_EQ(scene_->tool.radius, c.radius) << c.dist;
    }
}

TEST_F(MainSceneTest, NumberKeysSetTheSpeedAndSpacePauses) {
    open();
    press(Key::Num3);
    EXPECT_EQ(scene_->sim.speed, 3);
    // With Ctrl held a number key is not a speed key, so 3 stays.
    press(Key::Num1, {.ctrl = true});
    EXPECT_EQ(scene_->sim.speed, 3);
    press(Key::Space);
    EXPECT_EQ(scene_->sim.speed, 0);
    // Space returns to the speed from before the pause, 3, and not to a fixed one.
    press(Key::Space);
    EXPECT_EQ(scene_->sim.speed, 3);
    press(Key::Num2);
    EXPECT_EQ(scene_->sim.speed, 2);
}

TEST_F(MainSceneTest, UndoAndRedoKeysCancelThePendingDraftFirst) {
    open();
    // A new map already has segments of its own, so counts are taken relative to the start.
    const std::size_t start = scene_->city.segment_count();
    ASSERT_TRUE(road({-50.0, 0.0}, {50.0, 0.0}));
    ASSERT_EQ(scene_->city.segment_count(), start + 1);

    scene_->tool.set_mode(RoadTool::ROAD);
    (void)scene_->tool.tap({0.0, 80.0});
    ASSERT_TRUE(scene_->tool.busy());
    // A single press does both: the open draft is dropped and the road built before it is undone,
    // which is why the count is back at the start.
    press(Key::Z, {.ctrl = true});
    EXPECT_FALSE(scene_->tool.busy());
    EXPECT_EQ(scene_->city.segment_count(), start);
    press(Key::Z, {.ctrl = true, .shift = true});
    EXPECT_EQ(scene_->city.segment_count(), start + 1);
    // Undone once more so that Ctrl+Y has something to redo; both redo shortcuts must bring the
    // road back.
    press(Key::Z, {.ctrl = true});
    press(Key::Y, {.ctrl = true});
    EXPECT_EQ(scene_->city.segment_count(), start + 1);
    press(Key::Z);  // without Ctrl: nothing
    EXPECT_EQ(scene_->city.segment_count(), start + 1);

    (void)scene_->tool.tap({0.0, 80.0});
    // Escape drops the draft too, but leaves the history alone.
    press(Key::Escape);
    EXPECT_FALSE(scene_->tool.busy());
}

TEST_F(MainSceneTest, EscClosesTheRoadTypePickerFirstThenTheDraft) {
    open();
    CityToolbar& bar = *scene_->toolbar();
    bar.tap_tool(RoadTool::ROAD);
    (void)scene_->tool.tap({-40.0, 30.0});
    (void)scene_->tool.tap({40.0, 30.0});
    // The first tap sets the start and the second completes the draft, which now waits for
    // confirmation.
    ASSERT_TRUE(scene_->tool.pending);
    bar.tap_type_chip();
    ASSERT_TRUE(bar.type_picker()->is_visible_in_tree());
    // One press closes one thing, the topmost first. If the picker did not take the key, the draft
    // beneath it would be lost.
    press(Key::Escape);
    EXPECT_FALSE(bar.type_picker()->is_visible_in_tree());
    EXPECT_TRUE(scene_->tool.pending);  // the draft waits
    press(Key::Escape);
    EXPECT_FALSE(scene_->tool.pending);
    // Dropping the draft does not put the tool away; the player can draw the next road at once.
    EXPECT_EQ(scene_->tool.mode, RoadTool::ROAD);
}

TEST_F(MainSceneTest, EnterConfirmsThePendingDraft) {
    open();
    const std::size_t start = scene_->city.segment_count();
    scene_->tool.set_mode(RoadTool::ROAD);
    (void)scene_->tool.tap({-40.0, 30.0});
    (void)scene_->tool.tap({40.0, 30.0});
    ASSERT_TRUE(scene_->tool.pending);
    // A pending draft is not part of the city yet; the segment is added on Enter.
    EXPECT_EQ(scene_->city.segment_count(), start);
    press(Key::Enter);
    EXPECT_EQ(scene_->city.segment_count(), start + 1);
}

TEST_F(MainSceneTest, ANewMessageReplacesTheOldAndGetsItsFullTime) {
    open();
    const auto* status = scene_->hud().status;
    EXPECT_FALSE(status->visible());
    // Messages last 3 seconds. "First" would end at 3, but "Second" replaces it at 2 and runs
    // until 5: at 4 it still shows, and at 5.1 it is gone.
    scene_->show("First");
    frame(2.0);
    scene_->show("Second");
    frame(2.0);
    EXPECT_EQ(status->text(), "Second");
    EXPECT_TRUE(status->visible());
    frame(1.1);
    EXPECT_EQ(status->text(), "");
    EXPECT_FALSE(status->visible());
    // The tool does not know the HUD; its message signal reaches the status line through the
    // scene.
    scene_->tool.message.emit("From the tool");
    EXPECT_EQ(status->text(), "From the tool");
    // No frame has run since the message, so the full time is still left.
    EXPECT_DOUBLE_EQ(scene_->hud().status_time(), 3.0);
}

TEST_F(MainSceneTest, SentShowsOnlyWhenTheReportWasAccepted) {
    struct Case {
        bool has_client;
        bool accepts;
        const char* text;
    };
    // A client that refuses the report gives the same text as no client at all, though it was
    // called once. Thanks appear only when it returns true.
    for (const Case c : {Case{false, false, "Bug reports are off in this build."},
                         Case{true, false, "Bug reports are off in this build."},
                         Case{true, true, "Sent, thank you."}}) {
        SCOPED_TRACE(c.text);
        engine::SceneTree tree;
        engine::ui::Gui gui(tree);
        MainScene::Options o;
        std::vector<std::string> sent;
        if (c.has_client) {
            // The list is captured by reference so that the test can read what was sent; the
            // answer is copied for this case.
            o.report_bug = [&sent, accepts = c.accepts](const std::string& title, const std::string& detail) {
                sent.push_back(title + " / " + detail);
                return accepts;
            };
        }
        auto s = std::make_unique<MainScene>(std::move(o));
        // The tree takes ownership of the scene below, so a plain pointer is kept for the checks.
        MainScene* scene = s.get();
        tree.change_scene(std::move(s));
        // The menu is opened first so that the check below shows that the report row closes it.
        scene->hud().set_menu_open(true);
        scene->hud().report_row->pressed.emit();
        EXPECT_EQ(scene->hud().status_text(), c.text);
        // The row stays usable, so another report can be sent.
        EXPECT_FALSE(scene->hud().report_row->disabled());
        EXPECT_FALSE(scene->hud().is_open(MainHud::MENU));
        EXPECT_EQ(sent.size(), c.has_client ? 1u : 0u);
        if (!sent.empty()) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // the prefix and leaves the rest of the detail open.
            EXPECT_EQ(sent[0].rfind("Report from the map / Sent from ", 0), 0u) << sent[0];
        }
    }
}

TEST_F(MainSceneTest, TheDebugMenuIsInDevelopmentBuildsOnly) {
    MainScene::Options o;
    o.dev = false;
    open(std::move(o));
    EXPECT_EQ(scene_->debug_button(), nullptr);
    EXPECT_EQ(scene_->find_child("Debug"), nullptr);
    // The version label carries the mark " dev" in development builds, so its absence is checked
    // along with the button's.
    EXPECT_EQ(scene_->find<engine::ui::Label>("Version")->text().find(" dev"), std::string::npos);
}

TEST_F(MainSceneTest, TheDebugMenuSitsRightBeforeNewAndOpensTheBenchmark) {
    open();
    auto* debug = scene_->debug_button();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->index_in_parent() + 1, scene_->hud().new_row->index_in_parent());
    EXPECT_EQ(debug->popup().item(0).text, "Benchmark (25k, 50k, 100k people)");
    int asked = 0;
    auto c = scene_->benchmark_requested.connect_scoped([&] { ++asked; });
    // A draft is begun so that the last check shows that asking for the benchmark cancels it.
    scene_->tool.set_mode(RoadTool::ROAD);
    (void)scene_->tool.tap({0.0, 50.0});
    // The choice is emitted directly, without opening the popup.
    debug->popup().id_pressed.emit(MainScene::BENCHMARK);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(scene_->tool.busy());
}

TEST_F(MainSceneTest, ANewCityStartsOnNewTerrainWithAnEmptyHistory) {
    open();
    ASSERT_TRUE(road({-50.0, 0.0}, {50.0, 0.0}));
    // One road was added, so one less is the number of segments that a fresh map starts with; the
    // new city must have the same.
    const std::size_t stub = scene_->city.segment_count() - 1;
    // Set before the change, so that the last check can tell a kept speed from a reset one.
    scene_->sim.set_speed(3);
    scene_->hud().new_row->pressed.emit();
    ASSERT_TRUE(scene_->confirm_new()->is_open());
    EXPECT_EQ(scene_->confirm_new()->title(), "New city");
    EXPECT_EQ(scene_->confirm_new()->text(), "Start a new city? This city is replaced.");
    scene_->confirm_new()->confirmed.emit();
    EXPECT_EQ(scene_->city.segment_count(), stub);
    EXPECT_NE(scene_->city.outside_node(), knotwork::NodeId::none());
    // The old city's steps must not be undone in the new one.
    EXPECT_FALSE(scene_->history.can_undo());
    // Seeds 1 (first terrain), then 2 (growth) and 3 (terrain): the two differ.
    EXPECT_EQ(scene_->city.growth_seed, 2);
    EXPECT_FALSE(scene_->city.terrain.flat());
    EXPECT_EQ(scene_->hud().status_text(), "New city started");
    EXPECT_EQ(scene_->sim.speed, 3);  // the speed stays
}

TEST_F(MainSceneTest, TheSpeedControlMovesAt478Pixels) {
    // The two widths lie on either side of the switch: at 477 the control sits in the right
    // column, at 478 in the top row.
    for (const int width : {477, 478}) {
        SCOPED_TRACE(width);
        engine::SceneTree tree;
        engine::DisplayInfo d;
        d.size = {width, 800};
        // The safe area covers the whole display, so no margin narrows the row and the width alone
        // decides.
        d.safe_area = engine::Rect2(0.0f, 0.0f, float(width), 800.0f);
        tree.set_display(d);
        engine::ui::Gui gui(tree);
        auto s = std::make_unique<MainScene>();
        MainScene* scene = s.get();
        tree.change_scene(std::move(s));
        auto speed = std::make_unique<engine::ui::Control>("Speed");
        // Three buttons' worth of width, 162 pixels, stands in for the real control, since the row
        // needs a size to make room for.
        speed->set_custom_minimum_size({3 * 54.0f, 48.0f});
        auto* control = scene->hud().set_speed_control(std::move(speed));
        // The control is placed first and the GUI updated after it, so the checks read the
        // finished layout.
        scene->layout_hud();
        gui.update();
        const bool in_row = width == 478;
        EXPECT_EQ(control->parent() == scene->hud().top, in_row);
        // The right column shows only while it holds the control, so the two places are never used
        // together.
        EXPECT_EQ(scene->hud().right_column->visible(), !in_row);
        EXPECT_EQ(scene->hud().speed_in_row(), in_row);
        if (in_row) {
            EXPECT_EQ(control->index_in_parent() + 1, scene->hud().views_button->index_in_parent());
        }
    }
}

}  // namespace
}  // namespace quarrow
