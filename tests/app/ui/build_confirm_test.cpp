/*
 * Checks the BuildConfirm overlay: a strip that asks before something is built or removed, and a
 * pill that shows a draft's figures. The fixture has the road tool hold back finished drafts, so
 * two taps leave one pending, which confirm() builds or cancel() drops. The overlay reads the
 * tool, the city's money and an optional camera rig, all handed over in bind(). Where a test
 * changes money or the finger directly, it calls refresh() or place() itself before looking.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/ui/build_confirm.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/platform.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;

// A platform that counts vibrations in an int of the test. set_current() takes the object over by
// unique_ptr, so the count lives outside it and stays readable.
struct Buzzer : engine::ui::Platform {
    int* count;
    explicit Buzzer(int* c) : count(c) {}
    bool has_vibration() const override { return true; }
    void vibrate(int ms) override {
        EXPECT_EQ(ms, BuildConfirm::TICK_MS);
        ++*count;
    }
};

class Confirm : public engine::ui::testing::UiTest {
protected:
    Confirm() {
        tool.set_unlocks(&CityUnlocksHook::neutral());
        // Without this flag the second tap would build at once and no draft would ever be pending.
        tool.confirm_first = true;
        overlay = add<BuildConfirm>();
    }
    // A Buzzer points at a local of the test body, so it must not stay current for the next test.
    ~Confirm() override { engine::ui::Platform::set_current(nullptr); }

    // A rig looking at the map from its start pose.
    CityCameraRig* add_rig() {
        rig = add<CityCameraRig>();
        frame();
        return rig;
    }
    // Passes on whatever rig holds now, null included, so add_rig() has to come first in a test
    // that needs one.
    void bind() {
        overlay->bind(tool, rig, city);
        frame();
    }
    // The ASSERT leaves only this helper: after a failed draft the calling test still goes on.
    void draft(glm::dvec2 a, glm::dvec2 b) {
        (void)tool.tap(a);
        (void)tool.tap(b);
        ASSERT_TRUE(tool.pending);
    }
    Color ink(const engine::ui::Label* l) const { return l->theme_color("font_color"); }
    bool shown(const engine::ui::Control* c) const { return c->is_visible_in_tree(); }

    // Order matters: history is built on city and tool on both, so city is made first and
    // destroyed last of the three.
    City city;
    CityHistory history{city};
    RoadTool tool{city, history};
    CityCameraRig* rig = nullptr;
    BuildConfirm* overlay = nullptr;
};

// The comparison is strict: 70001 against 70000 is red, while a cost equal to the money, even 0
// against 0, stays ink.
TEST(BuildConfirmCost, MoreThanTheMoneyIsRed) {
    EXPECT_EQ(BuildConfirm::cost_color(70001, 70000), UiTokens::NEGATIVE);
    EXPECT_EQ(BuildConfirm::cost_color(70000, 70000), UiTokens::INK);
    EXPECT_EQ(BuildConfirm::cost_color(0, 0), UiTokens::INK);
}

TEST_F(Confirm, APendingDraftShowsItsCostInkOrRedAgainstTheMoney) {
    bind();
    EXPECT_FALSE(shown(overlay->strip()));
    draft({0.0, 0.0}, {120.0, 0.0});
    const std::int64_t cost = tool.pending_cost();
    ASSERT_GT(cost, 0);
    EXPECT_TRUE(shown(overlay->strip()));
    EXPECT_TRUE(shown(overlay->yes_button()));
    EXPECT_TRUE(shown(overlay->no_button()));
    EXPECT_EQ(overlay->yes_button()->text(), "Build");
    EXPECT_EQ(overlay->cost_label()->text(), "$" + std::to_string(cost));
    EXPECT_EQ(ink(overlay->cost_label()), UiTokens::INK);
    // One short of the cost, then exactly the cost: the two sides of the colour's limit.
    city.money = cost - 1;
    overlay->refresh();
    EXPECT_EQ(ink(overlay->cost_label()), UiTokens::NEGATIVE);
    city.money = cost;
    overlay->refresh();
    EXPECT_EQ(ink(overlay->cost_label()), UiTokens::INK);
    // The pill says length, angle and price on black.
    EXPECT_TRUE(shown(overlay->pill()));
    EXPECT_EQ(overlay->pill_label()->text(), tool.draft_label()->text);
    EXPECT_EQ(overlay->pill()->theme_stylebox("panel")->bg_color, Color::black(0.72f));
    // Build builds; the next draft starts at the new end and asks for its end.
    const auto r = overlay->confirm();
    // The result may be empty, so the failure text reads its error only when there is one.
    ASSERT_TRUE(r && r->ok) << (r ? r->error : "");
    // The tool is already drafting again from the new end, so the strip stays up as a prompt
    // without Build until cancel() drops that start.
    EXPECT_EQ(overlay->cost_label()->text(), "Tap the end");
    EXPECT_FALSE(shown(overlay->yes_button()));
    overlay->cancel();
    EXPECT_FALSE(shown(overlay->strip()));
}

TEST_F(Confirm, ABulldozePickAsksToRemoveAndCancelDropsIt) {
    bind();
    // The road goes straight into the city, so the only thing the tool holds later is the bulldoze
    // pick at its midpoint, x 50 of 100.
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{0.0, 0.0}, {100.0, 0.0}}).ok);
    tool.set_mode(RoadTool::BULLDOZE);
    (void)tool.tap({50.0, 0.0});
    ASSERT_TRUE(tool.removing());
    EXPECT_TRUE(shown(overlay->strip()));
    EXPECT_EQ(overlay->cost_label()->text(), "Remove road");
    EXPECT_EQ(overlay->yes_button()->text(), "Remove");
    EXPECT_FALSE(shown(overlay->pill()));
    overlay->cancel();
    EXPECT_FALSE(tool.removing());
    EXPECT_FALSE(shown(overlay->strip()));
}

TEST_F(Confirm, TheFirstTapOfACurveAsksForTheBend) {
    bind();
    tool.set_mode(RoadTool::CURVE);
    (void)tool.tap({0.0, 0.0});
    // One point is enough to show the strip, but there is nothing to build yet, so the button and
    // the pill stay hidden.
    EXPECT_TRUE(shown(overlay->strip()));
    EXPECT_EQ(overlay->cost_label()->text(), "Tap the bend");
    EXPECT_FALSE(shown(overlay->yes_button()));
    EXPECT_FALSE(shown(overlay->pill()));
}

TEST_F(Confirm, StripAndPillKeepTheirRoom) {
    bind();
    draft({0.0, 0.0}, {120.0, 0.0});
    frame();
    const engine::Rect2 s = overlay->strip()->rect();
    // The screen is 800 by 600, hence a middle at x 400 and a bottom measured up from 600.
    EXPECT_FLOAT_EQ(s.end().y, 600.0f - BuildConfirm::BOTTOM_ROOM);
    EXPECT_NEAR(s.position.x + s.size.x / 2.0f, 400.0f, 1.0f);
    EXPECT_GE(s.size.y, 48.0f);
    EXPECT_GE(overlay->yes_button()->size().x, 96.0f);
    // Without a rig nothing projects: the pill sits by the screen's middle.
    const glm::vec2 ps = overlay->pill()->size();
    EXPECT_FLOAT_EQ(overlay->pill()->position().x, 400.0f + 28.0f);
    // A finger near the right edge puts it left of the finger; near the top it stops 96 down.
    overlay->draw_started({790.0f, 20.0f});
    overlay->place();
    EXPECT_FLOAT_EQ(overlay->pill()->position().x, 790.0f - 28.0f - ps.x);
    EXPECT_FLOAT_EQ(overlay->pill()->position().y, BuildConfirm::TOP_ROOM);
    EXPECT_EQ(overlay->handle_at({400.0f, 300.0f}), -1);
    EXPECT_FALSE(overlay->can_draw_at({400.0f, 300.0f}));
    overlay->draw_cancelled();
    EXPECT_FALSE(overlay->finger().has_value());
}

TEST_F(Confirm, TheStripRisesAboveTheControlsItMustKeepClear) {
    bind();
    draft({0.0, 0.0}, {120.0, 0.0});
    overlay->draw_started({400.0f, 590.0f});  // a finger low on the screen: the pill goes as low as it may
    struct Case {
        std::vector<engine::Rect2> clear;
        float bottom;  // of the strip
    };
    const float free_bottom = 600.0f - BuildConfirm::BOTTOM_ROOM;
    // The third case needs more than one step: above the control at 420 the strip would still be
    // in the way of the row from 300 to 360, so it ends above 300. The last case drops that row
    // and stops at 420.
    const std::vector<Case> cases = {
        {{}, free_bottom},
        // Beside the strip, or below it: nothing moves.
        {{engine::Rect2(700.0f, 400.0f, 90.0f, 48.0f), engine::Rect2(300.0f, 460.0f, 200.0f, 100.0f)}, free_bottom},
        // A pill under its right end, and a row above that pill: it rises above both.
        {{engine::Rect2(500.0f, 420.0f, 96.0f, 48.0f), engine::Rect2(0.0f, 300.0f, 800.0f, 60.0f)},
         300.0f - BuildConfirm::EDGE},
        {{engine::Rect2(500.0f, 420.0f, 96.0f, 48.0f)}, 420.0f - BuildConfirm::EDGE},
    };
    for (const Case& c : cases) {
        overlay->keep_clear = [&c] { return c.clear; };
        overlay->place();
        const engine::Rect2 s = overlay->strip()->rect();
        EXPECT_FLOAT_EQ(s.end().y, c.bottom);
        for (const engine::Rect2& k : c.clear) EXPECT_FALSE(s.intersection(k).has_area());
        // The finger at y 590 pulls the pill down, so this holds only if the pill moves up along
        // with the strip.
        EXPECT_LE(overlay->pill()->rect().end().y, s.position.y - BuildConfirm::EDGE);
    }
}

TEST_F(Confirm, DraggingAHandleMovesTheDraftAndASecondFingerStopsIt) {
    add_rig();
    bind();
    draft({0.0, 0.0}, {60.0, 0.0});
    const auto end = rig->project_sim(60.0, 0.0, 0.0);
    ASSERT_TRUE(end.has_value());
    // Index 1 is the end of the draft, the handle read below as handles().back().
    EXPECT_EQ(overlay->handle_at(*end), 1);
    EXPECT_TRUE(overlay->can_draw_at(*end + glm::vec2(20.0f, 0.0f)));
    EXPECT_EQ(overlay->handle_at(*end + glm::vec2(0.0f, BuildConfirm::HANDLE_REACH_DP + 1.0f)), -1);
    EXPECT_TRUE(static_cast<bool>(rig->draw_check));

    overlay->draw_started(*end);
    EXPECT_EQ(overlay->drag_handle(), 1);
    const glm::vec2 to = *end + glm::vec2(0.0f, -30.0f);
    overlay->draw_moved(to);
    const auto ground = rig->ground_at(to);
    ASSERT_TRUE(ground.has_value());
    const glm::dvec2 moved = tool.handles().back();
    // A tolerance of 2 could also pass for a handle that never left y 0, so the next check asks
    // for more than 1.
    EXPECT_NEAR(moved.y, ground->y, 2.0);
    EXPECT_GT(moved.y, 1.0);
    const std::string label = overlay->pill_label()->text();
    overlay->draw_cancelled();
    EXPECT_EQ(overlay->drag_handle(), -1);
    overlay->draw_moved(to + glm::vec2(0.0f, -30.0f));  // no handle any more
    // Cancelling the drag lets go of the handle but keeps the draft where it was last dragged.
    EXPECT_EQ(tool.handles().back(), moved);
    EXPECT_FALSE(label.empty());
}

TEST_F(Confirm, ABuildVibratesOnAPhoneAndFloatsThePrice) {
    int buzz = 0;
    engine::ui::Platform::set_current(std::make_unique<Buzzer>(&buzz));
    add_rig();
    bind();
    overlay->on_built(1234, {0.0, 0.0});
    EXPECT_EQ(buzz, 0);  // not a phone
    ASSERT_EQ(overlay->spent_labels().size(), 1u);
    engine::ui::Label* spent = overlay->spent_labels().front();
    EXPECT_EQ(spent->name(), "Spent");
    EXPECT_EQ(spent->text(), "\u2212$1,234");
    EXPECT_EQ(ink(spent), UiTokens::NEGATIVE);
    const float y0 = spent->position().y;
    // Half faded and 20 higher after 0.6 s; after 1.3 s in all the label is gone, so spent must
    // not be used past the next frame.
    frame(0.6);
    EXPECT_NEAR(spent->position().y, y0 - 20.0f, 0.5f);
    EXPECT_NEAR(spent->opacity(), 0.5f, 0.01f);
    frame(0.7);
    EXPECT_TRUE(overlay->spent_labels().empty());
    EXPECT_EQ(overlay->find_child("Spent", false), nullptr);

    engine::DisplayInfo phone = tree.display();
    phone.phone = true;
    tree.set_display(phone);
    // A build that cost nothing still vibrates on a phone.
    overlay->on_built(0, {0.0, 0.0});
    EXPECT_EQ(buzz, 1);
    EXPECT_TRUE(overlay->spent_labels().empty());  // nothing spent, nothing floats
}

}  // namespace
}  // namespace quarrow
