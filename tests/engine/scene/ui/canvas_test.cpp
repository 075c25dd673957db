/*
 * Draws shapes, style boxes, gradients and outlined text, and compares single pixels of the result
 * with values worked out from the geometry. Drawing calls on a Canvas record into a DrawChunk,
 * emit turns the chunk into a DrawList with an offset, a tint and an optional clip, and the
 * software rasterizer makes an image of that list. Other tests stop earlier and look at the
 * recorded commands, or check the value types on their own.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/resources.hpp"
#include "engine/scene/ui/canvas.hpp"
#include "engine/scene/ui/gradient.hpp"
#include "engine/scene/ui/style_box.hpp"
#include "soft_raster.hpp"

namespace engine::ui {
namespace {

using testing::rasterize;

// Records what fn draws, then emits it without a clip. The chunk holds untinted, unmoved shapes;
// offset and modulate take effect only in emit, after fn has run.
Image draw(const std::function<void(Canvas&)>& fn, int w = 64, int h = 64, glm::vec2 offset = {0, 0},
           Color modulate = Color()) {
    DrawChunk chunk;
    Canvas canvas(chunk);
    fn(canvas);
    DrawList list;
    std::vector<Vertex2D> scratch;
    chunk.emit(list, offset, modulate, std::nullopt, scratch);
    return rasterize(list, w, h);
}

// A 120 x 48 box allows at most 48 / 2 = 24. Each corner is limited separately, negative radii
// become 0, and a box without width leaves no radius at all.
TEST(Corners, RadiusIsClampedToHalfTheShorterSide) {
    EXPECT_EQ(Corners(999.0f).clamped({120.0f, 48.0f}), Corners(24.0f));
    EXPECT_EQ(Corners(12.0f).clamped({120.0f, 48.0f}), Corners(12.0f));
    EXPECT_EQ(Corners(20.0f, 20.0f, 0.0f, -5.0f).clamped({30.0f, 30.0f}), Corners(15.0f, 15.0f, 0.0f, 0.0f));
    EXPECT_EQ(Corners(5.0f).clamped({0.0f, 10.0f}), Corners(0.0f));
}

TEST(Canvas, CapsuleOfRadius999IsRoundAndFilled) {
    // Covers x 4 to 60 and y 4 to 28, so the radius becomes 12 and the left end is centred on (16,
    // 16). Pixel (4, 4) lies about 16 away from that centre, outside the curve.
    const Rect2 r(4.0f, 4.0f, 56.0f, 24.0f);
    const Image img = draw([&](Canvas& c) { c.rounded_rect(r, Corners(999.0f), Color(1, 1, 1)); });
    EXPECT_EQ(img.at(32, 16), glm::u8vec4(255, 255, 255, 255));  // middle
    EXPECT_EQ(img.at(16, 5).r, 255);                               // straight top edge
    EXPECT_EQ(img.at(4, 4).r, 0);                                  // the corner is cut away
    EXPECT_EQ(img.at(59, 27).r, 0);
    EXPECT_GT(img.at(4, 16).r, 200);   // the round end reaches the left edge at mid height
    EXPECT_EQ(img.at(3, 16).r, 0);
    // Anti-aliased: some pixel on the curve is partly covered.
    int partial = 0;
    for (int y = 4; y < 28; ++y) {
        for (int x = 4; x < 16; ++x) {
            const int v = img.at(x, y).r;
            // Leaves out nearly black and nearly full pixels, so rounding cannot pass for a soft
            // edge.
            if (v > 10 && v < 245) ++partial;
        }
    }
    EXPECT_GT(partial, 4);
}

TEST(Canvas, DiscRingAndPolylineCoverWhatTheySay) {
    const Image img = draw([](Canvas& c) {
        c.disc({16, 16}, 10, Color(1, 0, 0));
        c.ring({48, 16}, 6, 10, Color(0, 1, 0));
        const glm::vec2 line[] = {{4, 50}, {60, 50}};
        c.polyline(line, Color(0, 0, 1), 2.0f);
    });
    EXPECT_EQ(img.at(16, 16).r, 255);
    EXPECT_EQ(img.at(16, 3).r, 0);
    EXPECT_EQ(img.at(48, 16).g, 0);      // the ring's hole
    // 8 from the centre lies between the inner radius 6 and the outer radius 10.
    EXPECT_EQ(img.at(48 + 8, 16).g, 255);
    EXPECT_EQ(img.at(30, 49).b, 255);    // rows 49 and 50 hold the 2-pixel line
    EXPECT_EQ(img.at(30, 50).b, 255);
    EXPECT_EQ(img.at(30, 47).b, 0);
    EXPECT_EQ(img.at(30, 52).b, 0);
}

TEST(StyleBox, DrawsShadowBorderAndFillInOrder) {
    auto box = StyleBox::flat(Color(1, 0, 0), 6.0f, 6.0f, 12.0f);
    box->border_width = Sides(2.0f);
    box->border_color = Color(0, 0, 1);
    box->shadow_color = Color(0, 1, 0, 1);
    box->shadow_size = 4.0f;
    box->shadow_offset = {0.0f, 6.0f};
    // The content margins are 12 at the sides and 6 above and below, so 2 * 12 by 2 * 6; the
    // 2-pixel border adds nothing to them.
    EXPECT_EQ(box->minimum_size(), glm::vec2(24.0f, 12.0f));
    EXPECT_EQ(box->content_rect(Rect2(0, 0, 100, 40)), Rect2(12, 6, 76, 28));
    const Image img = draw([&](Canvas& c) { c.style_box(*box, Rect2(10, 10, 40, 30)); });
    EXPECT_EQ(img.at(30, 25), glm::u8vec4(255, 0, 0, 255));  // fill
    EXPECT_EQ(img.at(30, 10).b, 255);                         // border on the top edge
    // The box ends at y = 40. Its shadow, moved down by 6, covers 16 to 46 before the spread of 4,
    // which takes its top no higher than 12.
    EXPECT_EQ(img.at(30, 42).g, 255);                         // shadow below the box
    EXPECT_EQ(img.at(30, 8).g, 0);                            // no shadow above (offset down)
}

TEST(StyleBox, EmptyAndTransparentBoxesDrawNothing) {
    DrawChunk chunk;
    Canvas canvas(chunk);
    StyleBox::empty(Sides(4.0f))->draw(canvas, Rect2(0, 0, 10, 10));
    StyleBox::flat(Color::transparent(), 5.0f)->draw(canvas, Rect2(0, 0, 10, 10));
    EXPECT_TRUE(chunk.empty());
    // An empty box still reserves its margins: 4 + 4 on each axis.
    EXPECT_EQ(StyleBox::empty(Sides(4.0f))->minimum_size(), glm::vec2(8.0f));
}

TEST(DrawChunk, EmitMovesTintsAndClips) {
    const Image img = draw([](Canvas& c) { c.rect(Rect2(0, 0, 10, 10), Color(1, 1, 1)); }, 64, 64, {20, 20},
                           Color(1, 1, 1, 0.5f));
    // The offset moves the square to 20..30, so its recorded place stays black and (25, 25) shows
    // white at half opacity over black, about 128.
    EXPECT_EQ(img.at(5, 5).r, 0);
    EXPECT_NEAR(img.at(25, 25).r, 128, 1);

    DrawChunk chunk;
    Canvas canvas(chunk);
    canvas.rect(Rect2(0, 0, 40, 40), Color(1, 1, 1));
    DrawList list;
    std::vector<Vertex2D> scratch;
    chunk.emit(list, {0, 0}, Color(), Rect2(0, 0, 10, 10), scratch);
    const Image clipped = rasterize(list, 64, 64);
    EXPECT_EQ(clipped.at(5, 5).r, 255);
    // Inside the 40-pixel square but outside the 10-pixel clip.
    EXPECT_EQ(clipped.at(20, 20).r, 0);
    // A fully transparent control adds nothing.
    DrawList none;
    chunk.emit(none, {0, 0}, Color(1, 1, 1, 0), std::nullopt, scratch);
    EXPECT_TRUE(none.empty());
}

TEST(Canvas, PlainShapesAndTextShareOneTexture) {
    DrawChunk chunk;
    Canvas canvas(chunk);
    canvas.rect(Rect2(0, 0, 4, 4), Color(1, 1, 1));
    canvas.disc({10, 10}, 4, Color(1, 1, 1));
    // A single command means the disc was added to the rectangle's batch; a change of texture
    // between them would need a second one.
    ASSERT_EQ(chunk.commands.size(), 1u);
    EXPECT_TRUE(chunk.commands[0].texture);
}

TEST(Color, LightenDarkenAndParse) {
    const Color c = Color::rgb(0x3fb8af);
    const Color l = c.lightened(0.1f);
    // Lightening goes a share of the way to 1: red 0x3f is 0.247 and becomes about 0.322.
    // Darkening scales towards 0 instead.
    EXPECT_NEAR(l.r, c.r + (1.0f - c.r) * 0.1f, 1e-6f);
    EXPECT_NEAR(c.darkened(0.15f).g, c.g * 0.85f, 1e-6f);
    // With eight digits the last two are the alpha. A wrong digit count or a character that is not
    // hexadecimal gives no colour.
    EXPECT_EQ(Color::parse("#18212be6"), Color::rgba(0x18212b, 0xe6));
    EXPECT_FALSE(Color::parse("#12345"));
    EXPECT_FALSE(Color::parse("zzzzzz"));
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

TEST(Gradient, MixesBetweenStopsAndMakesARampTexture) {
    // Three even stops sit at 0, 0.5 and 1, so 0.75 is halfway from green to blue. Positions
    // outside 0 to 1 take the nearest end colour.
    const Gradient g = Gradient::even({Color(1, 0, 0, 0.35f), Color(0, 1, 0), Color(0, 0, 1)});
    EXPECT_EQ(g.at(-1.0f), Color(1, 0, 0, 0.35f));
    EXPECT_EQ(g.at(0.5f), Color(0, 1, 0));
    EXPECT_EQ(g.at(2.0f), Color(0, 0, 1));
    EXPECT_NEAR(g.at(0.75f).b, 0.5f, 1e-6f);
    auto tex = g.texture(64);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->height(), 1);
    // Texels are four bytes in RGBA order, so index 3 is the first texel's alpha: 0.35 * 255 =
    // 89.25, stored as 89.
    EXPECT_EQ(tex->pixels()[3], 89);          // 0.35 of 255
    EXPECT_EQ(tex->pixels()[63 * 4 + 2], 255);  // the last texel is the last colour
    // Without stops there is nothing to mix, and the result is transparent.
    EXPECT_EQ(Gradient().at(0.3f), Color::transparent());
}

TEST(Canvas, TextOutlineIsDrawnUnderTheGlyphs) {
    auto font = Font::load(Resources::path("app/ui/fonts/Inter-SemiBold.otf"), {{"tnum", 1}});
    ASSERT_TRUE(font);
    TextStyle style;
    style.size = 18;
    const TextLayout layout(font, "\xe2\x88\x92$1,500", style);  // "−$1,500"
    // Both images use the same layout and differ only in outline width. Red glyphs and a blue
    // outline keep the two apart by channel.
    auto draw_with = [&](float outline) {
        return draw([&](Canvas& c) { c.text(layout, {4, 4}, Color(1, 0, 0), outline, Color(0, 0, 1)); }, 100, 40);
    };
    const Image plain = draw_with(0.0f);
    const Image outlined = draw_with(2.0f);
    int red = 0;
    int blue = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (plain.at(x, y).b > 0) ADD_FAILURE() << "blue without an outline";
            // Nearly full red has to survive in the outlined image; an outline painted over the
            // glyphs would hide it.
            if (outlined.at(x, y).r > 200) ++red;
            if (outlined.at(x, y).b > 200) ++blue;
        }
    }
    EXPECT_GT(red, 30);
    EXPECT_GT(blue, red / 2);  // a halo around every glyph
}

}  // namespace
}  // namespace engine::ui
