/*
 * Checks the composed widgets (tool button, wheel item, switch), the safe-area insets and the
 * shared theme. Plain calculations such as label wrapping and insets are called directly, while
 * the widget tests put controls into the fixture's tree, run a frame and then read geometry or
 * rasterized pixels. State changes reach the pictures only through a new frame, so each picture is
 * taken after one. The theme tests rely on lookup through parents: UiTokens::apply() dresses a
 * root and the controls below it answer with its values.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_safe_area.hpp"
#include "app/ui/ui_tokens.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "app/ui/ui_wheel_item.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/scene/ui/accept_dialog.hpp"
#include "engine/scene/ui/check_button.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/theme.hpp"
#include "tests/engine/scene/ui/soft_raster.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using Widgets = engine::ui::testing::UiTest;

TEST_F(Widgets, ToolButtonStacksIconOverLabel) {
    auto* b = tree.root().add_child(UiKit::tool_button("Roads", "road"));
    EXPECT_TRUE(b->toggle_mode());
    EXPECT_EQ(b->focus_mode(), engine::ui::FocusMode::None);
    EXPECT_EQ(b->tooltip_text(), "Roads");
    EXPECT_EQ(b->glyph(), UiIcons::icon("road", 26));
    EXPECT_EQ(b->theme_stylebox("normal")->bg_color, engine::ui::Color::transparent());
    EXPECT_EQ(b->theme_stylebox("hover")->bg_color, UiTokens::CHIP);
    EXPECT_EQ(b->theme_stylebox("normal")->content_margin, engine::ui::Sides(2, 4, 2, 4));
    EXPECT_EQ(b->minimum_size(), glm::vec2(52.0f, 56.0f));
    b->set_position({0, 0});
    b->set_size(b->minimum_size());
    frame();
    const float line_h = UiTokens::font()->height(11.0f);
    // Glyph (26), gap (2) and one text line are centred as one block in the height of 56, then
    // floored to a whole pixel. With a line of 14, say, the block is 42 high and starts at 7.
    // Across, the glyph starts at (52 - 26) / 2 = 13.
    const float top = std::floor((56.0f - (26.0f + 2.0f + line_h)) / 2.0f);
    EXPECT_EQ(b->glyph_rect(), engine::Rect2(13.0f, top, 26.0f, 26.0f));
    EXPECT_FLOAT_EQ(b->label_pos().y, top + 28.0f);
    EXPECT_EQ(b->ink(), UiTokens::INK);
    b->set_pressed(true);
    EXPECT_EQ(b->ink(), UiTokens::INK_ON_ACCENT);
    // The button is still pressed here, so this also shows that the disabled ink wins over the
    // on-accent ink.
    b->set_disabled(true);
    EXPECT_EQ(b->ink(), UiTokens::INK_OFF);

    // A long label widens the button to its text plus 8.
    auto wide = UiKit::tool_button("Neighbourhoods", "districts");
    const float w = std::ceil(UiTokens::font()->width("Neighbourhoods", 11.0f) + 8.0f);
    // Guards the next check: if the text fitted into the minimum of 52, the width would no longer
    // come from the label.
    ASSERT_GT(w, 52.0f);
    EXPECT_EQ(wide->minimum_size(), glm::vec2(w, 56.0f));
    EXPECT_EQ(UiKit::tool_button("X", "", {60, 40})->minimum_size(), glm::vec2(60.0f, 40.0f));
}

TEST(UiWheelItem, LabelsWrapIntoAtMostTwoLines) {
    // The break goes to the space nearest the middle. "Fire and police cover" has 21 characters,
    // so its middle is index 10; its spaces are at 4, 8 and 15, and the one at 8 wins. A text that
    // fits the width is not broken, even if it has spaces.
    const auto& f = *UiTokens::font();
    using L = std::vector<std::string>;
    EXPECT_EQ(UiWheelItem::wrap_label("Noise", f, 11, 70.0f), L{"Noise"});
    EXPECT_EQ(UiWheelItem::wrap_label("Land value", f, 11, 200.0f), L{"Land value"});
    ASSERT_GT(f.width("Garbage collection", 11.0f), 70.0f);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(UiWheelItem::wrap_label("Garbage collection", f, 11, 70.0f), (L{"Garbage", "collection"}));
    // The space nearest the middle; never a third line.
    EXPECT_EQ(UiWheelItem::wrap_label("Fire and police cover", f, 11, 70.0f), (L{"Fire and", "police cover"}));
    // The first of two spaces equally near the middle ("ab cd ef": spaces at 2 and 5 of 8).
    EXPECT_EQ(UiWheelItem::wrap_label("ab cd ef", f, 11, 1.0f), (L{"ab", "cd ef"}));
    // A long word without a space stays one line.
    EXPECT_EQ(UiWheelItem::wrap_label("Electricityconsumption", f, 11, 70.0f), L{"Electricityconsumption"});
}

TEST_F(Widgets, WheelItemDrawsDiscAndLabel) {
    auto* item = add<UiWheelItem>("Garbage collection", "waste");
    EXPECT_TRUE(item->toggle_mode());
    EXPECT_EQ(item->tooltip_text(), "Garbage collection");
    EXPECT_EQ(item->glyph(), UiIcons::icon("waste", 20));
    EXPECT_EQ(item->lines().size(), 2u);
    const float line_h = UiTokens::font()->height(11.0f);
    // The height is the disc (44), a gap of 4 and the two lines the label wraps into.
    EXPECT_EQ(item->minimum_size(), glm::vec2(76.0f, 44.0f + 4.0f + 2.0f * line_h));
    // The item draws its own disc, so a visible button box in any state would show behind it.
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled"}) {
        EXPECT_TRUE(item->theme_stylebox(state)->invisible()) << state;
    }
    item->set_position({0, 0});
    item->set_size(item->minimum_size());
    frame();
    EXPECT_FALSE(item->chunk().empty());

    // Without an icon name there is no glyph, and the colour given is shown as a dot. It is passed
    // half transparent on purpose, since the pixel check below expects it opaque.
    auto* dot = add<UiWheelItem>("Cars", "", UiTokens::ZONE_SHOPS.with_alpha(0.5f));
    EXPECT_EQ(dot->glyph(), nullptr);
    EXPECT_EQ(dot->lines().size(), 1u);
    dot->set_position({100, 0});
    dot->set_size(dot->minimum_size());
    frame();
    // Compares 8-bit channels with a colour of 0 to 1, allowing less than 4 steps of difference
    // for rounding and blending.
    const auto near = [](glm::u8vec4 p, const engine::ui::Color& c) {
        return std::abs(p.r - c.r * 255) < 4 && std::abs(p.g - c.g * 255) < 4 && std::abs(p.b - c.b * 255) < 4;
    };
    // Items are 76 wide with a disc of 44, so the disc centres are at (38, 22) and (100 + 38, 22).
    // Sampling at y = 4 hits the disc above the glyph or dot.
    auto img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 200, 120);
    // Off: a raised disc; the dot opaque in its colour at the centre.
    EXPECT_TRUE(near(img.at(38, 4), UiTokens::RAISED));
    EXPECT_TRUE(near(img.at(138, 22), UiTokens::ZONE_SHOPS));
    EXPECT_TRUE(near(img.at(138, 4), UiTokens::RAISED));
    item->set_pressed(true);
    dot->set_pressed(true);
    frame();
    img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 200, 120);
    // On: the accent disc, and a dark ring round the dot.
    EXPECT_TRUE(near(img.at(38, 4), UiTokens::ACCENT));
    EXPECT_TRUE(near(img.at(138, 4), UiTokens::ACCENT));
    // 9 pixels beside the centre is past the dot and on its ring.
    EXPECT_TRUE(near(img.at(138 + 9, 22), UiTokens::INK_ON_ACCENT));
    EXPECT_TRUE(near(img.at(138, 22), UiTokens::ZONE_SHOPS));
}

TEST_F(Widgets, ToolButtonInkAndBoxFollowOneState) {
    auto* b = tree.root().add_child(UiKit::tool_button("Roads", "road"));
    b->set_position({0, 0});
    b->set_size(b->minimum_size());
    frame();
    const glm::vec2 on_it(20, 20);
    // A held button previews what letting go would give, so the accent look shows when exactly one
    // of on and held is true. Holding a button that is on shows it as off.
    struct Case {
        bool on;
        bool held;
        bool dark_ink;  // the accent box shows under the on-accent ink
    };
    for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                          Case{true, true, false}}) {
        // Puts the button into the case's starting state without sending its signal.
        b->set_pressed_no_signal(c.on);
        if (c.held) press(on_it);
        const auto box = b->current_box();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->bg_color == UiTokens::ACCENT, c.dark_ink) << c.on << c.held;
        EXPECT_EQ(b->ink(), c.dark_ink ? UiTokens::INK_ON_ACCENT : UiTokens::INK) << c.on << c.held;
        // The point lies outside the button, which is only 52 by 56, so the press is dropped and
        // the toggle state stays as it was.
        if (c.held) release({400, 400});  // let go away: nothing changes
        EXPECT_EQ(b->is_pressed(), c.on);
    }
}

TEST_F(Widgets, ASwitchIsItsPictureOnABareRow) {
    auto* root = add<engine::ui::Control>("Root");
    auto* toggle = root->add<engine::ui::CheckButton>();
    UiTokens::apply(root);
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled", "focus"}) {
        EXPECT_TRUE(toggle->theme_stylebox(state)->invisible()) << state;
    }
    toggle->set_position({0, 0});
    toggle->set_size({200, 48});
    const auto near = [](glm::u8vec4 p, const engine::ui::Color& c) {
        return std::abs(p.r - c.r * 255) < 4 && std::abs(p.g - c.g * 255) < 4 && std::abs(p.b - c.b * 255) < 4;
    };
    // The switch sits at the right of the row's content (12 in, centred).
    for (bool on : {false, true}) {
        // The picture is 44 wide and ends 12 before the right edge, so it covers x from 144 to
        // 188. The knob's centre is 12 in when off (156) and 32 in when on (176). The track is
        // sampled on the other side, at 182 and 150.
        toggle->set_pressed(on);
        frame();
        const auto img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 200, 48);
        // The theme's usual button box, white at 8 %, would give about 20 per channel over black,
        // well outside the tolerance.
        EXPECT_TRUE(near(img.at(20, 24), engine::ui::Color::rgb(0x000000))) << on;  // no box behind the row
        // The track where the knob is not.
        EXPECT_TRUE(near(img.at(on ? 150 : 182, 24), on ? UiTokens::ACCENT : UiTokens::SWITCH_OFF)) << on;
        EXPECT_TRUE(near(img.at(on ? 176 : 156, 24), UiTokens::INK)) << on;  // the knob
    }
}

// Insets run left, top, right, bottom. In the first case the scale is 540 / 1080 = 0.5: the top is
// 80 * 0.5 = 40, and the bottom is (2400 - 80 - 2280) * 0.5 = 20.
TEST(UiSafeArea, InsetsScaleToTheVisibleSize) {
    using I = UiSafeArea::Insets;
    // A notch of 80 at the top and a bar of 40 at the bottom of a 1080 x 2400 window shown as 540 x 1200.
    EXPECT_EQ(UiSafeArea::insets(engine::Rect2(0, 80, 1080, 2280), {1080, 2400}, {540, 1200}), (I{0, 40, 0, 20}));
    // At scale 1 the right inset is what remains of the width: 1080 - (60 + 900) = 120.
    EXPECT_EQ(UiSafeArea::insets(engine::Rect2(60, 0, 900, 720), {1080, 720}, {1080, 720}), (I{60, 0, 120, 0}));
    // An empty safe rectangle counts as no insets, not as a window that is covered entirely.
    EXPECT_EQ(UiSafeArea::insets(engine::Rect2(0, 0, 0, 0), {1080, 720}, {1080, 720}), I{});
    // A window of size 0 gives no scale to divide by, and the result is again all 0.
    EXPECT_EQ(UiSafeArea::insets(engine::Rect2(0, 0, 100, 100), {0, 0}, {1080, 720}), I{});
    // A safe rectangle reaching past the window gives no negative inset.
    EXPECT_EQ(UiSafeArea::insets(engine::Rect2(-10, -10, 2000, 2000), {1080, 720}, {1080, 720}), I{});
    // Only the bottom has a floor: 4 is raised to 16, while 40 is already above it and stays.
    EXPECT_EQ(UiSafeArea::with_floor(I{1, 2, 3, 4}), (I{1, 2, 3, 16}));
    EXPECT_EQ(UiSafeArea::with_floor(I{1, 2, 3, 40}), (I{1, 2, 3, 40}));
}

TEST_F(Widgets, CurrentInsetsOnDesktopAndPhone) {
    // This is a copy, so each change takes effect only when it is handed back through
    // set_display().
    engine::DisplayInfo d = tree.display();
    d.safe_area = engine::Rect2(0, 30, 800, 560);
    tree.set_display(d);
    EXPECT_EQ(UiSafeArea::current(*gui), UiSafeArea::Insets{});  // a desktop: all 0
    d.phone = true;
    d.safe_area = engine::Rect2(0, 0, 800, 600);
    tree.set_display(d);
    EXPECT_EQ(UiSafeArea::current(*gui), (UiSafeArea::Insets{0, 0, 0, 16}));  // no notch: the floor
    d.safe_area = engine::Rect2(0, 30, 800, 560);
    tree.set_display(d);
    // The safe area ends at 30 + 560 = 590 of 600, which leaves 10 at the bottom; the floor lifts
    // that to 16. The top keeps its 30.
    EXPECT_EQ(UiSafeArea::current(*gui), (UiSafeArea::Insets{0, 30, 0, 16}));
}

TEST_F(Widgets, ThemeDressesEveryControlBelowTheRoot) {
    auto* root = add<engine::ui::Control>("Root");
    auto* label = root->add<engine::ui::Label>("Money");
    auto* button = root->add<engine::ui::Button>("OK");
    auto* toggle = root->add<engine::ui::CheckButton>("Shadows");
    UiTokens::apply(root);
    EXPECT_EQ(root->theme(), UiTokens::theme());
    EXPECT_EQ(UiTokens::theme(), UiTokens::theme());  // made once
    EXPECT_EQ(label->theme_font(), UiTokens::font());
    EXPECT_EQ(label->theme_font_size(), 13);
    EXPECT_EQ(label->theme_color("font_color"), UiTokens::INK);
    EXPECT_EQ(label->theme_color("font_outline_color"), UiTokens::PANEL_SOLID);
    EXPECT_EQ(button->theme_stylebox("normal")->bg_color, UiTokens::CHIP);
    EXPECT_EQ(button->theme_stylebox("normal")->content_margin, engine::ui::Sides(12, 6, 12, 6));
    EXPECT_EQ(button->theme_stylebox("pressed")->bg_color, UiTokens::ACCENT);
    const auto disabled = button->theme_stylebox("disabled");
    EXPECT_EQ(disabled->bg_color, engine::ui::Color::white(0.04f));
    EXPECT_EQ(disabled->border_color, UiTokens::HAIRLINE);
    EXPECT_EQ(disabled->border_width, engine::ui::Sides(1.0f));
    EXPECT_EQ(button->theme_color("font_pressed_color"), UiTokens::INK_ON_ACCENT);
    EXPECT_EQ(toggle->theme_color("font_disabled_color"), UiTokens::INK_DISABLED);
    EXPECT_EQ(toggle->switch_icon(), UiTokens::switch_icon(false));
    toggle->set_pressed(true);
    EXPECT_EQ(toggle->switch_icon(), UiTokens::switch_icon(true));
    // The switch stays on while disabled, so the picture must carry both states.
    toggle->set_disabled(true);
    EXPECT_EQ(toggle->switch_icon(), UiTokens::switch_icon(true, true));

    // Added after apply() and dressed all the same: controls look the theme up through their
    // parents, so later children need no second call.
    auto* dialog = root->add<engine::ui::AcceptDialog>();
    EXPECT_EQ(dialog->theme_stylebox("panel")->bg_color, UiTokens::RAISED);
    EXPECT_EQ(dialog->theme_stylebox("panel")->content_margin, engine::ui::Sides(12.0f));
    EXPECT_FLOAT_EQ(dialog->theme_stylebox("embedded_border")->expand_margin.top, 28.0f);
    EXPECT_EQ(dialog->theme_font("title_font"), UiTokens::bold());
    EXPECT_EQ(dialog->theme_color("title_color"), UiTokens::INK);

    // Anything but a control is left alone.
    engine::Node plain;
    // Nothing is compared afterwards; the test only needs both calls to return.
    UiTokens::apply(&plain);
    UiTokens::apply(nullptr);
}

TEST(UiTokensTheme, BuildsWithAMissingFont) {
    // The capture has to exist before the font is loaded, as that is where the single warning
    // counted below comes from; building the theme adds none.
    engine::LogCapture log;
    auto missing = UiTokens::load_font("app/ui/fonts/Gone.otf");
    auto theme = UiTokens::build_theme(missing, missing);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->default_font, missing);
    EXPECT_EQ(theme->default_font_size, 13);
    EXPECT_EQ(log.count(engine::Log::Level::WARNING), 1u);
}

}  // namespace
}  // namespace quarrow
