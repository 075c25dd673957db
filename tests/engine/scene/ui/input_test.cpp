#include <algorithm>

#include <gtest/gtest.h>

#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/panel.hpp"
#include "engine/scene/ui/scroll_container.hpp"
#include "soft_raster.hpp"
#include "ui_fixture.hpp"

namespace engine::ui {
namespace {

// The 3D scene's stand-in: counts the events no control took.
class Ground : public Node {
public:
    int presses = 0;
    int touches = 0;
    int drags = 0;

protected:
    bool unhandled_input(const InputEvent& e) override {
        if (e.is_mouse_button() && e.pressed) ++presses;
        if (e.is_touch() && e.pressed) ++touches;
        if (e.is_drag()) ++drags;
        return false;
    }
};

class Input : public testing::UiTest {
protected:
    Input() {
        ground = add<Ground>();
        button = add<Button>("Build");
        button->set_position({100, 100});
        button->set_custom_minimum_size({120, 48});
        button->pressed.connect([this] { ++clicks; });
        frame();
    }
    Ground* ground = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(Input, MouseClickCountsOnceAndReleaseOutsideCancels) {
    EXPECT_TRUE(press({150, 120}));
    EXPECT_TRUE(button->is_held());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(release({150, 120}));
    EXPECT_EQ(clicks, 1);
    press({150, 120});
    move({400, 400}, {250, 280}, 1);
    release({400, 400});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ground->presses, 0);  // nothing reached the map
    EXPECT_EQ(ground->touches, 0);  // nor the finger twin of the mouse press
    // A press beside the button goes on to the 3D scene.
    EXPECT_FALSE(press({10, 10}));
    release({10, 10});
    EXPECT_EQ(ground->presses, 1);
}

TEST_F(Input, TheReleasePositionDecidesWithNoMotionBetween) {
    // A finger lifted at a new place sends no motion first.
    struct Case {
        glm::vec2 release;
        int clicks;
    };
    for (const Case& c : {Case{{400, 400}, 0}, Case{{219, 147}, 1}, Case{{221, 120}, 0}, Case{{150, 149}, 0}}) {
        clicks = 0;
        EXPECT_TRUE(press({150, 120}));
        EXPECT_TRUE(release(c.release));
        EXPECT_EQ(clicks, c.clicks) << c.release.x << "," << c.release.y;
        EXPECT_FALSE(button->is_held());
    }
    // Back inside at the release after a motion away still counts.
    clicks = 0;
    press({150, 120});
    move({400, 400}, {250, 280}, 1);
    release({160, 130});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ground->presses, 0);
}

TEST_F(Input, TouchPressesOnceAndItsMouseEchoesAreDropped) {
    EXPECT_TRUE(finger(0, true, {150, 120}));
    // A platform that adds its own mouse events for the finger: echoes only.
    InputEvent echo = InputEvent::mouse_button(MouseButton::Left, true, {150, 120});
    echo.emulated = true;
    EXPECT_TRUE(tree.push_input(echo));
    EXPECT_TRUE(finger_drag(0, {152, 121}, {2, 1}));
    EXPECT_TRUE(finger(0, false, {152, 121}));
    echo.pressed = false;
    EXPECT_TRUE(tree.push_input(echo));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ground->touches, 0);
    EXPECT_EQ(ground->drags, 0);  // the drag that began on the button stays in the interface

    // A finger on the map reaches the 3D scene, its drags too.
    EXPECT_FALSE(finger(0, true, {10, 10}));
    finger_drag(0, {30, 10}, {20, 0});
    finger(0, false, {30, 10});
    EXPECT_EQ(ground->touches, 1);
    EXPECT_EQ(ground->drags, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Input, SecondFingerOnAPanelIsTakenByThePanel) {
    auto* panel = add<Panel>();
    panel->set_position({400, 0});
    panel->set_size({200, 200});
    frame();
    EXPECT_TRUE(finger(1, true, {450, 50}));
    EXPECT_TRUE(finger_drag(1, {460, 60}, {10, 10}));
    EXPECT_TRUE(finger(1, false, {460, 60}));
    EXPECT_EQ(ground->touches, 0);
    EXPECT_EQ(ground->drags, 0);
}

TEST_F(Input, MouseFilterStopPassAndIgnore) {
    auto* back = add<Panel>();
    back->set_position({0, 300});
    back->set_size({300, 200});
    int back_clicks = 0;
    auto* over = back->add<Button>("over");
    over->set_position({10, 10});
    over->set_custom_minimum_size({50, 50});
    over->pressed.connect([&] { ++back_clicks; });
    frame();

    over->set_mouse_filter(MouseFilter::Ignore);
    EXPECT_TRUE(press({20, 320}));  // through the button to the panel, which stops it
    release({20, 320});
    EXPECT_EQ(back_clicks, 0);
    EXPECT_EQ(ground->presses, 0);

    back->set_mouse_filter(MouseFilter::Pass);
    over->set_mouse_filter(MouseFilter::Pass);
    // The button acts and its parents see the press too, but a press on a
    // button is the interface's: it never reaches the map.
    EXPECT_TRUE(press({20, 320}));
    release({20, 320});
    EXPECT_EQ(back_clicks, 1);
    EXPECT_EQ(ground->presses, 0);
    // So is a right press, and a press on a disabled button.
    EXPECT_TRUE(press({20, 320}, MouseButton::Right));
    release({20, 320}, MouseButton::Right);
    over->set_disabled(true);
    EXPECT_TRUE(press({20, 320}));
    release({20, 320});
    EXPECT_EQ(ground->presses, 0);
    over->set_disabled(false);
    // A press on a container that only lets the pointer through still goes on.
    EXPECT_FALSE(press({200, 450}));
    release({200, 450});
    EXPECT_EQ(ground->presses, 1);
}

TEST_F(Input, HoverFollowsTheRealMouseOnly) {
    int entered = 0;
    int exited = 0;
    button->mouse_entered.connect([&] { ++entered; });
    button->mouse_exited.connect([&] { ++exited; });
    move({150, 120});
    EXPECT_TRUE(button->is_hovered());
    EXPECT_EQ(button->draw_mode(), BaseButton::DrawMode::Hover);
    move({500, 500});
    EXPECT_FALSE(button->is_hovered());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    // A finger does not hover.
    finger(0, true, {150, 120});
    finger(0, false, {150, 120});
    EXPECT_EQ(entered, 1);
}

TEST_F(Input, TogglesGroupsAndSilentState) {
    auto group = std::make_shared<ButtonGroup>();
    std::vector<Button*> chips;
    std::vector<int> toggles(3, 0);
    for (int i = 0; i < 3; ++i) {
        auto* b = add<Button>("chip");
        b->set_position({10.0f + 60.0f * static_cast<float>(i), 400});
        b->set_custom_minimum_size({50, 48});
        b->set_button_group(group);
        b->toggled.connect([&toggles, i](bool) { ++toggles[static_cast<std::size_t>(i)]; });
        chips.push_back(b);
    }
    frame();
    press({20, 410});
    release({20, 410});
    EXPECT_TRUE(chips[0]->is_pressed());
    press({80, 410});
    release({80, 410});
    EXPECT_FALSE(chips[0]->is_pressed());
    EXPECT_TRUE(chips[1]->is_pressed());
    EXPECT_EQ(group->pressed_button(), chips[1]);
    // Tapping the pressed chip of a group keeps it pressed.
    press({80, 410});
    release({80, 410});
    EXPECT_TRUE(chips[1]->is_pressed());
    const std::vector<int> before = toggles;
    chips[2]->set_pressed_no_signal(true);
    EXPECT_TRUE(chips[2]->is_pressed());
    EXPECT_EQ(toggles, before);
    // A group never has two pressed, however the state was set.
    auto pressed_count = [&] {
        return std::count_if(chips.begin(), chips.end(), [](const Button* b) { return b->is_pressed(); });
    };
    EXPECT_EQ(pressed_count(), 1);
    EXPECT_EQ(group->pressed_button(), chips[2]);
    chips[0]->set_pressed(true);
    EXPECT_EQ(pressed_count(), 1);
    EXPECT_TRUE(chips[0]->is_pressed());
    // A pressed button joining the group lets go of its state.
    auto* late = add<Button>("late");
    late->set_toggle_mode(true);
    late->set_pressed_no_signal(true);
    late->set_button_group(group);
    chips.push_back(late);
    EXPECT_EQ(pressed_count(), 1);
    EXPECT_EQ(group->pressed_button(), chips[0]);
}

TEST_F(Input, DisabledButtonsDoNothingAndRightClickAndLongPressAreTheirOwn) {
    button->set_disabled(true);
    press({150, 120});
    release({150, 120});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->draw_mode(), BaseButton::DrawMode::Disabled);
    button->set_disabled(false);

    int right = 0;
    button->right_clicked.connect([&](glm::vec2) { ++right; });
    press({150, 120}, MouseButton::Right);
    release({150, 120}, MouseButton::Right);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(clicks, 0);

    int longs = 0;
    button->long_press_time = 0.45;
    button->long_pressed.connect([&] { ++longs; });
    press({150, 120});
    for (int i = 0; i < 20; ++i) frame(0.05);
    release({150, 120});
    EXPECT_EQ(longs, 1);
    EXPECT_EQ(clicks, 0);  // a long press is not a click
    press({150, 120});
    frame(0.05);
    release({150, 120});
    EXPECT_EQ(clicks, 1);
}

class Scrolling : public testing::UiTest {
protected:
    Scrolling() {
        scroll = add<ScrollContainer>();
        scroll->set_vertical_mode(ScrollContainer::ScrollMode::Disabled);
        scroll->set_position({0, 0});
        scroll->set_size({300, 60});
        auto* row = scroll->add<HBoxContainer>();
        row->set_separation(6);
        for (int i = 0; i < 8; ++i) {
            auto* b = row->add<Button>("chip");
            b->set_custom_minimum_size({80, 48});
            b->pressed.connect([this] { ++clicks; });
            chips.push_back(b);
        }
        scroll->scroll_started.connect([this] { ++started; });
        frame();
    }
    ScrollContainer* scroll = nullptr;
    std::vector<Button*> chips;
    int clicks = 0;
    int started = 0;
};

TEST_F(Scrolling, ADragStartingOnAButtonScrollsAndDoesNotPressIt) {
    ASSERT_GT(scroll->max_scroll().x, 0.0f);
    EXPECT_EQ(scroll->max_scroll().x, 8 * 80 + 7 * 6 - 300.0f);
    finger(0, true, {100, 20});
    EXPECT_TRUE(chips[1]->is_held());
    finger_drag(0, {95, 20}, {-5, 0});  // inside the dead zone: nothing yet
    EXPECT_EQ(scroll->scroll_horizontal(), 0.0f);
    EXPECT_TRUE(chips[1]->is_held());
    finger_drag(0, {60, 20}, {-35, 0});
    EXPECT_TRUE(scroll->dragging());
    EXPECT_FALSE(chips[1]->is_held());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(scroll->scroll_horizontal(), 40.0f);
    finger(0, false, {60, 20});
    EXPECT_EQ(clicks, 0);
    frame();
    EXPECT_EQ(chips[0]->global_position().x, -40.0f);

    // A small wobble inside the dead zone is still a tap.
    finger(0, true, {100, 20});
    finger_drag(0, {106, 22}, {6, 2});
    finger(0, false, {106, 22});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(started, 1);
}

TEST_F(Scrolling, ADragMustMoveTheDeadZoneToScroll) {
    struct Case {
        float moved;
        bool scrolls;
    };
    for (const Case& c : {Case{7.0f, false}, Case{7.9f, false}, Case{8.0f, true}, Case{9.0f, true}}) {
        scroll->set_scroll_horizontal(0.0f);
        press({100, 20});
        move({100.0f - c.moved, 20}, {-c.moved, 0}, 1);
        EXPECT_EQ(scroll->dragging(), c.scrolls) << c.moved;
        EXPECT_FLOAT_EQ(scroll->scroll_horizontal(), c.scrolls ? c.moved : 0.0f) << c.moved;
        release({100.0f - c.moved, 20});
    }
}

// Buttons and scroll container that all let the pointer through, with
// nothing above them that stops it.
class PassScrolling : public Scrolling {
protected:
    PassScrolling() {
        ground = add<Ground>();
        tree.root().move_child(ground, 0);
        scroll->set_mouse_filter(MouseFilter::Pass);
        for (auto* b : chips) {
            b->set_mouse_filter(MouseFilter::Pass);
            b->long_press_time = 1.0;
            b->long_pressed.connect([this] { ++longs; });
        }
        frame();
    }
    Ground* ground = nullptr;
    int longs = 0;
};

TEST_F(PassScrolling, APressOnAButtonIsTheInterfacesAndEndsWhereItIsLetGo) {
    // By the mouse and by a finger (with its mouse twin): pressed, moved off
    // the button without scrolling, let go there.
    for (bool by_finger : {false, true}) {
        if (by_finger) {
            EXPECT_TRUE(finger(0, true, {100, 20}));
            EXPECT_TRUE(finger_drag(0, {100, 90}, {0, 70}));
            EXPECT_TRUE(finger(0, false, {100, 90}));
        } else {
            EXPECT_TRUE(press({100, 20}));
            EXPECT_TRUE(move({100, 90}, {0, 70}, 1));
            EXPECT_TRUE(release({100, 90}));
        }
        EXPECT_FALSE(chips[1]->is_held()) << by_finger;
        EXPECT_EQ(chips[1]->draw_mode(), BaseButton::DrawMode::Normal) << by_finger;
        for (int i = 0; i < 90; ++i) frame(1.0 / 30.0);
        EXPECT_EQ(longs, 0) << by_finger;
        EXPECT_EQ(clicks, 0) << by_finger;
        EXPECT_EQ(ground->presses, 0) << by_finger;
        EXPECT_EQ(ground->touches, 0) << by_finger;
        EXPECT_EQ(ground->drags, 0) << by_finger;
        EXPECT_EQ(gui->pointer_holder(), nullptr) << by_finger;
    }
    // A tap still clicks, a drag still scrolls, and a press held rests long.
    EXPECT_TRUE(press({100, 20}));
    release({100, 20});
    EXPECT_EQ(clicks, 1);
    press({100, 20});
    move({60, 20}, {-40, 0}, 1);
    EXPECT_TRUE(scroll->dragging());
    release({60, 20});
    EXPECT_EQ(clicks, 1);
    press({100, 20});
    for (int i = 0; i < 40; ++i) frame(1.0 / 30.0);
    release({100, 20});
    EXPECT_EQ(longs, 1);
    EXPECT_EQ(ground->presses, 0);
    // A finger with no mouse twin stays in the interface too.
    tree.set_mouse_from_touch(false);
    EXPECT_TRUE(finger(0, true, {100, 20}));
    EXPECT_TRUE(finger_drag(0, {100, 90}, {0, 70}));
    EXPECT_TRUE(finger(0, false, {100, 90}));
    EXPECT_EQ(ground->touches, 0);
    EXPECT_EQ(ground->drags, 0);
}

TEST_F(Scrolling, ScrollIsClampedAndTheWheelScrolls) {
    scroll->set_scroll_horizontal(1e6f);
    EXPECT_EQ(scroll->scroll_horizontal(), scroll->max_scroll().x);
    scroll->set_scroll_horizontal(-5);
    EXPECT_EQ(scroll->scroll_horizontal(), 0.0f);
    EXPECT_TRUE(tree.push_input(InputEvent::wheel_event({100, 20}, {0, -1})));
    EXPECT_EQ(scroll->scroll_horizontal(), scroll->wheel_step);
    // Content that fits does not scroll.
    scroll->set_size({2000, 60});
    frame();
    EXPECT_EQ(scroll->max_scroll().x, 0.0f);
    EXPECT_EQ(scroll->scroll_horizontal(), 0.0f);
}

TEST_F(Input, OpacityIsInheritedByChildren) {
    auto* panel = add<Panel>();
    panel->add_theme_stylebox_override("panel", StyleBox::flat(Color(1, 0, 0)));
    panel->set_position({0, 0});
    panel->set_size({40, 40});
    auto* inner = panel->add<Panel>();
    inner->add_theme_stylebox_override("panel", StyleBox::flat(Color(0, 1, 0)));
    inner->set_position({10, 10});
    inner->set_size({20, 20});
    panel->set_opacity(0.5f);
    frame();
    EXPECT_FLOAT_EQ(inner->inherited_modulate().a, 0.5f);
    // A top-level control below the panel (a pop-up) keeps its own opacity.
    auto* floating = panel->add<Panel>();
    floating->add_theme_stylebox_override("panel", StyleBox::flat(Color(0, 0, 1)));
    floating->set_top_level(true);
    floating->set_position({50, 50});
    floating->set_size({10, 10});
    auto* floating_child = floating->add<Control>();
    frame();
    EXPECT_FLOAT_EQ(floating->inherited_modulate().a, 1.0f);
    EXPECT_FLOAT_EQ(floating_child->inherited_modulate().a, 1.0f);
    const Image img = testing::rasterize(gui->default_layer().draw_list(), 64, 64);
    EXPECT_NEAR(img.at(5, 5).r, 128, 1);    // the panel at half over black
    EXPECT_NEAR(img.at(20, 20).g, 128, 1);  // the child too: green at half over the half red
    EXPECT_NEAR(img.at(20, 20).r, 64, 1);
    EXPECT_EQ(img.at(55, 55).b, 255);
    // Opacity changes recompose without redrawing.
    const auto passes = gui->default_layer().layout_passes();
    panel->set_opacity(1.0f);
    frame();
    EXPECT_EQ(gui->default_layer().layout_passes(), passes);
    const Image full = testing::rasterize(gui->default_layer().draw_list(), 64, 64);
    EXPECT_EQ(full.at(20, 20).g, 255);
    panel->set_opacity(0.0f);
    frame();
    EXPECT_EQ(testing::rasterize(gui->default_layer().draw_list(), 64, 64).at(20, 20), glm::u8vec4(0, 0, 0, 255));
}

}  // namespace
}  // namespace engine::ui
