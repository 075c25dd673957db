// The budget and statistics sheets as the game's start-up makes them:
// opened by taps on the top strip, fitted to the sheets' room, following
// the city while shown, and a new city's history drawn afresh.
#include <string>

#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/stats/city_stats.hpp"
#include "app/ui/budget_panel.hpp"
#include "app/ui/stats_graph.hpp"
#include "app/ui/stats_panel.hpp"
#include "app/ui/top_strip.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::MainSceneTest;

class MainSceneEconomy : public MainSceneTest {
protected:
    void tap(const engine::ui::Control& c) {
        const glm::vec2 at = c.global_rect().position + c.global_rect().size * 0.5f;
        (void)tree_.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        (void)tree_.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, at));
        frame(0.0);
    }
};

TEST_F(MainSceneEconomy, TheMoneyOpensTheBudgetAndTheGaugesTheStatistics) {
    for (const glm::ivec2 size : {glm::ivec2{1280, 720}, glm::ivec2{390, 844}}) {
        SCOPED_TRACE(size.x);
        open({}, size);
        frame(0.0);
        MainHud& hud = scene_->hud();
        BudgetPanel& budget = *scene_->budget_panel();
        StatsPanel& stats = *scene_->stats_panel();
        EXPECT_FALSE(scene_->budget_sheet()->is_visible_in_tree());

        tap(*scene_->top_strip()->money_cell());
        EXPECT_TRUE(hud.is_open(MainHud::BUDGET));
        EXPECT_TRUE(budget.is_visible_in_tree());
        EXPECT_EQ(budget.month_label()->text(), BudgetPanel::month_text(scene_->city.tick_count));
        EXPECT_EQ(budget.loan_label(0)->text(), BudgetPanel::offer_text(0));
        // The panel uses the sheet's room less its margins and its head.
        const glm::vec2 room = hud.last_layout().sheet_size;
        EXPECT_EQ(budget.max_width(), room.x - 16.0f);
        EXPECT_EQ(budget.max_height(), room.y - scene_->budget_sheet()->header_height());
        EXPECT_LE(budget.scroll()->custom_minimum_size().x, budget.max_width() - 20.0f + 0.01f);

        // While shown it follows the money at the end of the frame.
        const std::int64_t before = scene_->city.money;
        scene_->city.budget.take_loan(scene_->city, 0);
        EXPECT_EQ(scene_->city.money, before + 25'000);
        frame(0.0);
        EXPECT_EQ(budget.loan_label(0)->text(), "Owe 25,000: 1,097 a month, 24 months left");

        tap(*scene_->top_strip()->gauge_cell());
        EXPECT_TRUE(hud.is_open(MainHud::STATS));
        EXPECT_FALSE(hud.is_open(MainHud::BUDGET));
        EXPECT_TRUE(stats.is_visible_in_tree());
        EXPECT_FALSE(budget.is_visible_in_tree());
        EXPECT_EQ(stats.max_width(), room.x - 16.0f);
        EXPECT_EQ(stats.max_height(), room.y - scene_->stats_sheet()->header_height());
        TearDown();
    }
}

TEST_F(MainSceneEconomy, TheOpenStatisticsFollowTheClockAndANewCity) {
    open();
    scene_->set_speed(0);
    scene_->open_sheet("stats");
    StatsPanel& stats = *scene_->stats_panel();
    ASSERT_TRUE(stats.is_visible_in_tree());
    EXPECT_EQ(stats.graph_control()->samples(), 0);
    // The clock's samples reach the shown graph without a tap.
    while (scene_->city.stats.count() < 3) scene_->sim.tick();
    frame(0.0);
    EXPECT_EQ(stats.graph_control()->samples(), 3);
    EXPECT_EQ(stats.when_label()->text(), "Now");
    stats.graph_control()->pick_at(stats.graph_control()->plot_rect().position + glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(stats.when_label()->text(), "2 weeks ago");

    // A new city starts an empty history, and the open sheet shows it.
    scene_->new_city();
    frame(0.0);
    EXPECT_EQ(stats.graph_control()->samples(), 0);
    EXPECT_EQ(stats.when_label()->text(), "");
    EXPECT_EQ(stats.legend_value(0)->text(), "-");
}

}  // namespace
}  // namespace quarrow
