/*
 * Checks the strip that shows money, income, population, happiness and demand along the top. The
 * text and progress functions are static and tested on plain numbers, with no interface around
 * them. The remaining tests share a fixture that lays out one strip, 400 pixels wide, and feed it
 * through set_values. A frame must run after a change of values or size before positions, gaps or
 * draw counts are read. The last test also rasterises the draw list, to see the milestone line in
 * actual pixels.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/demand_bars.hpp"
#include "app/ui/top_strip.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/soft_raster.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::Color;

// The pixel has bytes and the colour has parts from 0 to 1, so the colour is scaled by 255 first.
// Each channel must differ by less than tol; alpha is not compared.
bool near_colour(glm::u8vec4 p, const Color& c, int tol = 4) {
    return std::abs(p.r - c.r * 255) < tol && std::abs(p.g - c.g * 255) < tol && std::abs(p.b - c.b * 255) < tol;
}

TEST(TopStripText, MoneyRateAndHappiness) {
    struct Case {
        std::int64_t v;
        const char* money;
        const char* rate;
    };
    // The sign goes before the dollar, and only a positive rate gets a plus. The smallest 64-bit
    // value has no positive counterpart in its type, so simply negating it would overflow; its
    // digits must come out whole all the same.
    const Case cases[] = {
        {0, "$0", "$0/s"},
        {-5, "-$5", "-$5/s"},
        {12, "$12", "+$12/s"},
        {-1234, "-$1,234", "-$1,234/s"},
        {-1250, "-$1,250", "-$1,250/s"},
        {1234567, "$1,234,567", "+$1,234,567/s"},
        {std::numeric_limits<std::int64_t>::min(), "-$9,223,372,036,854,775,808",
         "-$9,223,372,036,854,775,808/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TopStrip::money_text(c.v), c.money) << c.v;
        EXPECT_EQ(TopStrip::rate_text(c.v), c.rate) << c.v;
    }
    EXPECT_EQ(TopStrip::happiness_text(-1), "\u2014");
    // Any negative happiness means there is no figure, not just -1, and NONE is the dash itself.
    EXPECT_EQ(TopStrip::happiness_text(-40), TopStrip::NONE);
    EXPECT_EQ(TopStrip::happiness_text(0), "0%");
    EXPECT_EQ(TopStrip::happiness_text(74), "74%");
}

TEST(TopStripText, MilestoneProgress) {
    struct Case {
        std::int64_t pop, from, to;
        float want;
    };
    // Progress is the share of the way from one milestone to the next, held within 0 and 1: (150 -
    // 100) / (200 - 100) = 0.5. A target of zero or less means no milestone and gives -1, even
    // when the start equals it. Otherwise a target not above the start counts as reached, so 5
    // between 10 and 8 gives 1.
    const Case cases[] = {
        {150, 100, 200, 0.5f}, {50, 100, 200, 0.0f}, {500, 300, 300, 1.0f}, {10, 0, 0, -1.0f},
        {10, 0, -5, -1.0f},    {900, 100, 200, 1.0f}, {0, 0, 1000, 0.0f},    {250, 0, 1000, 0.25f},
        {5, 10, 8, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TopStrip::milestone_progress(c.pop, c.from, c.to), c.want)
            << c.pop << " " << c.from << " " << c.to;
    }
}

// The strip begins at the origin, so global positions in the tests equal positions within the
// strip.
struct StripTest : engine::ui::testing::UiTest {
    StripTest() {
        strip = add<TopStrip>();
        strip->set_position({0, 0});
        strip->set_size({400, TopStrip::HEIGHT});
        frame();
    }
    glm::vec2 centre(const engine::ui::Control& c) const { return c.global_rect().position + c.size() / 2.0f; }
    TopStrip* strip = nullptr;
};

TEST_F(StripTest, StartsEmptyAndShowsTheFigures) {
    EXPECT_EQ(strip->money()->text(), "$0");
    EXPECT_EQ(strip->rate()->text(), "$0/s");
    EXPECT_EQ(strip->population()->text(), "0");
    EXPECT_EQ(strip->happiness()->text(), TopStrip::NONE);
    EXPECT_FLOAT_EQ(strip->progress(), -1.0f);
    // The rate's colour follows its sign: muted for zero, as here, NEGATIVE below and POSITIVE
    // above. The zero is tried again after a positive rate, so that a colour left over would show.
    EXPECT_EQ(strip->rate()->theme_color("font_color"), UiTokens::INK_2);

    strip->set_values({.money = 25'000, .rate = -1250, .population = 12'345, .happiness = 74, .progress = 0.5f});
    EXPECT_EQ(strip->money()->text(), "$25,000");
    EXPECT_EQ(strip->rate()->text(), "-$1,250/s");
    EXPECT_EQ(strip->rate()->theme_color("font_color"), UiTokens::NEGATIVE);
    EXPECT_EQ(strip->population()->text(), "12,345");
    EXPECT_EQ(strip->happiness()->text(), "74%");
    strip->set_values({.money = 25'000, .rate = 40, .population = 12'345, .happiness = -1, .progress = 0.5f});
    EXPECT_EQ(strip->rate()->theme_color("font_color"), UiTokens::POSITIVE);
    EXPECT_EQ(strip->happiness()->text(), TopStrip::NONE);
    strip->set_values({.money = 25'000, .rate = 0, .population = 12'345, .happiness = -1, .progress = 0.5f});
    EXPECT_EQ(strip->rate()->text(), "$0/s");
    EXPECT_EQ(strip->rate()->theme_color("font_color"), UiTokens::INK_2);

    // Cells are named after their value labels; the two tappable ones carry their tips.
    EXPECT_EQ(strip->money()->name(), "Money");
    EXPECT_EQ(strip->money_cell()->name(), "MoneyCell");
    EXPECT_NE(strip->find<engine::ui::Control>("PopulationCell"), nullptr);
    EXPECT_NE(strip->find<engine::ui::Control>("HappinessCell"), nullptr);
    EXPECT_EQ(strip->money_cell()->tooltip_text(), "Money and income per second. Tap for the budget");
    EXPECT_EQ(strip->gauge_cell()->tooltip_text(), "Demand for homes, shops and industry. Tap for the statistics");
    EXPECT_FALSE(strip->demand().draw_panel());
}

TEST_F(StripTest, SizesAndPlaces) {
    strip->set_values({.money = 1'234'567, .rate = -1250, .population = 123'456, .happiness = 100, .progress = 0.5f});
    frame();
    // Figures over captions pulled 2 pixels together keep the strip 48 high.
    EXPECT_EQ(strip->minimum_size().y, TopStrip::HEIGHT);
    const auto* rate = strip->rate();
    const float caption_h = rate->theme_font()->height(float(rate->theme_font_size()));
    EXPECT_FLOAT_EQ(rate->minimum_size().y, caption_h - 2.0f);
    EXPECT_FLOAT_EQ(rate->global_rect().position.y, strip->money()->global_rect().end().y);
    // The cell is as tall as its two labels together, with the 2 pixels of overlap taken off once.
    EXPECT_FLOAT_EQ(strip->money_cell()->minimum_size().y, strip->money()->minimum_size().y + caption_h - 2.0f);
    const engine::Rect2 g = strip->gauge_cell()->global_rect();
    EXPECT_GE(g.size.x, 47.0f);
    EXPECT_GE(g.size.y, 37.0f);
    // Centred vertically in the row, at its right end (10 from the edge).
    EXPECT_NEAR(g.position.y + g.size.y / 2.0f, (4.0f + TopStrip::HEIGHT - 4.0f - TopStrip::LINE) / 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(g.end().x, 400.0f - 10.0f);
    EXPECT_FLOAT_EQ(strip->money_cell()->global_rect().position.x, 12.0f);
    const auto* pop = strip->find<engine::ui::Control>("PopulationCell");
    // The 14 is the full CELL_GAP, since 400 pixels leave enough room.
    EXPECT_FLOAT_EQ(pop->global_rect().position.x, strip->money_cell()->global_rect().end().x + 14.0f);
}

TEST_F(StripTest, GapsShrinkBeforeTheRowOverflows) {
    strip->set_values({.money = 48'250, .rate = -132, .population = 12'480, .happiness = 74, .progress = 0.5f});
    frame();
    EXPECT_FLOAT_EQ(strip->cell_gap(), TopStrip::CELL_GAP);
    const auto* money = strip->money_cell();
    const auto* pop = strip->find<engine::ui::Control>("PopulationCell");
    const auto* happy = strip->find<engine::ui::Control>("HappinessCell");
    // Cells and gauges side by side, without gaps, and the four gaps of the
    // row (the free space before the gauges is an item of its own).
    const float items = money->size().x + pop->size().x + happy->size().x + strip->gauge_cell()->size().x;
    const float margins = 12.0f + 10.0f;
    // The minimum width counts the narrow gaps, which lets the strip shrink that far before
    // anything is cut.
    EXPECT_FLOAT_EQ(strip->minimum_size().x, margins + items + 4.0f * TopStrip::COMPACT_GAP);

    // Ten pixels short of the full gaps leaves 56 - 10 = 46 for four of them. That is 11.5 each,
    // rounded down to keep whole pixels.
    strip->set_size({margins + items + 4.0f * TopStrip::CELL_GAP - 10.0f, TopStrip::HEIGHT});
    frame();
    EXPECT_FLOAT_EQ(strip->cell_gap(), 11.0f);  // floor((56 - 10) / 4)
    EXPECT_FLOAT_EQ(pop->global_rect().position.x, money->global_rect().end().x + 11.0f);
    strip->set_size({100, TopStrip::HEIGHT});
    frame();
    EXPECT_FLOAT_EQ(strip->cell_gap(), TopStrip::COMPACT_GAP);
    // A width of 100 is below the minimum, so the strip takes its minimum width and the gaps stop
    // at COMPACT_GAP.
    EXPECT_FLOAT_EQ(strip->size().x, strip->minimum_size().x);
    // Everything inside the panel, the gauges 10 in from its right edge.
    EXPECT_FLOAT_EQ(strip->gauge_cell()->global_rect().end().x, strip->size().x - 10.0f);
    strip->set_size({600, TopStrip::HEIGHT});
    frame();
    // With room to spare the gaps stop at CELL_GAP, and the free space before the gauges takes up
    // the rest.
    EXPECT_FLOAT_EQ(strip->cell_gap(), TopStrip::CELL_GAP);
}

TEST_F(StripTest, TapsOnTheMoneyAndTheGaugesOnly) {
    int budget = 0;
    int stats = 0;
    strip->budget_pressed.connect([&] { ++budget; });
    strip->stats_pressed.connect([&] { ++stats; });
    tap(centre(*strip->money_cell()));
    EXPECT_EQ(budget, 1);
    EXPECT_EQ(stats, 0);
    tap(centre(*strip->gauge_cell()));
    EXPECT_EQ(stats, 1);
    // A finger counts once.
    finger(0, true, centre(*strip->gauge_cell()));
    finger(0, false, centre(*strip->gauge_cell()));
    // One more than before: a touch must not count a second time as a mouse click.
    EXPECT_EQ(stats, 2);
    // A press that slides off the cell before it lifts is no tap.
    press(centre(*strip->money_cell()));
    release({200, 24});
    EXPECT_EQ(budget, 1);
    // The population cell and the free space let the pointer through to the map.
    const auto* pop = strip->find<engine::ui::Control>("PopulationCell");
    // press returns whether a control took the pointer, so false means the map below can have it.
    EXPECT_FALSE(press(centre(*pop)));
    release(centre(*pop));
    EXPECT_FALSE(press({250, 24}));
    release({250, 24});
    // One tap on the money and two on the gauges; the presses on the other places added nothing.
    EXPECT_EQ(budget + stats, 3);
}

TEST_F(StripTest, MilestoneLineRedrawsOnlyOnChange) {
    const auto before = strip->draw_count();
    // Money, rate, population and happiness all change, but the progress stays at the -1 it starts
    // with, so the strip does not draw itself again.
    strip->set_values({.money = 10, .rate = 1, .population = 5, .happiness = 50, .progress = -1.0f});
    frame();
    EXPECT_EQ(strip->draw_count(), before);
    strip->set_values({.money = 10, .rate = 1, .population = 5, .happiness = 50, .progress = 0.25f});
    frame();
    EXPECT_EQ(strip->draw_count(), before + 1);
    strip->set_values({.money = 99, .rate = 3, .population = 7, .happiness = 60, .progress = 0.25f});
    frame();
    EXPECT_EQ(strip->draw_count(), before + 1);

    // The track from R_PANEL to width - R_PANEL, its first quarter filled.
    auto img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 400, 48);
    // One pixel below the top of the line, so that the sample does not fall on its edge.
    const int y = static_cast<int>(TopStrip::HEIGHT - TopStrip::LINE - 2.0f) + 1;
    const float w = 400.0f - 2.0f * UiTokens::R_PANEL;
    EXPECT_TRUE(near_colour(img.at(14, y), UiTokens::POSITIVE));
    // The track is 400 - 24 = 376 wide and starts at 12, so a quarter ends at 12 + 94 = 106. The
    // pixels at 104 and 108 lie on either side of that end.
    EXPECT_TRUE(near_colour(img.at(static_cast<int>(12 + w * 0.25f) - 2, y), UiTokens::POSITIVE));
    EXPECT_FALSE(near_colour(img.at(static_cast<int>(12 + w * 0.25f) + 2, y), UiTokens::POSITIVE, 30));
    const auto track = img.at(300, y);
    const auto above = img.at(300, y - 3);
    EXPECT_GT(track.r, above.r);  // the track lightens the panel

    // No milestone: no line.
    strip->set_values({.money = 99, .rate = 3, .population = 7, .happiness = 60, .progress = -1.0f});
    frame();
    img = engine::ui::testing::rasterize(gui->default_layer().draw_list(), 400, 48);
    EXPECT_FALSE(near_colour(img.at(14, y), UiTokens::POSITIVE, 30));
    // Without a track, the row where it was looks the same as the panel three pixels higher.
    EXPECT_EQ(img.at(300, y), img.at(300, y - 3));
}

}  // namespace
}  // namespace quarrow
