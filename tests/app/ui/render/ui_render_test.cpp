#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/check_button.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;
using quarrow::testing::count_near;
using quarrow::testing::diff;
using quarrow::testing::show;

// A kit panel drawn by the GL backend: the panel's translucent colour over
// the map, a label's text, a chip's icon strokes and a switch.
TEST(UiKitRendering, PanelWithLabelChipAndToggle) {
    quarrow::testing::GlTestContext ctx({360, 220});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    auto made = engine::GlCanvas::create(ctx.window().is_gles());
    ASSERT_TRUE(made.canvas) << made.error;

    engine::SceneTree tree;
    ctx.attach(tree);
    auto gui = std::make_unique<engine::ui::Gui>(tree);
    engine::GlCanvas::install(ctx.renderer(), *made.canvas, tree);

    const Color back = Color::rgb(0x7a8a5a);  // a grassy map behind the HUD
    auto* root = tree.root().add<engine::ui::Control>("Hud");
    root->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    UiTokens::apply(root);
    auto* backdrop = root->add<engine::ui::ColorRect>("Map", back);
    backdrop->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
    auto* panel = root->add<engine::ui::PanelContainer>("Panel");
    panel->set_position({20, 20});
    panel->set_custom_minimum_size({300, 0});
    auto* col = panel->add<engine::ui::VBoxContainer>();
    col->set_separation(8.0f);
    auto* label = col->add_child(UiKit::label("Population 12,345", UiTokens::TITLE));
    auto* line = col->add<engine::ui::HBoxContainer>();
    line->set_separation(8.0f);
    auto* chip = line->add_child(UiKit::chip("Homes", "homes"));
    auto* toggle = line->add<engine::ui::CheckButton>("Shadows");
    toggle->set_pressed(true);
    // Room below the content shows the bare panel.
    col->add<engine::ui::Control>()->set_custom_minimum_size({0, 40});

    gui->update();
    const engine::Image frame = ctx.render(tree);
    const auto err = engine::write_png(quarrow::testing::test_output_dir() / "ui_kit_panel.png", frame);
    EXPECT_FALSE(err.has_value()) << err.value_or("");

    // The map outside the panel, and the panel's colour at 90 % over it inside
    // (over the panel's own shadow, black at 0.25, which lies under all of it).
    EXPECT_LE(diff(frame.at(350, 210), back), 3) << show(frame.at(350, 210));
    const Color shaded = Color::lerp(back, Color::black(), 0.25f);
    const Color expect = Color::lerp(shaded, UiTokens::PANEL.with_alpha(1.0f), UiTokens::PANEL.a);
    const engine::Rect2 pr = panel->global_rect();
    const glm::ivec2 bare(int(pr.end().x) - 12, int(pr.end().y) - 12);
    EXPECT_LE(diff(frame.at(bare.x, bare.y), expect), 6) << show(frame.at(bare.x, bare.y));
    EXPECT_GT(diff(frame.at(bare.x, bare.y), UiTokens::PANEL_SOLID), 6);  // translucent, not solid
    // The rounded corner shows the map (a shadow darkens it a little).
    EXPECT_LE(diff(frame.at(int(pr.position.x), int(pr.position.y)), back), 40)
        << show(frame.at(int(pr.position.x), int(pr.position.y)));

    // Text pixels inside the label's rectangle, none in the panel right of the text.
    const engine::Rect2 lr = label->global_rect();
    const float text_w = UiTokens::font()->width("Population 12,345", 16.0f);
    EXPECT_GT(count_near(frame, engine::Rect2(lr.position, {text_w, lr.size.y}), UiTokens::INK, 60), 40);
    EXPECT_EQ(count_near(frame, engine::Rect2(lr.position.x + text_w + 4, lr.position.y, 20, lr.size.y),
                         UiTokens::INK, 60),
              0);

    // The chip's icon strokes in ink over the chip's veil, its centre open.
    const engine::Rect2 ir(chip->global_position() + chip->icon_rect().position, chip->icon_rect().size);
    ASSERT_EQ(ir.size, glm::vec2(20, 20));
    EXPECT_GT(count_near(frame, ir, UiTokens::INK, 60), 25);
    const glm::vec2 mid = ir.position + ir.size * 0.5f;  // inside the house, between its walls
    EXPECT_GT(diff(frame.at(int(mid.x), int(mid.y)), UiTokens::INK), 200) << show(frame.at(int(mid.x), int(mid.y)));

    // The switch is on: the accent track and the ink knob at its right.
    const engine::Rect2 tr = toggle->global_rect();
    const engine::Rect2 right_half(tr.position.x + tr.size.x / 2, tr.position.y, tr.size.x / 2, tr.size.y);
    EXPECT_GT(count_near(frame, right_half, UiTokens::ACCENT, 30), 60);
    EXPECT_GT(count_near(frame, right_half, UiTokens::INK, 30), 60);

    gui.reset();
    ctx.renderer().set_overlay(nullptr);
}

}  // namespace
}  // namespace quarrow
