#pragma once
#include <cstdint>
#include <string>

#include "app/ui/demand_bars.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

// The strip across the top of the map: money with the income per second
// under it, population, happiness, the demand gauges, and a thin line of
// progress toward the next milestone along its bottom edge. Tapping the
// money opens the budget, tapping the gauges the statistics; everywhere
// else the pointer goes through to the map. Fed every tick by the main
// scene; its own drawing (panel and line) is redone only when the progress
// changes.
class TopStrip : public engine::ui::PanelContainer {
public:
    static constexpr float HEIGHT = 48.0f;    // minimum height
    static constexpr float LINE = 3.0f;       // thickness of the milestone line
    static constexpr const char* NONE = "\u2014";  // no happiness figure
    static constexpr float CELL_GAP = 14.0f;
    // Given less than its natural width (a narrow phone), the row's gaps
    // shrink, down to this, before anything overflows.
    static constexpr float COMPACT_GAP = 6.0f;
    static constexpr int FIGURE = 15;         // size of the population and happiness figures
    static constexpr const char* MONEY_TIP = "Money and income per second. Tap for the budget";
    static constexpr const char* GAUGE_TIP = "Demand for homes, shops and industry. Tap for the statistics";

    TopStrip();

    // Money and income in dollars (income a second of game time), happiness
    // 0..100 or below 0 for none, progress 0..1 or -1 for no milestone line.
    struct Values {
        std::int64_t money = 0;
        std::int64_t rate = 0;
        std::int64_t population = 0;
        int happiness = -1;
        float progress = -1.0f;
        bool operator==(const Values&) const = default;
    };
    void set_values(const Values& v);

    // The gauges, fed by the owner (DemandBars::set_values).
    DemandBars& demand() const { return *demand_; }
    engine::ui::Label* money() const { return money_; }
    engine::ui::Label* rate() const { return rate_; }
    engine::ui::Label* population() const { return population_; }
    engine::ui::Label* happiness() const { return happiness_; }
    // The two cells that take taps.
    engine::ui::Control* money_cell() const { return money_cell_; }
    engine::ui::Control* gauge_cell() const { return gauge_cell_; }
    float progress() const { return progress_; }
    // Times the strip's own panel and line were drawn.
    std::uint64_t draw_count() const { return draws_; }

    // "$1,234", "-$1,234".
    static std::string money_text(std::int64_t m);
    // "+$12/s", "-$1,250/s", "$0/s".
    static std::string rate_text(std::int64_t r);
    // "74%", or NONE below 0.
    static std::string happiness_text(int h);
    // Share of the way from the last milestone's population to the next
    // one's, 0..1; 1 when the next needs no more; -1 when there is no next.
    static float milestone_progress(std::int64_t population, std::int64_t from, std::int64_t to);

    engine::Signal<> budget_pressed;
    engine::Signal<> stats_pressed;

    // The gap between the row's items at the current width.
    float cell_gap() const;

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
    void draw(engine::ui::Canvas& canvas) override;

private:
    // The row's minimum width less its gaps, and how many gaps it has.
    float row_items_width() const;
    float gaps() const;

    engine::ui::HBoxContainer* row_ = nullptr;
    engine::ui::Label* money_ = nullptr;
    engine::ui::Label* rate_ = nullptr;
    engine::ui::Label* population_ = nullptr;
    engine::ui::Label* happiness_ = nullptr;
    engine::ui::Control* money_cell_ = nullptr;
    engine::ui::Control* gauge_cell_ = nullptr;
    DemandBars* demand_ = nullptr;
    float progress_ = -1.0f;
    std::uint64_t draws_ = 0;
};

}  // namespace quarrow
