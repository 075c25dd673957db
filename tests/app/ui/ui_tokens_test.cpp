#include <string>

#include <gtest/gtest.h>

#include "app/ui/ui_tokens.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/scene/draw_list.hpp"
#include "engine/scene/ui/canvas.hpp"
#include "engine/scene/ui/draw_chunk.hpp"
#include "tests/engine/scene/ui/soft_raster.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;

TEST(UiTokens, PaletteByRole) {
    EXPECT_EQ(UiTokens::PANEL, Color::parse("18212be6"));
    EXPECT_EQ(UiTokens::PANEL_SOLID, Color::parse("18212b"));
    EXPECT_EQ(UiTokens::INK_ON_ACCENT, UiTokens::PANEL_SOLID);
    EXPECT_EQ(UiTokens::INK, Color::parse("f2f5f7"));
    EXPECT_EQ(UiTokens::ACCENT, Color::parse("3fb8af"));
    EXPECT_EQ(UiTokens::CHIP, Color(1.0f, 1.0f, 1.0f, 0.08f));
    EXPECT_EQ(UiTokens::GHOST_CASING, Color::parse("18212b80"));
    ASSERT_EQ(UiTokens::ZONES.size(), 4u);
    EXPECT_EQ(UiTokens::ZONES[0], UiTokens::INK_2);
    EXPECT_EQ(UiTokens::ZONES[1], UiTokens::ZONE_HOMES);
    EXPECT_EQ(UiTokens::ZONES[2], UiTokens::ZONE_SHOPS);
    EXPECT_EQ(UiTokens::ZONES[3], UiTokens::ZONE_INDUSTRY);
}

TEST(UiTokens, SignedColourFollowsTheSign) {
    EXPECT_EQ(UiTokens::signed_color(0.0), UiTokens::INK_2);
    EXPECT_EQ(UiTokens::signed_color(-0.0), UiTokens::INK_2);
    EXPECT_EQ(UiTokens::signed_color(-0.5), UiTokens::NEGATIVE);
    EXPECT_EQ(UiTokens::signed_color(1e-9), UiTokens::POSITIVE);
}

TEST(UiTokens, BoxesCarryRadiusMarginsAndShadow) {
    auto b = UiTokens::box(UiTokens::CHIP, UiTokens::R_CHIP, 6.0f, 12.0f);
    EXPECT_EQ(b->bg_color, UiTokens::CHIP);
    EXPECT_EQ(b->corner_radius, engine::ui::Corners(10.0f));
    EXPECT_EQ(b->content_margin, engine::ui::Sides(12.0f, 6.0f, 12.0f, 6.0f));
    EXPECT_TRUE(b->anti_aliased);
    EXPECT_EQ(UiTokens::box(UiTokens::CHIP, 3.0f, 4.0f)->content_margin, engine::ui::Sides(4.0f));
    // A side pad of 0 counts; only negative means none.
    EXPECT_EQ(UiTokens::box(UiTokens::CHIP, 3.0f, 4.0f, 0.0f)->content_margin, engine::ui::Sides(0, 4, 0, 4));

    auto p = UiTokens::panel();
    EXPECT_EQ(p->bg_color, UiTokens::PANEL);
    EXPECT_EQ(p->corner_radius, engine::ui::Corners(12.0f));
    EXPECT_EQ(p->content_margin, engine::ui::Sides(6.0f));
    EXPECT_EQ(p->shadow_color, Color::black(0.25f));
    EXPECT_FLOAT_EQ(p->shadow_size, 6.0f);
    EXPECT_EQ(p->shadow_offset, glm::vec2(0.0f, 2.0f));

    auto s = UiTokens::sheet();
    EXPECT_EQ(s->bg_color, UiTokens::PANEL_SOLID);
    EXPECT_EQ(s->corner_radius, engine::ui::Corners(20.0f));
    EXPECT_EQ(s->content_margin, engine::ui::Sides(8.0f));
    EXPECT_EQ(s->shadow_color, Color::black(0.25f));
}

// A capsule radius far larger than the box stays inside it and rounds the
// ends by half the height.
TEST(UiTokens, RoundRadiusIsCutToHalfTheShorterSide) {
    auto pill = UiTokens::box(UiTokens::ACCENT, UiTokens::R_ROUND, 0.0f);
    engine::ui::DrawChunk chunk;
    engine::ui::Canvas canvas(chunk);
    const engine::Rect2 r(10.0f, 10.0f, 100.0f, 40.0f);
    pill->draw(canvas, r);
    ASSERT_FALSE(chunk.empty());
    for (const auto& v : chunk.vertices) {
        EXPECT_GE(v.position.x, 9.0f);
        EXPECT_LE(v.position.x, 111.0f);
        EXPECT_GE(v.position.y, 9.0f);
        EXPECT_LE(v.position.y, 51.0f);
    }
    engine::DrawList list;
    std::vector<engine::Vertex2D> scratch;
    chunk.emit(list, glm::vec2(0.0f), Color(), std::nullopt, scratch);
    const engine::Image img = engine::ui::testing::rasterize(list, 120, 60);
    EXPECT_EQ(img.at(60, 30).g, 184);  // the middle is filled
    EXPECT_EQ(img.at(30, 12).g, 184);  // the straight top edge reaches in from the ends ...
    EXPECT_EQ(img.at(11, 11).a, 255);
    EXPECT_EQ(img.at(11, 11).g, 0);    // ... but the corner is cut away (radius 20)
    EXPECT_EQ(img.at(13, 30).g, 184);  // and the left end is round, reaching the side at mid height
}

TEST(UiTokens, FontsUseTabularFigures) {
    auto f = UiTokens::font();
    auto b = UiTokens::bold();
    ASSERT_TRUE(f && b);
    EXPECT_EQ(f, UiTokens::font());  // made once
    EXPECT_NE(f, b);
    // The semibold face's own tabular "4" is a hair (0.2 %) narrower than its
    // other figures, far below a pixel at any size the interface uses.
    const float slack[] = {0.0f, 0.04f};
    int k = 0;
    for (const auto& font : {f, b}) {
        ASSERT_EQ(font->features().size(), 1u);
        EXPECT_EQ(font->features()[0].tag, "tnum");
        const float one = font->width("1", 13.0f);
        ASSERT_GT(one, 0.0f);
        for (char d = '0'; d <= '9'; ++d) EXPECT_NEAR(font->width(std::string(1, d), 13.0f), one, slack[k]) << d;
        EXPECT_NEAR(font->width("1,111", 18.0f), font->width("8,808", 18.0f), slack[k]);
        ++k;
    }
    // Without the feature the figures are proportional.
    EXPECT_LT(f->with_features({})->width("1", 13.0f), f->with_features({})->width("0", 13.0f));
    EXPECT_GT(b->width("Budget", 13.0f), f->width("Budget", 13.0f));
}

TEST(UiTokens, MissingFontFallsBackWithOneWarning) {
    engine::LogCapture log;
    auto f = UiTokens::load_font("app/ui/fonts/NoSuchFace.otf");
    ASSERT_TRUE(f);
    EXPECT_EQ(log.count(engine::Log::Level::WARNING), 1u);
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "UiTokens: font "));
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "NoSuchFace.otf missing, using the engine font"));
    ASSERT_EQ(f->features().size(), 1u);
    EXPECT_EQ(f->features()[0].tag, "tnum");
    EXPECT_EQ(f->faces(), engine::ui::Font::fallback()->faces());
}

TEST(UiTokens, SwitchImages) {
    const engine::Image off = UiTokens::switch_image(false);
    ASSERT_EQ(off.width, 44);
    ASSERT_EQ(off.height, 24);
    const auto ink = [](glm::u8vec4 p) { return p.r == 0xf2 && p.g == 0xf5 && p.b == 0xf7 && p.a == 255; };
    // Off: the knob sits at the left, centred 12 pixels in; the track is grey.
    EXPECT_TRUE(ink(off.at(11, 11)));
    EXPECT_TRUE(ink(off.at(12, 12)));
    EXPECT_EQ(off.at(32, 12), glm::u8vec4(0x66, 0x74, 0x7f, 255));
    EXPECT_EQ(off.at(0, 0).a, 0);     // the capsule's corner is empty
    EXPECT_EQ(off.at(43, 23).a, 0);
    EXPECT_EQ(off.at(22, 0).a, 255);  // its straight edge is full
    // The knob's rim (radius 9) is soft: between track and knob colours.
    const auto rim = off.at(18, 18);
    EXPECT_GT(rim.r, 0x66);
    EXPECT_LT(rim.r, 0xf2);

    const engine::Image on = UiTokens::switch_image(true);
    EXPECT_TRUE(ink(on.at(32, 12)));
    EXPECT_EQ(on.at(11, 12), glm::u8vec4(0x3f, 0xb8, 0xaf, 255));

    const engine::Image dis = UiTokens::switch_image(true, true);
    EXPECT_EQ(dis.at(32, 12).a, 128);
    EXPECT_EQ(dis.at(11, 12).a, 128);
    EXPECT_EQ(dis.at(11, 12).g, 0xb8);

    auto sprite = UiTokens::switch_icon(true);
    ASSERT_TRUE(sprite && sprite->texture);
    EXPECT_EQ(sprite->size, glm::vec2(44.0f, 24.0f));
    EXPECT_EQ(sprite, UiTokens::switch_icon(true));
    EXPECT_NE(sprite, UiTokens::switch_icon(true, true));
}

}  // namespace
}  // namespace quarrow
