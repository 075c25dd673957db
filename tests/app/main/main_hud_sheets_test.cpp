// The HUD's sheets as the main scene has them: one row a sheet, opened by
// key, toggle or notice, one at a time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/ui/budget_panel.hpp"
#include "app/ui/ui_sheet.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

TEST(MainHudSheets, EachSheetIsOneRowInTheOrderTheyClose) {
    std::vector<std::string> keys;
    for (int i = 0; i < MainHud::SHEETS; ++i) {
        const MainHud::SheetRow& row = MainHud::SHEET_ROWS[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.sheet, i);
        EXPECT_EQ(MainHud::sheet_named(row.key), row.sheet);
        keys.emplace_back(row.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"menu", "views", "budget", "stats", "settings"}));
    EXPECT_EQ(MainHud::SHEET_ROWS[MainHud::STATS].title, "Statistics");
    EXPECT_EQ(MainHud::SHEET_ROWS[MainHud::STATS].menu_row, "Stats");
    EXPECT_EQ(MainHud::sheet_named("Budget"), std::nullopt);
    EXPECT_EQ(MainHud::sheet_named(""), std::nullopt);
}

TEST_F(MainSceneTest, TheBudgetAndStatisticsSheetsOpenByKeyToggleAndCloseOneAtATime) {
    open();
    MainHud& hud = scene_->hud();
    UiSheet* budget = scene_->budget_sheet();
    UiSheet* stats = scene_->stats_sheet();
    ASSERT_NE(budget, nullptr);
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(hud.has_sheet(MainHud::BUDGET));
    EXPECT_TRUE(hud.has_sheet(MainHud::STATS));
    EXPECT_EQ(budget->parent(), hud.sheet_holder);
    EXPECT_EQ(budget->title_label()->text(), "Budget");
    EXPECT_EQ(stats->title_label()->text(), "Statistics");
    EXPECT_EQ(budget->content(), static_cast<engine::ui::Control*>(scene_->budget_panel()));
    EXPECT_FALSE(budget->visible());
    EXPECT_FALSE(stats->visible());
    // The menu reads Budget, Stats, Buy land, ..., New.
    auto* row = dynamic_cast<engine::ui::Button*>(hud.toggle(MainHud::BUDGET));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "Budget");
    EXPECT_EQ(row->index_in_parent() + 1, hud.toggle(MainHud::STATS)->index_in_parent());
    EXPECT_EQ(hud.toggle(MainHud::STATS)->index_in_parent() + 1, scene_->land_button()->index_in_parent());
    EXPECT_LT(scene_->land_button()->index_in_parent(), hud.new_row->index_in_parent());

    // By key (a notice, the top strip): the menu closes, the row follows.
    hud.set_menu_open(true);
    scene_->open_sheet("budget");
    EXPECT_TRUE(budget->visible());
    EXPECT_TRUE(scene_->budget_panel()->visible());
    EXPECT_TRUE(hud.is_open(MainHud::BUDGET));
    EXPECT_FALSE(hud.is_open(MainHud::MENU));
    EXPECT_FALSE(hud.menu->visible());
    EXPECT_TRUE(row->is_pressed());
    // The statistics close the budget and leave the menu closed.
    scene_->top_strip()->stats_pressed.emit();
    EXPECT_TRUE(stats->visible());
    EXPECT_FALSE(budget->visible());
    EXPECT_FALSE(scene_->budget_panel()->visible());
    EXPECT_FALSE(row->is_pressed());
    EXPECT_FALSE(hud.is_open(MainHud::MENU));
    // Its own close, and the row's toggle.
    stats->closed.emit();
    EXPECT_FALSE(stats->visible());
    EXPECT_FALSE(hud.is_open(MainHud::STATS));
    row->set_pressed(true);
    EXPECT_TRUE(budget->visible());
    hud.menu_button->set_pressed(true);
    EXPECT_TRUE(hud.menu->visible());
    EXPECT_FALSE(budget->visible());
}

}  // namespace
}  // namespace quarrow
