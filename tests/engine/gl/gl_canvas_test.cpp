/*
 * Draws a small interface through the OpenGL canvas into an offscreen frame and probes the
 * resulting pixels. A theme and a control tree are built, the Gui is updated, the context renders
 * the tree, and the controls' own rectangles then say where to look. Colours are compared with a
 * tolerance, as blending and antialiasing shift the levels. A second, unchanged frame checks that
 * nothing is uploaded again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/resources.hpp"
#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/svg_rasterizer.hpp"
#include "engine/scene/ui/theme.hpp"
#include "gl_pixels.hpp"
#include "gl_test_context.hpp"
#include "tests/support/test_paths.hpp"

namespace {

using namespace engine;
using namespace engine::ui;
using quarrow::testing::diff;
using quarrow::testing::show;

// A circle of radius 8 with a stroke of 2 covers the band from 7 to 9 units around the centre and
// leaves the middle empty. The stroke is white, so the theme's icon colour decides what the test
// finds there.
const char* RING_ICON =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
    "stroke=\"#fff\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<circle cx=\"12\" cy=\"12\" r=\"8\"/></svg>";

TEST(GlCanvas, PanelWithLabelAndIconButtonDrawsItsPixels) {
    quarrow::testing::GlTestContext ctx({320, 200});
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    auto canvas = GlCanvas::create(ctx.window().is_gles());
    ASSERT_TRUE(canvas.canvas) << canvas.error;

    SceneTree tree;
    ctx.attach(tree);
    auto gui = std::make_unique<Gui>(tree);
    GlCanvas::install(ctx.renderer(), *canvas.canvas, tree);

    auto theme = std::make_shared<Theme>();
    std::string error;
    theme->default_font = Font::load(Resources::path("app/ui/fonts/Inter-Regular.otf"), {{"tnum", 1}}, &error);
    ASSERT_TRUE(theme->default_font) << error;
    theme->default_font_size = 16;
    const Color ink = Color::rgb(0xf2f5f7);
    // The alpha 0xe6 is 230 of 255, about 0.9, so the backdrop shows through a little and the
    // blend can be checked.
    const Color panel_color = Color::rgba(0x18212b, 0xe6);
    const Color accent = Color::rgb(0x3fb8af);
    const Color back = Color::rgb(0x8a6a4a);
    theme->set_color("Label", "font_color", ink);
    theme->set_stylebox("PanelContainer", "panel", StyleBox::flat(panel_color, 12.0f, 16.0f));
    theme->set_constant("BoxContainer", "separation", 10.0f);
    theme->set_stylebox("Button", "normal", StyleBox::flat(Color::white(0.08f), 10.0f, 6.0f, 12.0f));
    theme->set_color("Button", "font_color", ink);
    theme->set_color("Button", "icon_normal_color", accent);
    theme->set_constant("Button", "h_separation", 6.0f);

    auto* backdrop = tree.root().add<ColorRect>("Backdrop", back);
    backdrop->set_anchors_and_offsets_preset(Preset::FullRect);
    auto* panel = tree.root().add<PanelContainer>("Panel");
    panel->set_theme(theme);
    panel->set_position({20, 20});
    panel->set_custom_minimum_size({220, 0});
    auto* col = panel->add<VBoxContainer>();
    auto* label = col->add<Label>("Budget 1,234");
    auto* button = col->add<Button>("Build");
    auto img = SvgRasterizer::rasterize(RING_ICON, 4.0f, &error);
    ASSERT_TRUE(img) << error;
    // The image was rasterised with a factor of 4, but the sprite is given a size of 24 by 24,
    // which the icon rectangle is checked against further down.
    button->set_icon(Sprite::from_image(*img, {24, 24}));
    button->set_alignment(HAlign::Left);

    gui->update();
    const Image frame = ctx.render(tree);
    const auto err = write_png(quarrow::testing::test_output_dir() / "gl_canvas_panel.png", frame);
    EXPECT_FALSE(err.has_value()) << err.value_or("");

    // Outside the panel: the backdrop.
    EXPECT_LE(diff(frame.at(300, 190), back), 3) << show(frame.at(300, 190));
    // Inside, away from the content: the panel's colour at 90 % over the backdrop.
    const Color expect = Color::lerp(back, panel_color.with_alpha(1.0f), panel_color.a);
    // Eight pixels in from the bottom right corner, clear of the text and the icon, which are
    // aligned to the left.
    const glm::ivec2 inside(int(panel->global_rect().end().x) - 8, int(panel->global_rect().end().y) - 8);
    EXPECT_LE(diff(frame.at(inside.x, inside.y), expect), 6) << show(frame.at(inside.x, inside.y));
    // The panel's rounded corner shows the backdrop.
    EXPECT_LE(diff(frame.at(20, 20), back), 12) << show(frame.at(20, 20));

    // Text pixels in the label's rectangle, none right of it.
    const Rect2 lr = label->global_rect();
    // Glyph edges are mixed with the panel behind them, so only pixels close to the ink colour
    // count. The scan stops at the label's minimum width, as the column may stretch the label
    // beyond its text.
    int bright = 0;
    for (int y = int(lr.position.y); y < int(lr.end().y); ++y) {
        for (int x = int(lr.position.x); x < int(lr.position.x + label->minimum_size().x); ++x) {
            if (diff(frame.at(x, y), ink) < 60) ++bright;
        }
    }
    EXPECT_GT(bright, 20);

    // The icon's ring in the accent tint, with the button's box behind it.
    const Rect2 ir(button->global_position() + button->icon_rect().position, button->icon_rect().size);
    ASSERT_EQ(ir.size, glm::vec2(24, 24));
    int stroke = 0;
    for (int y = int(ir.position.y); y < int(ir.end().y); ++y) {
        for (int x = int(ir.position.x); x < int(ir.end().x); ++x) {
            if (diff(frame.at(x, y), accent) < 40) ++stroke;
        }
    }
    // The ring covers about 2 * pi * 8 * 2 = 100 pixels. Asking for just over 30 leaves room for
    // the antialiased edges, which are too far from the accent to count.
    EXPECT_GT(stroke, 30);
    const glm::vec2 mid = ir.position + ir.size * 0.5f;
    EXPECT_GT(diff(frame.at(int(mid.x), int(mid.y)), accent), 100);  // the ring's hole is not filled
    EXPECT_GT(canvas.canvas->draw_calls(), 0u);

    // Nothing changed: the next frame uploads nothing again.
    gui->update();
    ctx.render(tree);
    // The counters speak of the latest frame alone, so zero here means that the lists and textures
    // of the first frame were reused.
    EXPECT_EQ(canvas.canvas->list_uploads(), 0u);
    EXPECT_EQ(canvas.canvas->texture_uploads(), 0u);
    gui.reset();
    // Locals are destroyed in reverse order, so the canvas goes before ctx. The renderer's overlay
    // is therefore cleared while both still exist.
    ctx.renderer().set_overlay(nullptr);
}

}  // namespace
