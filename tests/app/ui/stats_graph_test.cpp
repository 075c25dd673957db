// The statistics graph: its value grid, and picking by pointer and finger.
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/stats_graph.hpp"
#include "app/ui/ui_tokens.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

TEST(StatsGraphGrid, NiceSteps) {
    struct Case {
        double raw, step;
    };
    for (const Case c : {Case{0.0, 1.0}, Case{0.5, 1.0}, Case{1.0, 1.0}, Case{1.5, 2.0}, Case{2.5, 5.0}, Case{7.0, 10.0},
                         Case{10.0, 10.0}, Case{12.0, 20.0}, Case{182.5, 200.0}, Case{500.0, 500.0},
                         Case{501.0, 1000.0}}) {
        EXPECT_DOUBLE_EQ(StatsGraph::nice_step(c.raw), c.step) << c.raw;
    }
}

TEST(StatsGraphGrid, RangesAndGridSteps) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> values;
        bool from_zero;
        bool fixed;
        double low, high, step;
    };
    // The span is cut in four, the quarter is made a nice step, and the ends move out to multiples
    // of it. For 0 to 730, 730 / 4 = 182.5 gives 200, so the top becomes 800. A fixed range is
    // widened by values beyond it but keeps the plain quarter: (1500 + 1000) / 4 = 625.
    const std::vector<Case> cases{
        {"no samples", {}, true, false, 0.0, 1.0, 1.0},
        {"0 to 730", {0, 365, 730}, true, false, 0.0, 800.0, 200.0},
        {"-30 to 10", {-30, 10}, true, false, -30.0, 10.0, 10.0},
        {"100 to 140 from zero", {100, 140}, true, false, 0.0, 150.0, 50.0},
        {"100 to 140 alone", {100, 140}, false, false, 100.0, 140.0, 10.0},
        {"one flat value", {0, 0}, true, false, 0.0, 1.0, 1.0},
        {"demand", {-200, 350}, true, true, -1000.0, 1000.0, 500.0},
        {"demand beyond", {-200, 1500}, true, true, -1000.0, 1500.0, 625.0},
    };
    for (const Case& c : cases) {
        StatsGraph g;
        g.from_zero = c.from_zero;
        if (c.fixed) g.fixed_range.emplace(-1000.0, 1000.0);
        if (!c.values.empty()) g.set_lines({{c.values, UiTokens::ACCENT}});
        const auto [low, high] = g.value_range();
        EXPECT_DOUBLE_EQ(low, c.low) << c.what;
        EXPECT_DOUBLE_EQ(high, c.high) << c.what;
        EXPECT_DOUBLE_EQ(g.grid_step(), c.step) << c.what;
    }
}

class StatsGraphTest : public engine::ui::testing::UiTest {
protected:
    StatsGraphTest() {
        graph = add<StatsGraph>();
        graph->set_position({0.0f, 0.0f});
        // Twenty samples leave 19 gaps over 190 pixels, so sample k lies at x = 58 + 10k. The
        // picks expected in the tests below rest on this size.
        graph->set_size({258.0f, 212.0f});  // a plot of 190 x 180 from (58, 10)
        graph->picked.connect([this](int k) { heard.push_back(k); });
        std::vector<std::int32_t> v(20);
        for (int k = 0; k < 20; ++k) v[static_cast<std::size_t>(k)] = k * 10;
        graph->set_lines({{v, UiTokens::ACCENT}, {v, UiTokens::VIOLET}});
        frame();
    }
    StatsGraph* graph = nullptr;
    std::vector<int> heard;
};

TEST_F(StatsGraphTest, APointInThePlotPicksTheNearestSample) {
    const engine::Rect2 plot = graph->plot_rect();
    EXPECT_EQ(plot, engine::Rect2(58.0f, 10.0f, 190.0f, 180.0f));
    struct Case {
        glm::vec2 at;
        int pick;
    };
    // x = 153 is (153 - 58) / 10 = 9.5 samples in and rounds up to 10, while 62 is 0.4 in and
    // rounds to 0. Left of, below or above the plot gives -1.
    for (const Case c : {Case{{58.0f, 50.0f}, 0}, Case{{248.0f, 50.0f}, 19}, Case{{153.0f, 50.0f}, 10},
                         Case{{62.0f, 50.0f}, 0}, Case{{258.0f, 20.0f}, 19},  // the right padding still picks
                         Case{{30.0f, 50.0f}, -1}, Case{{100.0f, 195.0f}, -1}, Case{{100.0f, 5.0f}, -1}}) {
        EXPECT_EQ(graph->pick_at(c.at), c.pick) << c.at.x << "," << c.at.y;
    }
    // Unlike pick_at, sample_at clamps to the first or last sample and has no answer for outside.
    EXPECT_EQ(graph->sample_at(-100.0f), 0);
    EXPECT_EQ(graph->sample_at(1000.0f), 19);
}

TEST_F(StatsGraphTest, PressesAndDragsPickAndTellOnlyOfChanges) {
    // The mouse: a press, a move with the button held, and a move outside.
    press({58.0f, 50.0f});
    move({60.0f, 50.0f}, {2.0f, 0.0f}, 1u);  // still sample 0
    move({153.0f, 50.0f}, {93.0f, 0.0f}, 1u);
    release({153.0f, 50.0f});
    EXPECT_EQ(graph->pick(), 10);
    move({248.0f, 50.0f}, {95.0f, 0.0f}, 0u);  // no button: no pick
    EXPECT_EQ(graph->pick(), 10);
    // A finger: down, then dragged out of the plot.
    finger(1, true, {248.0f, 40.0f});
    EXPECT_EQ(graph->pick(), 19);
    finger_drag(1, {20.0f, 40.0f}, {-228.0f, 0.0f});
    finger(1, false, {20.0f, 40.0f});
    EXPECT_EQ(graph->pick(), -1);
    // Four signals for all the moves above: the step from 58 to 60 stayed on sample 0, and neither
    // the release nor the move without a button changed the pick.
    EXPECT_EQ(heard, (std::vector<int>{0, 10, 19, -1}));

    // Fewer samples than the pick: it goes.
    graph->pick_at({248.0f, 50.0f});
    // The pick of 19 just made was heard too, so the list is emptied to leave only what set_lines
    // causes.
    heard.clear();
    graph->set_lines({{{1, 2, 3}, UiTokens::ACCENT}});
    EXPECT_EQ(graph->pick(), -1);
    EXPECT_EQ(heard, (std::vector<int>{-1}));
    // One sample: every point in the plot picks it.
    graph->set_lines({{{7}, UiTokens::ACCENT}});
    EXPECT_EQ(graph->pick_at({70.0f, 50.0f}), 0);
    graph->clear_pick();
    graph->clear_pick();
    // The second clear_pick finds nothing picked and stays silent, so -1 comes once after the 0.
    EXPECT_EQ(heard, (std::vector<int>{-1, 0, -1}));
}

}  // namespace
}  // namespace quarrow
