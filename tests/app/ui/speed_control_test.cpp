#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/ui/speed_control.hpp"
#include "app/ui/ui_icons.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

struct SpeedTest : engine::ui::testing::UiTest {
    SpeedTest() {
        speed = add<SpeedControl>();
        speed->set_position({400, 10});
        speed->set_size(speed->minimum_size());
        speed->bind(sim);
        sim.speed_changed.connect([this](int s) { changes.push_back(s); });
        frame();
    }
    glm::vec2 on_button() const { return speed->global_rect().position + glm::vec2(24.0f); }
    glm::vec2 on_chip(int s) {
        frame();  // the picker laid out
        const auto* b = speed->button(s);
        return b->global_rect().position + b->size() / 2.0f;
    }
    void hold_for(double seconds) {
        press(on_button());
        for (double t = 0.0; t < seconds; t += 0.05) frame(0.05);
    }
    std::vector<bool> chips_pressed() const {
        std::vector<bool> out;
        for (int s = 0; s < SpeedControl::SPEEDS; ++s) out.push_back(speed->button(s)->is_pressed());
        return out;
    }

    City city;
    CitySim sim{city, [] { return std::int64_t{0}; }};
    SpeedControl* speed = nullptr;
    std::vector<int> changes;
};

TEST(SpeedControlLook, BeforeBinding) {
    SpeedControl c;
    EXPECT_EQ(c.name(), "Speed");
    EXPECT_EQ(c.minimum_size(), glm::vec2(48.0f, 48.0f));
    EXPECT_EQ(c.mouse_filter(), engine::ui::MouseFilter::Ignore);
    EXPECT_EQ(c.main_button()->name(), "Toggle");
    EXPECT_EQ(c.main_button()->tooltip_text(), "Pause or resume (Space). Hold for the speed");
    EXPECT_EQ(c.main_button()->icon(), UiIcons::icon("speed1", 24));
    EXPECT_FALSE(c.picker_open());
    const char* tips[] = {"Pause (Space)", "Normal speed (1)", "Fast (2)", "Fastest (3)"};
    for (int s = 0; s < SpeedControl::SPEEDS; ++s) {
        const auto* chip = c.button(s);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->name(), "Speed" + std::to_string(s));
        EXPECT_EQ(chip->tooltip_text(), tips[s]);
        EXPECT_EQ(chip->minimum_size(), glm::vec2(48.0f, 48.0f));
        EXPECT_EQ(chip->theme_stylebox("normal")->bg_color, engine::ui::Color::transparent());
        EXPECT_EQ(chip->theme_stylebox("disabled")->bg_color, engine::ui::Color::transparent());
    }
    EXPECT_EQ(c.button(-1), nullptr);
    EXPECT_EQ(c.button(4), nullptr);
    // Without a simulation the speed chosen is still kept for resuming.
    c.set_speed(2);
    EXPECT_EQ(c.resume_speed(), 2);
    c.toggle_pause();
    EXPECT_EQ(c.resume_speed(), 2);
}

TEST_F(SpeedTest, TapPausesAndResumesAtTheLastSpeed) {
    EXPECT_EQ(chips_pressed(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(speed->main_button()->tooltip_text(), "Normal speed. Tap to pause (Space); hold for the speed");
    tap(on_button());
    EXPECT_TRUE(sim.paused());
    EXPECT_EQ(speed->main_button()->icon(), UiIcons::icon("pause", 24));
    EXPECT_EQ(speed->main_button()->tooltip_text(), "Pause. Tap to resume (Space); hold for the speed");
    EXPECT_EQ(chips_pressed(), (std::vector<bool>{true, false, false, false}));
    tap(on_button());
    EXPECT_EQ(sim.speed, 1);

    // Pick 3 in the picker (opened by a right click), pause, resume: back at 3.
    press(on_button(), engine::MouseButton::Right);
    release(on_button(), engine::MouseButton::Right);
    ASSERT_TRUE(speed->picker_open());
    EXPECT_EQ(sim.speed, 1);  // a right click neither pauses nor resumes
    tap(on_chip(3));
    EXPECT_EQ(sim.speed, 3);
    EXPECT_FALSE(speed->picker_open());
    EXPECT_EQ(chips_pressed(), (std::vector<bool>{false, false, false, true}));
    tap(on_button());
    EXPECT_EQ(sim.speed, 0);
    tap(on_button());
    EXPECT_EQ(sim.speed, 3);
    EXPECT_EQ(speed->main_button()->icon(), UiIcons::icon("speed3", 24));
    EXPECT_EQ(changes, (std::vector<int>{0, 1, 3, 0, 3}));
}

TEST_F(SpeedTest, HoldOpensThePickerAndItsReleaseDoesNothing) {
    hold_for(0.5);
    EXPECT_TRUE(speed->picker_open());
    release(on_button());
    EXPECT_TRUE(speed->picker_open());
    EXPECT_EQ(sim.speed, 1);
    EXPECT_TRUE(changes.empty());
    // The picker sits left of the button, 6 apart, centred on its height.
    const engine::Rect2 p = speed->picker()->global_rect();
    const engine::Rect2 b = speed->global_rect();
    EXPECT_FLOAT_EQ(p.end().x, b.position.x - 6.0f);
    EXPECT_FLOAT_EQ(p.position.y + p.size.y / 2.0f, b.position.y + b.size.y / 2.0f);
    EXPECT_EQ(p.size, speed->picker()->minimum_size());

    // The next tap closes the picker and pauses; a quick press is no hold.
    press(on_button());
    frame(0.3);
    release(on_button());
    EXPECT_FALSE(speed->picker_open());
    EXPECT_TRUE(sim.paused());

    // A hold that ends off the button still does nothing more, and the
    // next quick tap is a tap again.
    hold_for(0.5);
    release({10, 300});
    EXPECT_TRUE(speed->picker_open());
    tap(on_button());
    EXPECT_FALSE(speed->picker_open());
    EXPECT_EQ(sim.speed, 1);
}

TEST_F(SpeedTest, KeysAndPickerFollowTheSimulation) {
    // The main scene's keys: 1 to 3 set the speed, Space toggles.
    speed->set_speed(2);
    EXPECT_EQ(sim.speed, 2);
    speed->toggle_pause();
    speed->toggle_pause();
    EXPECT_EQ(sim.speed, 2);
    // Another source changing the speed is shown too.
    sim.set_speed(0);
    EXPECT_EQ(chips_pressed(), (std::vector<bool>{true, false, false, false}));
    speed->toggle_pause();
    EXPECT_EQ(sim.speed, 2);
    // A chip tapped while already the speed stays pressed.
    speed->set_picker_open(true);
    frame();
    tap(on_chip(2));
    EXPECT_EQ(chips_pressed(), (std::vector<bool>{false, false, true, false}));
    // Picking pause keeps the resume speed.
    speed->set_picker_open(true);
    frame();
    tap(on_chip(0));
    EXPECT_TRUE(sim.paused());
    EXPECT_EQ(speed->resume_speed(), 2);
    // A right click closes an open picker.
    speed->set_picker_open(true);
    frame();
    press(on_button(), engine::MouseButton::Right);
    release(on_button(), engine::MouseButton::Right);
    EXPECT_FALSE(speed->picker_open());
}

TEST_F(SpeedTest, PassesThePointerBesideItsButtons) {
    speed->set_picker_open(true);
    frame();
    // Between the picker and the button, 6 pixels of nothing.
    const glm::vec2 gap = speed->global_rect().position + glm::vec2(-3.0f, 24.0f);
    EXPECT_FALSE(press(gap));
    release(gap);
    EXPECT_TRUE(press(on_chip(1)));
    release(on_chip(1));
}

}  // namespace
}  // namespace quarrow
