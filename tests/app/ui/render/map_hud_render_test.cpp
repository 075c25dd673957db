// The build toolbar, the build confirmation and the building card drawn by
// the GL backend over a map-coloured backdrop, written to PNG files.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/ui/build_confirm.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/ui_tokens.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/gui.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;
using quarrow::testing::diff;

// Counts the pixels of r whose difference from c is strictly below the tolerance. Edges are cut to
// whole pixels and the end is left out: from 10.6 to 13.2 covers columns 10, 11 and 12. Pixels
// outside the image are skipped, so a widget that is partly off screen just counts fewer.
int count_near(const engine::Image& img, const engine::Rect2& r, const Color& c, int tolerance) {
    int n = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y) {
        for (int x = int(r.position.x); x < int(r.end().x); ++x) {
            if (x >= 0 && y >= 0 && x < img.width && y < img.height && diff(img.at(x, y), c) < tolerance) ++n;
        }
    }
    return n;
}

// A window with the GL canvas installed, a HUD root with the app's theme and
// a grassy map behind it.
class HudRender : public ::testing::Test {
protected:
    HudRender() : ctx({600, 900}) {}

    void SetUp() override {
        // A failure here skips the test body, yet TearDown() still runs, which is why it asks
        // ctx.ok() again before using the renderer.
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        made = engine::GlCanvas::create(ctx.window().is_gles());
        ASSERT_TRUE(made.canvas) << made.error;
        ctx.attach(tree);
        gui = std::make_unique<engine::ui::Gui>(tree);
        engine::GlCanvas::install(ctx.renderer(), *made.canvas, tree);
        hud = tree.root().add<engine::ui::Control>("Hud");
        hud->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        UiTokens::apply(hud);
        // Added before the widgets of the tests, so that it is drawn behind them.
        hud->add<engine::ui::ColorRect>("Map", MAP)->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        tool.set_unlocks(&CityUnlocksHook::neutral());
    }
    void TearDown() override {
        gui.reset();
        if (ctx.ok()) ctx.renderer().set_overlay(nullptr);
    }
    // Settles the layout, renders and writes the PNG. Tests read global rectangles only after this
    // call, so that they match the returned image. A failed write is reported with EXPECT, as
    // ASSERT cannot be used in a function that returns a value.
    engine::Image draw(const char* file) {
        // Several short frames, 0.05 s in all, let changes that one layout pass sets off in
        // another settle.
        for (int i = 0; i < 3; ++i) {
            tree.frame(1.0 / 60.0);
            gui->update();
        }
        engine::Image frame = ctx.render(tree);
        const auto err = engine::write_png(quarrow::testing::test_output_dir() / file, frame);
        EXPECT_FALSE(err.has_value()) << err.value_or("");
        return frame;
    }

    static constexpr Color MAP = Color::rgb(0x7a8a5a);
    // The order of these members matters, as they are destroyed from the last to the first: the
    // context outlives the canvas and the tree, the tree outlives the gui, and the city outlives
    // the history and the tool built on it.
    quarrow::testing::GlTestContext ctx;
    engine::GlCanvas::Result made;
    engine::SceneTree tree;
    std::unique_ptr<engine::ui::Gui> gui;
    engine::ui::Control* hud = nullptr;
    City city;
    CityHistory history{city};
    RoadTool tool{city, history};
};

TEST_F(HudRender, ToolbarInZoneModeWithABuildingCard) {
    plots_fixtures::lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
    std::int32_t plot = -1;
    // Looks for a plot on the positive y side of the road, which runs along y = 0; with several
    // matches the last one is kept.
    for (std::int32_t i : city.plots->within({0.0, 15.5}, 15.0)) {
        if (city.plots->centre[static_cast<std::size_t>(i)].y > 0.0) plot = i;
    }
    const BuildingId home = plots_fixtures::house_on(city, plot);

    auto* bar = hud->add<CityToolbar>();
    bar->bind(tool, history, &city.progression);
    // Choosing a zone also puts the toolbar in zone mode, so the Zone button and the Shops chip
    // should both be lit.
    bar->tap_zone(City::COMMERCIAL);
    bar->set_anchors_and_offsets_preset(engine::ui::Preset::CenterBottom, 8.0f);
    // Growing both ways keeps the bar centred and growing upwards keeps its bottom margin of 8,
    // whatever size its content needs.
    bar->set_grow_horizontal(engine::ui::Grow::Both);
    bar->set_grow_vertical(engine::ui::Grow::Begin);

    auto* card = hud->add<BuildingCard>();
    card->set_city(&city);
    card->show_building(home);
    card->set_position({8.0f, 96.0f});

    const engine::Image frame = draw("toolbar_and_card.png");

    // The lit Zone button is the accent; the Road button is not.
    const engine::Rect2 zone = bar->group_button(1)->global_rect();
    // Half the area is enough, since the icon, the text and the rounded corners cover the rest: a
    // 60 by 48 button needs more than 1440 pixels.
    EXPECT_GT(count_near(frame, zone, UiTokens::ACCENT, 24), int(zone.size.x * zone.size.y * 0.5f));
    EXPECT_LT(count_near(frame, bar->group_button(0)->global_rect(), UiTokens::ACCENT, 24), 10);
    // The pressed Shops chip too; the Homes icon strokes in the homes colour.
    const engine::Rect2 shops = bar->zone_chip(City::COMMERCIAL)->global_rect();
    EXPECT_GT(count_near(frame, shops, UiTokens::ACCENT, 24), int(shops.size.x * shops.size.y * 0.4f));
    const auto* homes = bar->zone_chip(City::RESIDENTIAL);
    // The icon's rectangle is relative to its chip, so the chip's position is added to find it in
    // the frame.
    const engine::Rect2 icon(homes->global_position() + homes->icon_rect().position, homes->icon_rect().size);
    EXPECT_GT(count_near(frame, icon, UiTokens::ZONE_HOMES, 60), 15);
    // The toolbar keeps to its width, centred, with the map on either side.
    const engine::Rect2 tools = bar->tools_panel()->global_rect();
    // In a window 600 wide this leaves 20 on either side, so the sample at x = 4 below falls on
    // the map.
    EXPECT_FLOAT_EQ(tools.size.x, 560.0f);
    EXPECT_LE(diff(frame.at(4, int(tools.position.y + tools.size.y / 2)), MAP), 40);
    // The card's title in ink on its panel.
    const engine::Rect2 title = card->title_label()->global_rect();
    EXPECT_GT(count_near(frame, title, UiTokens::INK, 60), 20);
}

TEST_F(HudRender, ConfirmationStripWithACostAboveTheMoney) {
    // Set before the two taps, so that the road waits as pending and the strip has something to
    // confirm.
    tool.confirm_first = true;
    auto* confirm = hud->add<BuildConfirm>();
    confirm->bind(tool, nullptr, city);
    (void)tool.tap({0.0, 0.0});
    (void)tool.tap({140.0, 30.0});
    ASSERT_TRUE(tool.pending);
    // One short of the price, the smallest gap that makes the road too dear.
    city.money = tool.pending_cost() - 1;
    // The money was changed directly in the city, so the strip is told to read it again.
    confirm->refresh();

    const engine::Image frame = draw("build_confirm.png");

    const engine::Rect2 cost = confirm->cost_label()->global_rect();
    EXPECT_GT(count_near(frame, cost, UiTokens::NEGATIVE, 50), 30);
    // No ink at all: the whole cost has changed colour, not just a part of it.
    EXPECT_EQ(count_near(frame, cost, UiTokens::INK, 30), 0);
    const engine::Rect2 yes = confirm->yes_button()->global_rect();
    EXPECT_GT(count_near(frame, yes, UiTokens::POSITIVE, 20), int(yes.size.x * yes.size.y * 0.6f));
    // The window is 900 high, so the strip ends exactly BOTTOM_ROOM above its lower edge.
    EXPECT_FLOAT_EQ(confirm->strip()->global_rect().end().y, 900.0f - BuildConfirm::BOTTOM_ROOM);
    // The pill's text in ink on its dark pill.
    const engine::Rect2 pill = confirm->pill()->global_rect();
    EXPECT_GT(count_near(frame, pill, UiTokens::INK, 60), 20);
}

}  // namespace
}  // namespace quarrow
