/*
 * Checks the styling helpers of UiKit by building real widgets and reading back their overrides,
 * sizes and icons. Most tests need no scene: a button or label is made, or an existing one set up
 * in place, and its stored properties are compared with UiTokens values. The last test uses the UI
 * fixture instead, because fading and tapping show only once a frame is drawn and input is sent.
 * There the draw list is rasterized in software and single pixels are compared.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "tests/engine/scene/ui/soft_raster.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Sides;
using Kit = engine::ui::testing::UiTest;

TEST(UiKit, ThousandsGroupsDigits) {
    // The pairs sit on the edges of grouping: 999 against 1000, both signs, and both ends of the
    // 64-bit range. The minimum matters most, as its magnitude is one more than the maximum and so
    // cannot be reached by negating the number in the same type.
    const struct {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {100, "100"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {-999, "-999"},
        {1234567, "1,234,567"},
        {-1234567, "-1,234,567"},
        {70000, "70,000"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(UiKit::thousands(c.n), c.text) << c.n;
}

// Reads the override set on the button itself. When a state has none, the result is a colour of
// -1s that no token equals, so a missing box shows up as a failed comparison and not as a null
// dereference.
Color box_color(const Button& b, const char* state) {
    auto box = b.theme_stylebox_override(state);
    return box ? box->bg_color : Color(-1, -1, -1, -1);
}

TEST(UiKit, ChipsLookAndSize) {
    auto plain = UiKit::chip("Homes");
    auto with_icon = UiKit::chip("Homes", "homes");
    auto icon_only = UiKit::chip("", "homes");
    // These checks hold for every kind of chip; what depends on having text or an icon, mainly the
    // side margins, is checked after the loop.
    for (Button* b : {plain.get(), with_icon.get(), icon_only.get()}) {
        EXPECT_TRUE(b->toggle_mode());
        EXPECT_EQ(b->focus_mode(), engine::ui::FocusMode::None);
        EXPECT_EQ(b->custom_minimum_size(), glm::vec2(48.0f, 48.0f));
        EXPECT_EQ(b->theme_font_size(), 13);
        EXPECT_FLOAT_EQ(b->theme_constant("icon_max_width"), 20.0f);
        EXPECT_FLOAT_EQ(b->theme_constant("h_separation"), 6.0f);
        EXPECT_EQ(box_color(*b, "normal"), UiTokens::CHIP);
        EXPECT_EQ(box_color(*b, "hover"), UiTokens::CHIP_PRESSED);
        EXPECT_EQ(box_color(*b, "pressed"), UiTokens::ACCENT);
        EXPECT_EQ(box_color(*b, "hover_pressed"), UiTokens::ACCENT.lightened(0.1f));
        EXPECT_EQ(box_color(*b, "disabled"), UiTokens::CHIP);
        EXPECT_EQ(b->theme_stylebox_override("normal")->corner_radius, engine::ui::Corners(UiTokens::R_CHIP));
        EXPECT_EQ(b->theme_color("font_color"), UiTokens::INK);
        EXPECT_EQ(b->theme_color("font_pressed_color"), UiTokens::INK_ON_ACCENT);
        EXPECT_EQ(b->theme_color("icon_hover_pressed_color"), UiTokens::INK_ON_ACCENT);
        EXPECT_EQ(b->theme_color("icon_disabled_color"), UiTokens::INK_DISABLED);
    }
    EXPECT_EQ(plain->icon(), nullptr);
    // Sides run left, top, right, bottom. A chip with text has 2 more on the right than on the
    // left, and an icon takes 2 off both: 12 and 14 become 10 and 12.
    EXPECT_EQ(plain->theme_stylebox_override("normal")->content_margin, Sides(12, 4, 14, 4));
    ASSERT_TRUE(with_icon->icon());
    EXPECT_EQ(with_icon->icon(), UiIcons::icon("homes", 20));
    EXPECT_EQ(with_icon->theme_stylebox_override("pressed")->content_margin, Sides(10, 4, 12, 4));
    EXPECT_EQ(icon_only->theme_stylebox_override("normal")->content_margin, Sides(4.0f));
    EXPECT_EQ(icon_only->icon_alignment(), Button::IconAlign::Center);
    // An existing button is set up in place.
    Button b;
    // The in-place form returns the very button it was given, hence the comparison of addresses.
    EXPECT_EQ(&UiKit::chip(b, "Low", "low"), &b);
    EXPECT_EQ(b.text(), "Low");
}

TEST(UiKit, MenuRowsRoundButtonsAndTightening) {
    Button row;
    UiKit::menu_row(row, "New city", "new");
    EXPECT_FALSE(row.toggle_mode());
    EXPECT_EQ(row.theme_font_size(), 15);
    EXPECT_EQ(row.icon(), UiIcons::icon("new", 22));
    // Only the height is fixed here; the width of a menu row is not part of this check.
    EXPECT_FLOAT_EQ(row.custom_minimum_size().y, 48.0f);
    EXPECT_EQ(row.alignment(), engine::ui::HAlign::Left);
    EXPECT_FLOAT_EQ(row.theme_constant("h_separation"), 12.0f);
    EXPECT_EQ(box_color(row, "normal"), Color::transparent());
    EXPECT_EQ(box_color(row, "hover"), UiTokens::CHIP);
    EXPECT_EQ(row.theme_stylebox_override("hover")->content_margin, Sides(12, 4, 12, 4));

    Button round;
    UiKit::round_button(round, "Close", "close");
    EXPECT_EQ(round.text(), "");
    EXPECT_EQ(round.tooltip_text(), "Close");
    EXPECT_EQ(round.icon(), UiIcons::icon("close", 24));
    EXPECT_EQ(round.custom_minimum_size(), glm::vec2(48.0f));
    EXPECT_EQ(box_color(round, "normal"), UiTokens::PANEL);
    EXPECT_EQ(box_color(round, "hover"), UiTokens::RAISED);
    EXPECT_EQ(round.theme_stylebox_override("normal")->corner_radius, engine::ui::Corners(999.0f));
    // The margin leaves just the icon's room: 48 - 2 * 12 = 24, the icon size asked for above.
    EXPECT_EQ(round.theme_stylebox_override("normal")->content_margin, Sides(12.0f));

    auto chip = UiKit::chip("Brush", "paint_brush");
    // Keeps the old box alive, so that after tighten() it can be told apart from the new one and
    // shown to be unchanged.
    auto before = chip->theme_stylebox_override("hover");
    UiKit::tighten(*chip);
    EXPECT_FLOAT_EQ(chip->theme_constant("h_separation"), 4.0f);
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled"}) {
        auto box = chip->theme_stylebox_override(state);
        ASSERT_TRUE(box) << state;
        // Each side loses 4 and top and bottom stay: 10 and 12 become 6 and 8.
        EXPECT_EQ(box->content_margin, Sides(6, 4, 8, 4)) << state;
    }
    EXPECT_NE(chip->theme_stylebox_override("hover"), before);  // a copy: the old box is unchanged
    EXPECT_EQ(before->content_margin, Sides(10, 4, 12, 4));
    EXPECT_FALSE(chip->has_theme_stylebox_override("focus"));  // boxes it did not override stay so
}

TEST(UiKit, LabelsDividersAndPanels) {
    auto l = UiKit::label("Population", UiTokens::CAPTION, 0.5f);
    EXPECT_EQ(l->text(), "Population");
    EXPECT_EQ(l->theme_font_size(), 11);
    EXPECT_EQ(l->theme_color("font_color"), UiTokens::INK.with_alpha(0.5f));
    EXPECT_EQ(l->mouse_filter(), engine::ui::MouseFilter::Ignore);
    auto d = UiKit::divider();
    EXPECT_EQ(d->color(), UiTokens::HAIRLINE);
    EXPECT_EQ(d->custom_minimum_size(), glm::vec2(1.0f, 28.0f));
    EXPECT_EQ(d->size_flags_vertical(), engine::ui::SizeFlags::ShrinkCenter);
    EXPECT_EQ(d->mouse_filter(), engine::ui::MouseFilter::Ignore);
    auto p = UiKit::panel_box(20.0f, 10.0f);
    EXPECT_EQ(p->bg_color, UiTokens::PANEL);
    EXPECT_EQ(p->content_margin, Sides(10.0f));
    EXPECT_EQ(p->shadow_color, Color::black(0.25f));
}

// A locked chip is drawn at 40 % and still answers a tap.
TEST_F(Kit, LockedItemIsFadedButTaps) {
    auto* chip = add<Button>();
    UiKit::chip(*chip, "Offices");
    // chip() turns toggle mode on. With it off, the tap below leaves the chip unpressed, so both
    // pictures draw the "normal" box.
    chip->set_toggle_mode(false);
    chip->set_position({10, 10});
    chip->set_size({120, 48});
    // A pressed look without a press: the accent box shows the fade clearly.
    chip->add_theme_stylebox_override("normal", UiTokens::box(UiTokens::ACCENT, UiTokens::R_CHIP, 4.0f));
    int taps = 0;
    chip->pressed.connect([&] { ++taps; });
    UiKit::set_locked(*chip, true);
    EXPECT_FLOAT_EQ(chip->opacity(), UiKit::FADED);
    frame();
    engine::Image img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 200, 80);
    const auto px = img.at(20, 30);  // inside the box, left of the text
    // The accent is 3fb8af, so green is 184 and red 63. At 40 % over the rasterizer's black that
    // gives 73.6 and 25.2; the tolerance of 2 takes up rounding.
    EXPECT_NEAR(px.g, 0.4 * 184, 2.0);
    EXPECT_NEAR(px.r, 0.4 * 63, 2.0);
    press({20, 30});
    release({20, 30});
    EXPECT_EQ(taps, 1);
    UiKit::set_locked(*chip, false);
    EXPECT_FLOAT_EQ(chip->opacity(), 1.0f);
    // The draw list still holds the faded chip until another frame is drawn.
    frame();
    img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 200, 80);
    EXPECT_NEAR(img.at(20, 30).g, 184, 2.0);
}

}  // namespace
}  // namespace quarrow
