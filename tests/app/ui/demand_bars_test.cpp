#include <gtest/gtest.h>

#include "app/ui/demand_bars.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/soft_raster.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;

bool near(glm::u8vec4 p, const Color& c, int tol = 5) {
    return std::abs(p.r - c.r * 255) < tol && std::abs(p.g - c.g * 255) < tol && std::abs(p.b - c.b * 255) < tol;
}

struct BarsTest : engine::ui::testing::UiTest {
    BarsTest() {
        bars = add<DemandBars>();
        bars->set_position({0, 0});
        bars->set_size(bars->minimum_size());
        frame();
    }
    engine::Image picture() { return engine::ui::testing::rasterize(gui->default_layer().draw_list(), 60, 50); }
    DemandBars* bars = nullptr;
};

TEST_F(BarsTest, SizeTipAndInput) {
    EXPECT_EQ(bars->minimum_size(), glm::vec2(55.0f, 46.0f));
    EXPECT_EQ(bars->tooltip_text(), "Demand for homes, shops and industry");
    EXPECT_EQ(bars->mouse_filter(), engine::ui::MouseFilter::Ignore);
    EXPECT_EQ(bars->values(), (DemandBars::Values{0, 0, 0, 0}));
    EXPECT_EQ(DemandBars::LETTERS[1], "H");
    EXPECT_EQ(DemandBars::LETTERS[3], "I");
    // Bare, the owner gives the size.
    bars->set_draw_panel(false);
    EXPECT_EQ(bars->minimum_size(), glm::vec2(0.0f));
}

TEST_F(BarsTest, RedrawsOnlyForChangesAboveEps) {
    bars->set_values({0, 0.5f, 0, 0});
    frame();
    const auto drawn = bars->draw_count();
    bars->set_values({0, 0.505f, 0.005f, -0.009f});
    frame();
    EXPECT_EQ(bars->draw_count(), drawn);
    EXPECT_FLOAT_EQ(bars->values()[1], 0.5f);
    bars->set_values({0, 0.52f, 0.005f, 0});
    frame();
    EXPECT_EQ(bars->draw_count(), drawn + 1);
    // All four are copied, but zone 0 stays 0.
    EXPECT_EQ(bars->values(), (DemandBars::Values{0, 0.52f, 0.005f, 0}));
    bars->set_values({3.0f, 0.52f, 0.005f, -0.02f});
    EXPECT_FLOAT_EQ(bars->values()[0], 0.0f);
    EXPECT_FLOAT_EQ(bars->values()[3], -0.02f);
}

TEST_F(BarsTest, GaugesFillFromTheZeroLine) {
    // h = 46 - 13 - 8 = 25, zero line at 4 + 12.5; block at (55 - 43) / 2.
    EXPECT_FLOAT_EQ(bars->zero_line(), 16.5f);
    EXPECT_EQ(bars->track(1), engine::Rect2(6.0f, 4.0f, 9.0f, 25.0f));
    EXPECT_EQ(bars->track(3), engine::Rect2(6.0f + 34.0f, 4.0f, 9.0f, 25.0f));

    bars->set_values({0, 1.0f, -1.0f, 2.0f});  // the last is clamped to 1
    frame();
    auto img = picture();
    const Color panel_over_black = UiTokens::PANEL.with_alpha(1.0f) * Color(UiTokens::PANEL.a, UiTokens::PANEL.a,
                                                                             UiTokens::PANEL.a, 1.0f);
    // Homes full upward in its colour, nothing below the line but the track.
    EXPECT_TRUE(near(img.at(10, 6), UiTokens::ZONE_HOMES));
    EXPECT_FALSE(near(img.at(10, 25), UiTokens::ZONE_HOMES, 20));
    // Shops full downward, faint; nothing above the line.
    const auto below = img.at(27, 25);
    const auto above = img.at(27, 6);
    EXPECT_GT(below.b, above.b + 40);
    EXPECT_FALSE(near(below, UiTokens::ZONE_SHOPS, 20));  // 0.45 opacity, not the full colour
    EXPECT_TRUE(near(img.at(44, 6), UiTokens::ZONE_INDUSTRY));
    // The zero line in INK_2 reaches 2 pixels beyond each gauge.
    EXPECT_TRUE(near(img.at(5, 16), UiTokens::INK_2, 8));
    // The panel behind, outside the gauges.
    EXPECT_TRUE(near(img.at(2, 40), panel_over_black, 6));

    // A small value fills a share of the half height: 0.4 x 12.5 = 5 pixels.
    bars->set_values({0, 0.4f, 0, 0});
    frame();
    img = picture();
    EXPECT_TRUE(near(img.at(10, 13), UiTokens::ZONE_HOMES));
    EXPECT_FALSE(near(img.at(10, 10), UiTokens::ZONE_HOMES, 20));

    // Without its panel the corner shows what lies behind.
    bars->set_draw_panel(false);
    bars->set_size({55, 46});
    frame();
    img = picture();
    EXPECT_TRUE(near(img.at(2, 40), Color::black()));
}

}  // namespace
}  // namespace quarrow
