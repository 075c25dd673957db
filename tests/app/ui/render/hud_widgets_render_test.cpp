/*
 * Draws the HUD widgets over a mock map with the GL backend, at a phone and a desktop size, and
 * checks the colours of the pixels. build() places the widgets and hands back pointers to them,
 * fill() gives them values, and the test renders one frame, writes it as a PNG and counts pixels
 * near the expected colours inside the widgets' own rectangles. The checks depend on the exact
 * values in fill(), such as the progress of 0.62 and the speed 2, so the two change together.
 * Layout has to be updated before rendering, since the rectangles are read from the same layout
 * that was drawn.
 */
#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/speed_control.hpp"
#include "app/ui/top_strip.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/center_container.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/gui.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;
using engine::ui::Control;
using quarrow::testing::count_near;
using quarrow::testing::diff;
using quarrow::testing::show;

// Plain pointers into the scene tree, which owns the widgets; they are valid only as long as the
// tree is.
struct Hud {
    TopStrip* strip = nullptr;
    SpeedControl* speed = nullptr;
    Notices* notices = nullptr;
    LegendPill* legend = nullptr;
    Control* map_patch = nullptr;
};

// A map-like backdrop: grass with blocks and roads, so translucent panels show what they cover.
void add_map(Control& root, glm::ivec2 size) {
    auto* grass = root.add<engine::ui::ColorRect>("Map", Color::rgb(0x6f8f55));
    grass->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    // Blocks repeat every 140 across, with the road 100 into the block: a width of 400 gets roads
    // at 100, 240 and 380.
    for (int x = 0; x < size.x; x += 140) {
        auto* road = root.add<engine::ui::ColorRect>("Road", Color::rgb(0x5a5f66));
        road->set_position({float(x + 100), 0});
        road->set_size({14, float(size.y)});
    }
    for (int y = 60; y < size.y; y += 160) {
        auto* road = root.add<engine::ui::ColorRect>("Road", Color::rgb(0x5a5f66));
        road->set_position({0, float(y)});
        road->set_size({float(size.x), 14});
    }
    const std::array<Color, 3> lots = {UiTokens::ZONE_HOMES.darkened(0.2f), UiTokens::ZONE_SHOPS.darkened(0.3f),
                                       Color::rgb(0xc9c2b2)};
    // The count runs on from row to row. Rows hold 3 lots at a width of 400 and 9 at 1280, both
    // multiples of 3, so a column keeps one colour at these sizes.
    int k = 0;
    for (int y = 84; y + 40 < size.y; y += 160) {
        for (int x = 14; x + 70 < size.x; x += 140) {
            auto* lot = root.add<engine::ui::ColorRect>("Lot", lots[std::size_t(k++ % 3)]);
            lot->set_position({float(x), float(y)});
            lot->set_size({70, 50});
        }
    }
}

// The widgets as the main scene places them: the top row (strip, speed
// control when the row has room, views and menu), the right column
// otherwise, the legend pill and the notices under the row.
Hud build(Control& root, glm::ivec2 size, CitySim& sim) {
    Hud h;
    const float g = UiKit::GUTTER;
    auto* top = root.add<engine::ui::HBoxContainer>("Top");
    top->set_separation(6.0f);
    top->set_anchors_preset(engine::ui::Preset::TopWide);
    top->set_offset(engine::ui::Side::Left, g);
    // Right offsets count from the right edge, so a negative value moves inwards.
    top->set_offset(engine::ui::Side::Right, -g);
    top->set_offset(engine::ui::Side::Top, g);
    top->set_offset(engine::ui::Side::Bottom, g + 48.0f);
    h.strip = top->add<TopStrip>();
    h.strip->set_size_flags_horizontal(engine::ui::SizeFlags::ExpandFill);
    // The row has to keep 462 between the gutters to hold the speed control. A width of 400 falls
    // short whatever the gutter, so the phone gets the right column.
    const bool in_row = float(size.x) - 2.0f * g >= 462.0f;
    // Created and bound before its parent is known. Just one of the two add_child() calls below
    // takes ownership, and both return the pointer kept in the Hud.
    auto speed = std::make_unique<SpeedControl>();
    speed->bind(sim);
    // Added between the strip and the Views button because the row lays out its children in the
    // order they were added.
    if (in_row) h.speed = top->add_child(std::move(speed));
    UiKit::round_button(*top->add<engine::ui::Button>("", "Views"), "Views", "views");
    UiKit::round_button(*top->add<engine::ui::Button>("", "Menu"), "Menu", "menu");
    const float below_top = g + 48.0f + 4.0f;
    if (!in_row) {
        auto* column = root.add<engine::ui::VBoxContainer>("RightColumn");
        column->set_anchors_preset(engine::ui::Preset::TopRight);
        // From 48 plus the gutter to the gutter alone, which makes the column 48 wide, in line
        // with the right end of the row.
        column->set_offset(engine::ui::Side::Left, -g - 48.0f);
        column->set_offset(engine::ui::Side::Right, -g);
        column->set_offset(engine::ui::Side::Top, below_top);
        h.speed = column->add_child(std::move(speed));
    }
    // Room for the right column, taken off both sides below so that the legend and the toasts stay
    // centred on the screen.
    const float rail = in_row ? 0.0f : 48.0f + g;

    auto holder = [&](const char* name, float top_y) {
        auto* c = root.add<engine::ui::VBoxContainer>(name);
        c->set_anchors_preset(engine::ui::Preset::TopWide);
        c->set_offset(engine::ui::Side::Left, g + rail);
        c->set_offset(engine::ui::Side::Right, -g - rail);
        c->set_offset(engine::ui::Side::Top, top_y);
        // The holder spans the width while its content is narrower; ignoring the mouse keeps its
        // empty parts from taking presses meant for what lies behind.
        c->set_mouse_filter(engine::ui::MouseFilter::Ignore);
        return c;
    };
    auto* legend_holder = holder("LegendHolder", below_top + 32.0f);
    h.legend = legend_holder->add<LegendPill>();
    h.legend->set_size_flags_horizontal(engine::ui::SizeFlags::ShrinkCenter);
    auto* notices_holder = holder("NoticesHolder", below_top + 32.0f + 54.0f);
    h.notices = notices_holder->add<Notices>();
    return h;
}

void fill(Hud& h, CitySim& sim) {
    // The rate is below zero so that it is drawn in the negative colour, which the test looks for.
    h.strip->set_values({.money = 48'250, .rate = -132, .population = 12'480, .happiness = 74, .progress = 0.62f});
    h.strip->demand().set_values({0.0f, 0.8f, 0.35f, -0.5f});
    h.legend->show_legend("Traffic", {UiTokens::POSITIVE, UiTokens::WARNING, UiTokens::NEGATIVE}, "Free", "Jammed");
    // Three toasts are as many as the stack keeps, so none is pushed out and the test can rely on
    // indices 0 for the milestone and 2 for the fire.
    h.notices->push({.title = "Milestone: Small town",
                     .text = "Population 10,000. Reward $25,000.\nUnlocked: Police station, Fire station.",
                     .sheet = "menu",
                     .icon = "upgrade"});
    h.notices->push({.title = "Land bought: $12,000", .icon = "land"});
    h.notices->push({.title = "Fire!",
                     .text = "A building is on fire. Fire stations near it put fires out; without one it may burn down.",
                     .icon = "fire",
                     .tint = UiTokens::NEGATIVE});
    h.notices->tap(0);  // the milestone open, the others as pills
    h.speed->set_speed(2);
    (void)sim;
}

class HudRendering : public ::testing::TestWithParam<std::pair<const char*, glm::ivec2>> {};

TEST_P(HudRendering, WidgetsOverTheMap) {
    const auto [label, size] = GetParam();
    // Declared first and so destroyed last: the canvas and the scene below need the GL context
    // while they exist.
    quarrow::testing::GlTestContext ctx(size);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    auto made = engine::GlCanvas::create(ctx.window().is_gles());
    ASSERT_TRUE(made.canvas) << made.error;

    City city;
    // The callable returns a constant 0, so nothing it supplies differs between runs.
    CitySim sim{city, [] { return std::int64_t{0}; }};
    engine::SceneTree tree;
    ctx.attach(tree);
    auto gui = std::make_unique<engine::ui::Gui>(tree);
    engine::GlCanvas::install(ctx.renderer(), *made.canvas, tree);

    auto* root = tree.root().add<Control>("Hud");
    root->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    UiTokens::apply(root);
    add_map(*root, size);
    Hud h = build(*root, size, sim);
    fill(h, sim);
    gui->update();
    // The phone shows the speed picker open beside the right column (on the
    // desktop it would cover the gauges, as it does while open).
    const bool picker = size.x < 478;
    // Uses the full width, unlike the test in build(), but has to pick the same layout: the check
    // below expects the picker to the left of the button.
    if (picker) h.speed->set_picker_open(true);
    gui->update();

    const engine::Image frame = ctx.render(tree);
    const auto err = engine::write_png(quarrow::testing::test_output_dir() / (std::string("hud_widgets_") + label + ".png"), frame);
    EXPECT_FALSE(err.has_value()) << err.value_or("");

    // The strip: money in ink, the rate in the negative colour, the milestone line in the positive colour.
    const engine::Rect2 money = h.strip->money()->global_rect();
    EXPECT_GT(count_near(frame, money, UiTokens::INK, 60), 30);
    EXPECT_GT(count_near(frame, h.strip->rate()->global_rect(), UiTokens::NEGATIVE, 60), 8);
    const engine::Rect2 sr = h.strip->global_rect();
    const float line_top = sr.end().y - TopStrip::LINE - 2.0f;
    const float w = sr.size.x - 2.0f * UiTokens::R_PANEL;
    // The filled part of the line, cut by 2 at both ends to stay clear of soft edges. With w = 300
    // the fill is 186 long and the rectangle 182, and the check below asks for more than 364
    // matching pixels, two full rows' worth.
    const engine::Rect2 filled(sr.position.x + UiTokens::R_PANEL + 2.0f, line_top, w * 0.62f - 4.0f, TopStrip::LINE);
    EXPECT_GT(count_near(frame, filled, UiTokens::POSITIVE, 40), int(filled.size.x * 2));
    // The gauges: homes full colour above the line, industry faint below.
    const engine::Rect2 gauges = h.strip->demand().global_rect();
    EXPECT_GT(count_near(frame, gauges, UiTokens::ZONE_HOMES, 30), 20);
    EXPECT_GT(count_near(frame, gauges, UiTokens::ZONE_SHOPS, 30), 8);

    // The speed control: the icon strokes in ink on the round button; its
    // picker to its left with the chosen speed's chip in the accent colour.
    const engine::Rect2 br = h.speed->global_rect();
    EXPECT_GT(count_near(frame, br, UiTokens::INK, 60), 20);
    if (picker) {
        // Button 2 belongs to the speed that fill() set.
        const engine::Rect2 chip = h.speed->button(2)->global_rect();
        EXPECT_GT(count_near(frame, chip, UiTokens::ACCENT, 20), 400);
        EXPECT_LT(chip.end().x, br.position.x);
    }
    // Nothing of the top row leaves the screen.
    for (const char* name : {"Views", "Menu"}) {
        const auto* b = root->find<Control>(name);
        EXPECT_LE(b->global_rect().end().x, float(size.x) - UiKit::GUTTER) << name;
    }

    // The legend pill's ramp runs from green to red.
    const engine::Rect2 rr = h.legend->ramp_rect()->global_rect();
    // Two pixels in from the end, where the ramp has almost reached its last colour; the tolerance
    // of 40 covers the rest.
    const auto right = frame.at(int(rr.end().x) - 2, int(rr.position.y + 5));
    EXPECT_LT(diff(right, UiTokens::NEGATIVE), 40) << show(right);

    // The toasts: the fire icon in its tint, the open milestone as wide as its text.
    const auto* fire = h.notices->toast(2);
    EXPECT_GT(count_near(frame, fire->icon()->global_rect(), UiTokens::NEGATIVE, 50), 15);
    EXPECT_GE(h.notices->toast(0)->size().x, NoticeToast::TEXT_WIDTH);
    const auto* text = h.notices->toast(0)->body_label();
    EXPECT_GT(count_near(frame, text->global_rect(), UiTokens::INK_2, 60), 60);

    // The renderer outlives the canvas, as locals are destroyed in reverse order, so it has to let
    // go of the overlay while the canvas still exists.
    gui.reset();
    ctx.renderer().set_overlay(nullptr);
}

// The label names both the test case and its PNG file, so it has to be unique and fit for both.
INSTANTIATE_TEST_SUITE_P(Sizes, HudRendering,
                         ::testing::Values(std::make_pair("phone", glm::ivec2(400, 860)),
                                           std::make_pair("desktop", glm::ivec2(1280, 720))),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
}  // namespace quarrow
