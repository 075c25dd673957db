// The economy half of the main scene's HUD: the budget and statistics
// sheets, each over its panel, opened by the menu's rows, the top strip's
// money and gauges, and notices.
#include "app/main/main_scene.hpp"
#include "app/ui/budget_panel.hpp"
#include "app/ui/stats_panel.hpp"

namespace quarrow {

void MainScene::add_economy_ui() {
    auto budget = std::make_unique<BudgetPanel>();
    budget_panel_ = budget.get();
    budget_panel_->bind(city);
    budget_panel_->set_visible(false);
    // The panel shows with its sheet and is refreshed as it opens; while
    // shown it follows the money, the buildings and the households itself.
    budget_sheet_ = hud_->add_sheet(MainHud::BUDGET, std::move(budget), [this](bool on) {
        budget_panel_->set_visible(on);
        if (on) budget_panel_->refresh();
    });

    auto stats = std::make_unique<StatsPanel>();
    stats_panel_ = stats.get();
    stats_panel_->bind(city.stats);
    stats_panel_->set_visible(false);
    stats_sheet_ = hud_->add_sheet(MainHud::STATS, std::move(stats), [this](bool on) {
        stats_panel_->set_visible(on);
        if (on) stats_panel_->refresh();
    });
    for (auto* changed : {&city.economy_changed, &city.buildings_changed, &city.households.changed}) {
        links_.push_back(changed->connect_scoped([this] { stats_panel_->mark(); }));
    }
    for (UiSheet* sheet : {budget_sheet_, stats_sheet_}) {
        sheet->set_size_flags_horizontal(engine::ui::SizeFlags::ShrinkCenter);
    }
}

void MainScene::fit_economy_sheets() {
    if (!budget_sheet_) return;
    const glm::vec2 room = hud_->last_layout().sheet_size;
    budget_panel_->set_max_width(room.x - 16.0f);
    budget_panel_->set_max_height(room.y - budget_sheet_->header_height());
    stats_panel_->set_max_width(room.x - 16.0f);
    stats_panel_->set_max_height(room.y - stats_sheet_->header_height());
}

}  // namespace quarrow
