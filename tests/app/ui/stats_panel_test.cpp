// The statistics sheet's content: topics and spans over the city's history,
// the legend and its dates, the value texts, and picking inside the
// scrolling sheet.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/stats/city_stats.hpp"
#include "app/ui/stats_graph.hpp"
#include "app/ui/stats_panel.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using Unit = StatsPanel::Unit;

TEST(StatsPanelTexts, ValuesAndAxisLabels) {
    struct Case {
        double value;
        Unit unit;
        const char* legend;
        const char* axis;
    };
    // Percentages come in hundredths of a percent (1250 is 12.5%), demand in thousandths of the
    // whole (500 is +50%, and 254 is cut to +25%). The legend writes numbers out in full, while
    // the axis shortens thousands to k and millions to M with at most one decimal, so 12480 reads
    // 12.5k. A demand of zero has a plus sign in the legend but is a bare 0 on the axis.
    for (const Case c : {
             Case{1250, Unit::PERCENT, "12.5%", "12.5%"},
             Case{5000, Unit::PERCENT, "50.0%", "50%"},
             Case{0, Unit::PERCENT, "0.0%", "0%"},
             Case{1500000, Unit::MONEY, "$1,500,000", "$1.5M"},
             Case{-2000, Unit::MONEY, "-$2,000", "-$2k"},
             Case{250000, Unit::MONEY, "$250,000", "$250k"},
             Case{2500, Unit::MONEY, "$2,500", "$2.5k"},
             Case{999, Unit::COUNT, "999", "999"},
             Case{12480, Unit::COUNT, "12,480", "12.5k"},
             Case{2000000, Unit::COUNT, "2,000,000", "2M"},
             Case{0, Unit::DEMAND, "+0%", "0"},
             Case{500, Unit::DEMAND, "+50%", "+50%"},
             Case{-1000, Unit::DEMAND, "-100%", "-100%"},
             Case{254, Unit::DEMAND, "+25%", "+25%"},
         }) {
        EXPECT_EQ(StatsPanel::format_value(c.value, c.unit), c.legend) << c.value;
        EXPECT_EQ(StatsPanel::format_axis(c.value, c.unit), c.axis) << c.value;
    }
}

TEST(StatsPanelTexts, TheAgeOfASample) {
    struct Case {
        std::int64_t ticks;
        const char* text;
    };
    // A week is 60 ticks, a month 240 and a year 2880. Months are rounded to the nearest: 2820 /
    // 240 = 11.75 reads 12 months. Years take over at 5760 ticks, so 5700 (23.75 months) still
    // reads 24 months ago.
    for (const Case c : {Case{0, "Now"}, Case{60, "1 week ago"}, Case{120, "2 weeks ago"}, Case{180, "3 weeks ago"},
                         Case{240, "1 month ago"}, Case{480, "2 months ago"}, Case{2820, "12 months ago"},
                         Case{5700, "24 months ago"}, Case{5760, "2.0 years ago"}, Case{7200, "2.5 years ago"}}) {
        EXPECT_EQ(StatsPanel::age_text(c.ticks), c.text) << c.ticks;
    }
    EXPECT_EQ(StatsPanel::empty_text(), "No history yet: the first sample comes after 15 s of play");
}

// Samples every 60 ticks: the population k x 100, the households k x 30.
void sample(CityStats& stats, int k, int scale = 1) {
    // Every push carries one value for each series, in the order of SERIES, so the vector is sized
    // from it and the series not set here stay 0.
    std::vector<std::int32_t> v(CityStats::SERIES.size(), 0);
    v[static_cast<std::size_t>(CityStats::index("population"))] = k * 100 * scale;
    v[static_cast<std::size_t>(CityStats::index("households"))] = k * 30 * scale;
    v[static_cast<std::size_t>(CityStats::index("demand_r"))] = 400;
    // The scale changes the values but not the tick. Two histories with different scales can
    // therefore agree in count and last tick, which the refresh test below needs.
    stats.push(v, static_cast<std::int64_t>(k) * CityStats::EVERY);
}

class StatsPanelTest : public engine::ui::testing::UiTest {
protected:
    // The panel is bound while the history is still empty. Tests that push samples later call
    // refresh, or change the span, before they read the panel.
    StatsPanelTest() : UiTest({800, 600}) {
        panel = add<StatsPanel>();
        panel->set_max_width(560.0f);
        panel->set_max_height(420.0f);
        panel->bind(stats);
        frame();
    }
    StatsGraph& graph() const { return *panel->graph_control(); }
    std::string value(int i) const { return panel->legend_value(i) ? panel->legend_value(i)->text() : "<none>"; }

    CityStats stats;
    StatsPanel* panel = nullptr;
};

TEST_F(StatsPanelTest, WithoutSamplesTheGraphSaysWhenTheFirstComes) {
    EXPECT_EQ(panel->graph(), 0);
    EXPECT_EQ(panel->span(), 0);
    EXPECT_TRUE(panel->topic_chip(0)->is_pressed());
    EXPECT_FALSE(panel->topic_chip(1)->is_pressed());
    EXPECT_TRUE(panel->span_chip(0)->is_pressed());
    EXPECT_EQ(graph().samples(), 0);
    EXPECT_EQ(graph().empty_text, StatsPanel::empty_text());
    EXPECT_EQ(panel->when_label()->text(), "");
    // A row without a sample shows a dash, which keeps it apart from a real value of zero.
    EXPECT_EQ(value(0), "-");
    EXPECT_EQ(value(1), "-");
    EXPECT_EQ(panel->legend_name(0)->text(), "Population");
    EXPECT_EQ(panel->legend_name(1)->text(), "Households");
    EXPECT_EQ(graph().value_range(), (std::pair<double, double>(0.0, 1.0)));
    EXPECT_DOUBLE_EQ(graph().grid_step(), 1.0);

    // One sample: a dot, no left label, the legend reads it, dated now.
    sample(stats, 1);
    panel->refresh();
    EXPECT_EQ(graph().samples(), 1);
    EXPECT_EQ(graph().left_label, "");
    EXPECT_EQ(graph().right_label, "now");
    EXPECT_EQ(value(0), "100");
    EXPECT_EQ(value(1), "30");
    EXPECT_EQ(panel->when_label()->text(), "Now");
}

TEST_F(StatsPanelTest, SpansShowTheirShareOfTheHistoryAndPicksReadTheLegend) {
    // The newest sample is k = 200, with a population of 20,000 and 6,000 households.
    for (int k = 1; k <= 200; ++k) sample(stats, k);
    panel->refresh();
    struct Case {
        int span;
        int samples;
        const char* left;
    };
    // The first sample shown is (samples - 1) x 60 ticks older than the newest.
    for (const Case c : {Case{0, 48, "12 months ago"}, Case{1, 144, "3.0 years ago"}, Case{2, 200, "4.1 years ago"}}) {
        panel->set_span(c.span);
        // The longest span asks for the full capacity, whatever the history holds, and the graph
        // then shows only the 200 samples there are.
        EXPECT_EQ(panel->span_samples(), c.span == 2 ? CityStats::CAP : c.samples);
        EXPECT_EQ(graph().samples(), c.samples) << c.span;
        EXPECT_EQ(graph().left_label, c.left) << c.span;
        EXPECT_TRUE(panel->span_chip(c.span)->is_pressed());
        EXPECT_EQ(value(0), "20,000");  // the newest
    }
    panel->set_span(0);
    // The newest sample less a week, then a month, picked.
    const engine::Rect2 plot = graph().plot_rect();
    // 48 samples have 47 gaps between them, so one gap in from the right edge is index 46. That is
    // k = 199, hence 19,900 people and 199 x 30 = 5,970 households.
    graph().pick_at({plot.end().x - plot.size.x / 47.0f, plot.position.y + 5.0f});
    EXPECT_EQ(graph().pick(), 46);
    EXPECT_EQ(panel->when_label()->text(), "1 week ago");
    EXPECT_EQ(value(0), "19,900");
    EXPECT_EQ(value(1), "5,970");
    // Four gaps are 4 x 60 = 240 ticks, the first age told in months.
    graph().pick_at({plot.end().x - 4.0f * plot.size.x / 47.0f, plot.position.y + 5.0f});
    EXPECT_EQ(panel->when_label()->text(), "1 month ago");
    // Another span or topic drops the pick.
    panel->set_span(1);
    EXPECT_EQ(graph().pick(), -1);
    EXPECT_EQ(panel->when_label()->text(), "Now");
    graph().pick_at({plot.position.x, plot.position.y + 5.0f});
    EXPECT_EQ(graph().pick(), 0);
    panel->show_graph(4);
    EXPECT_EQ(graph().pick(), -1);
    EXPECT_EQ(panel->legend_name(2)->text(), "Industry");
    EXPECT_EQ(value(0), "+40%");
    // Demand keeps its fixed range: grid lines at -100 %, -50 %, 0, +50 %, +100 %.
    EXPECT_EQ(graph().value_range(), (std::pair<double, double>(-1000.0, 1000.0)));
    EXPECT_DOUBLE_EQ(graph().grid_step(), 500.0);
    // Tapping the chosen chip again keeps it chosen; another chip takes over.
    for (const int chip : {4, 4, 1}) {
        const engine::Rect2 r = panel->topic_chip(chip)->global_rect();
        tap(r.position + r.size * 0.5f);
        frame();
        EXPECT_EQ(panel->graph(), chip);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(panel->topic_chip(k)->is_pressed(), k == chip) << chip << " " << k;
    }
    // Out of the list: clamped.
    panel->show_graph(99);
    // There are seven topics, so the highest index is 6. Its graph has a single line, which is why
    // the second legend row is null.
    EXPECT_EQ(panel->graph(), 6);
    EXPECT_EQ(panel->legend_name(0)->text(), "Congested roads");
    EXPECT_EQ(panel->legend_value(1), nullptr);
    panel->set_span(-3);
    EXPECT_EQ(panel->span(), 0);
}

TEST_F(StatsPanelTest, ARefreshRedrawsOnlyForANewHistoryButAlwaysForANewCity) {
    for (int k = 1; k <= 3; ++k) sample(stats, k);
    panel->refresh();
    // The test compares with this count and not with a fixed number, since binding and the first
    // refresh may have drawn already.
    const std::int64_t drawn = panel->redraw_count();
    panel->refresh();
    EXPECT_EQ(panel->redraw_count(), drawn);
    sample(stats, 4);
    panel->refresh();
    EXPECT_EQ(panel->redraw_count(), drawn + 1);
    EXPECT_EQ(value(0), "400");
    // A new city whose history has reached the same count and tick.
    stats.clear();
    // Four samples ending at tick 240 again, but three times as large. A refresh comparing only
    // count and last tick would take this for the old history and go on showing 400.
    for (int k = 1; k <= 4; ++k) sample(stats, k, 3);
    panel->refresh();
    EXPECT_EQ(value(0), "1,200");
    // The lines handed to the graph must be replaced too, not just the legend: the oldest sample
    // is now 1 x 100 x 3 = 300.
    EXPECT_EQ(graph().lines().front().values.front(), 300);
}

TEST_F(StatsPanelTest, ADragAcrossTheGraphPicksAndNeverScrollsTheSheet) {
    for (int k = 1; k <= 60; ++k) sample(stats, k);
    panel->refresh();
    // A short sheet, so that the content scrolls.
    panel->set_max_height(260.0f);
    frame();
    frame();
    // Without room to scroll, the check that the sheet stayed still would pass for nothing.
    ASSERT_GT(panel->scroll()->max_scroll().y, 0.0f);
    const engine::Rect2 plot = graph().plot_rect();
    // plot_rect is in the graph's own coordinates, as pick_at takes them, while pointer events go
    // through the whole interface and need global ones.
    const glm::vec2 at = graph().global_position() + plot.position;
    // The press must fall on the visible part of the shortened sheet, or it would not reach the
    // graph.
    ASSERT_TRUE(panel->scroll()->global_rect().has_point(at + glm::vec2(2.0f, 20.0f)));
    press(at + glm::vec2(2.0f, 20.0f));
    EXPECT_EQ(graph().pick(), 0);
    // Across and down more than the scrolling's dead zone.
    move(at + glm::vec2(plot.size.x * 0.5f, 40.0f), {plot.size.x * 0.5f, 20.0f}, 1u);
    move(at + glm::vec2(plot.size.x, 60.0f), {plot.size.x * 0.5f, 20.0f}, 1u);
    // The default span shows the last 48 of the 60 samples, so the right edge of the plot is index
    // 47.
    EXPECT_EQ(graph().pick(), 47);
    EXPECT_EQ(panel->scroll()->scroll_vertical(), 0.0f);
    release(at + glm::vec2(plot.size.x, 60.0f));
    EXPECT_EQ(graph().pick(), 47);
    // A drag on the chips still scrolls.
    const engine::Rect2 chips = panel->span_chip(0)->global_rect();
    const glm::vec2 from = chips.position + chips.size * 0.5f;
    press(from);
    // Dragging up by 30 pixels moves the content up, which makes the scroll offset grow.
    move(from - glm::vec2(0.0f, 30.0f), {0.0f, -30.0f}, 1u);
    release(from - glm::vec2(0.0f, 30.0f));
    EXPECT_GT(panel->scroll()->scroll_vertical(), 0.0f);
}

TEST_F(StatsPanelTest, TheGraphFitsTheRoomWithItsLegendBesideOrBelow) {
    struct Case {
        float width, height;
        int columns;
    };
    // The content is 20 narrower than the room: 480 gives 460 and still fits the legend beside the
    // graph, while 470 gives 450 and puts it below. A width of 200 would leave 180 and is raised
    // to 240.
    for (const Case c : {Case{560.0f, 420.0f, 2}, Case{480.0f, 420.0f, 2}, Case{470.0f, 420.0f, 1},
                         Case{374.0f, 700.0f, 1}, Case{200.0f, 300.0f, 1}}) {
        panel->set_max_width(c.width);
        panel->set_max_height(c.height);
        frame();
        const float w = std::clamp(c.width - 20.0f, 240.0f, 640.0f);
        const glm::vec2 g = graph().custom_minimum_size();
        EXPECT_EQ(panel->scroll()->custom_minimum_size().x, w) << c.width;
        // Beside the graph the legend takes SIDE from the width; below it, the graph has all but 8
        // pixels.
        EXPECT_EQ(g.x, c.columns == 2 ? w - StatsPanel::SIDE - 8.0f : w - 8.0f) << c.width;
        EXPECT_GE(g.y, 120.0f);
        EXPECT_LE(g.y, 280.0f);
        // The scrolling area keeps within the height less 20, though never under 120, so a room of
        // 300 allows at most 280.
        EXPECT_LE(panel->scroll()->custom_minimum_size().y, std::max(120.0f, c.height - 20.0f));
    }
}

}  // namespace
}  // namespace quarrow
