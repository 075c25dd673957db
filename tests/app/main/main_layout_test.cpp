/*
 * Checks the main screen's layout arithmetic without opening a window: each test fills a
 * MainLayout::Input, passes it to the static compute and compares the returned rectangles and
 * offsets with pixel values worked out by hand. The tests share no state, only the screen helper,
 * whose baseline they adjust one field at a time.
 */
#include <gtest/gtest.h>

#include "app/main/main_layout.hpp"
#include "app/ui/ui_sheet.hpp"

namespace quarrow {
namespace {

// Insets and the two shown flags keep their defaults, so a test sets them itself. The heights here
// feed the expected sums: 8 + 130 + 6 = 144 above the whole toolbar, 8 + 60 + 6 = 74 above the
// main bar alone.
MainLayout::Input screen(float w, float h) {
    MainLayout::Input in;
    in.visible = {w, h};
    in.top_row_min_height = 48.0f;
    in.right_column_min_width = 150.0f;
    in.bar_height = 130.0f;
    in.main_bar_height = 60.0f;
    return in;
}

TEST(MainLayout, SpeedControlGoesToTheTopRowFrom478Pixels) {
    struct Case {
        float width;
        bool in_row;
    };
    // 477 and 478 sit on either side of the switch, so a threshold that is off by one pixel fails.
    for (const Case c : {Case{320.0f, false}, Case{477.0f, false}, Case{478.0f, true}, Case{1280.0f, true}}) {
        const MainLayout m = MainLayout::compute(screen(c.width, 800.0f));
        EXPECT_EQ(m.speed_in_row, c.in_row) << c.width;
        // The right column's room is kept free of the status line, legend and notices.
        const float rail = c.in_row ? 0.0f : 150.0f + MainLayout::GUTTER;
        EXPECT_FLOAT_EQ(m.rail, rail) << c.width;
        EXPECT_FLOAT_EQ(m.status.right, MainLayout::GUTTER + rail);
        EXPECT_FLOAT_EQ(m.notices.right, MainLayout::GUTTER + rail);
    }
    // The 462 pixels exclude the gutters: with 8 on each side they make the 478 at which the cases
    // above switch.
    EXPECT_FLOAT_EQ(MainLayout::TOP_ROW_WITH_SPEED, 462.0f);
}

TEST(MainLayout, InsetsNarrowTheRoom) {
    MainLayout::Input in = screen(500.0f, 800.0f);
    in.insets = {12.0f, 30.0f, 12.0f, 20.0f};
    const MainLayout m = MainLayout::compute(in);
    EXPECT_EQ(m.room, glm::vec2(476.0f, 750.0f));
    // The choice follows the inset room, not the full width: 500 would fit the speed control, but
    // 500 - 12 - 12 = 476 is two short of 478.
    EXPECT_FALSE(m.speed_in_row);
}

TEST(MainLayout, BandsStackBelowTheTopRowAndAboveTheToolbar) {
    MainLayout::Input in = screen(1280.0f, 720.0f);
    in.top_row_min_height = 30.0f;  // never under a touch target
    const MainLayout m = MainLayout::compute(in);
    EXPECT_FLOAT_EQ(m.top_h, 48.0f);
    EXPECT_FLOAT_EQ(m.below_top, 8.0f + 48.0f + 4.0f);
    EXPECT_FLOAT_EQ(m.status.top, m.below_top);
    EXPECT_FLOAT_EQ(m.status.height, 22.0f);
    EXPECT_FLOAT_EQ(m.land_done.top, m.below_top + 24.0f);
    EXPECT_FLOAT_EQ(m.above_bar, 8.0f + 130.0f + 6.0f);
    EXPECT_FLOAT_EQ(m.junction_prompt.top, m.below_top + 26.0f);
    EXPECT_FLOAT_EQ(m.junction_prompt.bottom, m.above_bar);
    EXPECT_TRUE(m.land_prompt.from_bottom);
    EXPECT_FLOAT_EQ(m.land_prompt.bottom, m.above_bar);
    EXPECT_FLOAT_EQ(m.legend.top, m.below_top + 32.0f);
    EXPECT_FLOAT_EQ(m.notices.top, m.below_top + 32.0f);
    in.legend_shown = true;
    // Only the legend flag differs from m, so the extra 54 is the legend's share of the stack.
    EXPECT_FLOAT_EQ(MainLayout::compute(in).notices.top, m.below_top + 32.0f + 54.0f);
    EXPECT_FLOAT_EQ(m.menu_top, m.below_top);
    EXPECT_EQ(m.sheet_size, glm::vec2(560.0f, UiSheet::height_for(720.0f, m.below_top, m.above_bar)));
}

TEST(MainLayout, AShortScreenLetsSheetsCoverTheToolbarOptions) {
    // 720 high: free 720 - 60 - 144 = 516, over 40 %: sheets end above the whole toolbar.
    const MainLayout tall = MainLayout::compute(screen(800.0f, 720.0f));
    EXPECT_FLOAT_EQ(tall.sheet_bar, tall.above_bar);
    // 340 high: free 340 - 60 - 144 = 136, under 40 % (136): only the main bar stays uncovered.
    const MainLayout short_screen = MainLayout::compute(screen(800.0f, 339.0f));
    EXPECT_FLOAT_EQ(short_screen.sheet_bar, 8.0f + 60.0f + 6.0f);
    EXPECT_FLOAT_EQ(short_screen.sheets.bottom, short_screen.sheet_bar - 6.0f);
    EXPECT_GE(short_screen.sheet_size.y, 0.0f);
}

TEST(MainLayout, TheLandChipTheLegendAndTheNoticesStackDownEachBelowTheOneBefore) {
    struct Case {
        bool land, legend;
        float legend_top, notices_top;  // below the top row
    };
    for (const Case c : {Case{false, false, 32.0f, 32.0f}, Case{false, true, 32.0f, 86.0f},
                         Case{true, false, 78.0f, 78.0f}, Case{true, true, 78.0f, 132.0f}}) {
        MainLayout::Input in = screen(390.0f, 844.0f);
        in.land_done_shown = c.land;
        in.legend_shown = c.legend;
        const MainLayout m = MainLayout::compute(in);
        EXPECT_FLOAT_EQ(m.land_done.top, m.below_top + 24.0f);
        EXPECT_FLOAT_EQ(m.legend.top - m.below_top, c.legend_top) << c.land << c.legend;
        EXPECT_FLOAT_EQ(m.notices.top - m.below_top, c.notices_top) << c.land << c.legend;
        // The chip's top is computed even when it is hidden, but the legend has to clear it only
        // when it shows: 78 - 24 leaves it at most 54 high.
        if (c.land) {
            EXPECT_GE(m.legend.top, m.land_done.top + m.land_done.height);
        }
    }
}

}  // namespace
}  // namespace quarrow
