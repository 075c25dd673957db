// The HUD as the main scene lays it out: no control that takes taps lies
// under another, on a phone and on desktops, whatever panels show at once.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/ui/build_confirm.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/land_prompt.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "engine/scene/ui/gui.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using engine::Rect2;
using engine::ui::Control;
using quarrow::testing::MainSceneTest;

bool within(const engine::Node* n, const engine::Node* root) {
    for (; n != nullptr; n = n->parent()) {
        if (n == root) return true;
    }
    return false;
}

std::string path_of(const engine::Node* n) {
    std::string out;
    for (; n != nullptr && dynamic_cast<const engine::ui::CanvasLayer*>(n) == nullptr; n = n->parent()) {
        out = n->name() + (out.empty() ? "" : "/" + out);
    }
    return out;
}

// The part of a control on screen: its rectangle cut by every ancestor that clips.
Rect2 shown_rect(const Control& c) {
    Rect2 r = c.global_rect();
    for (const engine::Node* n = c.parent(); n != nullptr; n = n->parent()) {
        const auto* p = dynamic_cast<const Control*>(n);
        if (p == nullptr) break;
        if (p->clip_contents()) r = r.intersection(p->global_rect());
        if (p->top_level()) break;
    }
    return r;
}

// Every shown control below root that takes presses.
void tappables(engine::Node& root, std::vector<Control*>& out) {
    for (const auto& n : root.children()) {
        auto* c = dynamic_cast<Control*>(n.get());
        if (c != nullptr && !c->is_visible_in_tree()) continue;
        if (c != nullptr && c->mouse_filter() != engine::ui::MouseFilter::Ignore) out.push_back(c);
        tappables(*n, out);
    }
}

// "under <- over" for every control a part of which a press cannot reach
// because another control, not inside it, takes the press there; a press
// taken by a control inside `covers` is meant to be.
std::set<std::string> overlaps(engine::ui::Gui& gui, engine::Node& root, const std::vector<const Control*>& covers) {
    std::vector<Control*> all;
    tappables(root, all);
    std::set<std::string> found;
    for (Control* c : all) {
        const Rect2 r = shown_rect(*c);
        if (r.size.x < 2.0f || r.size.y < 2.0f) continue;
        for (float y = r.position.y + 1.0f; y < r.end().y - 1.0f; y += 3.0f) {
            for (float x = r.position.x + 1.0f; x < r.end().x - 1.0f; x += 3.0f) {
                const glm::vec2 p{x, y};
                if (!c->has_point_public(p - c->global_position())) continue;
                Control* hit = gui.pick(p);
                if (hit == nullptr || within(hit, c) || within(c, hit)) continue;
                bool meant = false;
                for (const Control* cover : covers) meant = meant || within(hit, cover);
                if (!meant) found.insert(path_of(c) + " <- " + path_of(hit));
            }
        }
    }
    return found;
}

class MainHudLayout : public MainSceneTest, public ::testing::WithParamInterface<glm::ivec2> {
protected:
    void settle() {
        for (int i = 0; i < 3; ++i) frame(0.0);
    }
    void clear() {
        MainScene& s = *scene_;
        s.tool.cancel();
        s.tool.set_mode(RoadTool::NONE);
        s.set_land_mode(false);
        s.building_card()->close();
        s.notices()->clear();
        s.legend_pill()->set_visible(false);
        s.toolbar()->set_collapsed(false);
        s.toolbar()->set_type_picker_open(false);
        s.hud().set_menu_open(false);
        s.toolbar()->refresh();
    }
    // A street drawn with the toolbar's Road, waiting for Build.
    void draft() {
        scene_->toolbar()->tap_tool(RoadTool::ROAD);
        (void)scene_->tool.tap({-40.0, 30.0});
        (void)scene_->tool.tap({40.0, 30.0});
        ASSERT_TRUE(scene_->tool.pending);
    }
    void notices(int n) {
        for (int i = 0; i < n; ++i) (void)scene_->notices()->push({.title = "Land bought: $20,000", .icon = "land"});
    }
    void legend() {
        scene_->legend_pill()->show_legend("Noise", {engine::ui::Color(0, 0, 1), engine::ui::Color(0, 1, 0),
                                                     engine::ui::Color(1, 0, 0)});
        scene_->layout_hud();
    }
};

TEST_P(MainHudLayout, NoTappableControlLiesUnderAnother) {
    open({}, GetParam());
    MainScene& s = *scene_;
    City& city = s.city;
    // The menu is meant to hang over what lies below the top row.
    const std::vector<const Control*> covers = {s.hud().menu};

    struct Scene {
        std::string name;
        std::function<void()> set_up;
    };
    const std::vector<Scene> scenes = {
        {"a road draft", [&] { draft(); }},
        {"a road draft with the type picker open, the legend and notices",
         [&] {
             draft();
             s.toolbar()->set_type_picker_open(true);
             legend();
             notices(Notices::MAX);
         }},
        {"zone painting with its next step",
         [&] {
             s.toolbar()->tap_tool(RoadTool::ZONE);
             s.toolbar()->tap_paint(RoadTool::SPAN);
             notices(1);
         }},
        {"land mode with a prompt and the notice of a tile bought",
         [&] {
             ASSERT_TRUE(city.progression.mark_reached(city.progression.milestones.front().id));
             city.money = 1'000'000;
             s.set_land_mode(true);
             const auto sale = CityProgression::tiles_for_sale(city.terrain);
             ASSERT_GE(sale.size(), 2u);
             ASSERT_TRUE(s.buy_land(sale[0]).ok);
             ASSERT_EQ(s.notices()->count(), 1);
             s.show_land(CityProgression::tiles_for_sale(city.terrain).at(0));
             ASSERT_TRUE(s.land_prompt()->visible());
         }},
        {"land mode with the legend and notices",
         [&] {
             s.set_land_mode(true);
             legend();
             notices(Notices::MAX);
         }},
        {"the services row",
         [&] {
             s.toolbar()->tap_tool(RoadTool::PLACE);
             notices(1);
         }},
        {"the menu open over land mode and notices",
         [&] {
             s.set_land_mode(true);
             notices(Notices::MAX);
             s.hud().set_menu_open(true);
             ASSERT_TRUE(s.hud().menu->visible());
         }},
        {"the building card with the legend and notices, the toolbar folded",
         [&] {
             city.set_terrain(CityTerrain());
             plots_fixtures::lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
             const std::int32_t plot = city.plots->within({0.0, 15.5}, 15.0).at(0);
             const BuildingId home = plots_fixtures::house_on(city, plot);
             ASSERT_GT(home.value(), 0);
             s.toolbar()->set_collapsed(true);
             s.building_card()->show_building(home);
             ASSERT_TRUE(s.building_card()->visible());
             legend();
             notices(Notices::MAX);
         }},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        clear();
        sc.set_up();
        settle();
        EXPECT_EQ(overlaps(*gui_, *s.hud_layer(), covers), std::set<std::string>{});
    }
}

// A press and release of the left button at p, the pointer moved there first.
void click(engine::SceneTree& tree, glm::vec2 p) {
    (void)tree.push_input(engine::InputEvent::mouse_motion(p, {0.0f, 0.0f}));
    (void)tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, p));
    (void)tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, p));
}

glm::vec2 centre(const Control& c) { return c.global_rect().position + c.global_rect().size * 0.5f; }

TEST_F(MainSceneTest, ATooltipGoesWithItsButtonWhenTheButtonHides) {
    open({}, {390, 844});
    CityToolbar& bar = *scene_->toolbar();
    const std::string tip = bar.hide_button()->tooltip_text();
    ASSERT_FALSE(tip.empty());

    // The pointer rests on Hide: its tooltip shows. The toolbar folds from
    // elsewhere (no tool in hand): the tooltip goes with the button.
    (void)tree_.push_input(engine::InputEvent::mouse_motion(centre(*bar.hide_button()), {0.0f, 0.0f}));
    for (int i = 0; i < 4; ++i) frame(0.3);
    ASSERT_EQ(gui_->tooltip_showing(), tip);
    bar.set_collapsed(true);
    for (int i = 0; i < 4; ++i) frame(0.3);
    EXPECT_EQ(gui_->tooltip_showing(), "");

    // A click on Hide folds the toolbar under the resting pointer: no
    // tooltip comes up for the button that went.
    bar.set_collapsed(false);
    frame(0.0);
    click(tree_, centre(*bar.hide_button()));
    for (int i = 0; i < 4; ++i) frame(0.3);
    ASSERT_TRUE(bar.collapsed());
    EXPECT_EQ(gui_->tooltip_showing(), "");
}


TEST_P(MainHudLayout, OnEveryScreenTheZoneRowShowsWholeWhereTheRoomAllows) {
    open({}, GetParam());
    CityToolbar& bar = *scene_->toolbar();
    bar.tap_group(1);  // Zone
    settle();
    ASSERT_EQ(scene_->tool.mode, RoadTool::ZONE);
    UiScrollRow& row = *bar.zone_options();
    const float needs = row.row()->minimum_size().x;
    const float room = static_cast<float>(GetParam().x) - 2.0f * UiKit::GUTTER;
    if (needs + 2.0f * CityToolbar::OPTIONS_PAD > room) {
        // A phone scrolls the row, in all the width there is.
        EXPECT_FLOAT_EQ(bar.size().x, room);
        return;
    }
    const auto [left, right] = row.hidden_sides();
    EXPECT_FLOAT_EQ(left, 0.0f);
    EXPECT_FLOAT_EQ(right, 0.0f);
    const Rect2 shown = row.global_rect();
    for (const char* name : {"Homes", "Unzone", "High", "Brush", "One", "Fill", "Span"}) {
        const auto* chip = bar.button_for(name);
        ASSERT_NE(chip, nullptr) << name;
        EXPECT_LE(chip->global_rect().end().x, shown.end().x + 0.5f) << name;
    }
    // The main bar keeps its width under the wider row.
    EXPECT_FLOAT_EQ(bar.tools_panel()->size().x, CityToolbar::MAX_WIDTH);
    // Back on the road row the toolbar keeps its usual width.
    bar.tap_group(0);
    settle();
    EXPECT_LE(bar.size().x, CityToolbar::MAX_WIDTH);
}

INSTANTIATE_TEST_SUITE_P(Screens, MainHudLayout,
                         ::testing::Values(glm::ivec2(390, 844), glm::ivec2(1280, 720), glm::ivec2(1920, 1080)),
                         [](const auto& info) {
                             return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

}  // namespace
}  // namespace quarrow
