// The frame with the statistics sheet open on a graph of the full history
// (480 samples, the "All" span): a new sample drawn, a drag across the
// graph, and a frame in which nothing changed. The sheet's share of a
// frame should stay well under a millisecond of CPU.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/stats/city_stats.hpp"
#include "app/ui/stats_graph.hpp"
#include "app/ui/stats_panel.hpp"
#include "app/ui/ui_sheet.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"

namespace {

using namespace quarrow;

struct StatsScreen {
    engine::SceneTree tree;
    std::unique_ptr<engine::ui::Gui> gui;
    CityStats stats;
    StatsPanel* panel = nullptr;
    int next = 0;

    StatsScreen() {
        engine::DisplayInfo d;
        d.size = {1280, 800};
        d.safe_area = engine::Rect2(0, 0, 1280, 800);
        tree.set_display(d);
        gui = std::make_unique<engine::ui::Gui>(tree);
        auto* root = tree.root().add<engine::ui::Control>("Hud");
        root->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        UiTokens::apply(root);
        auto content = std::make_unique<StatsPanel>();
        panel = content.get();
        auto* sheet = root->add<UiSheet>("Statistics", std::move(content));
        sheet->set_position({360.0f, 400.0f});
        sheet->set_custom_minimum_size({560.0f, 400.0f});
        panel->set_max_width(544.0f);
        panel->set_max_height(340.0f);
        while (stats.count() < CityStats::CAP) push();
        panel->bind(stats);
        panel->set_span(2);
        for (int i = 0; i < 3; ++i) frame();
    }
    // A sample of every series, wandering.
    void push() {
        std::vector<std::int32_t> v(CityStats::SERIES.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int32_t>((next * 37 + static_cast<int>(i) * 101) % 5000 + next * 10);
        ++next;
        stats.push(v, static_cast<std::int64_t>(next) * CityStats::EVERY);
    }
    void frame() {
        tree.frame(1.0 / 60.0);
        gui->update();
    }
};

// The history moves on: the graph and the legend are drawn again.
void BM_StatsSheetNewSample(benchmark::State& state) {
    StatsScreen s;
    for (auto _ : state) {
        s.push();
        s.panel->refresh();
        s.frame();
    }
    state.counters["samples"] = s.panel->graph_control()->samples();
    state.counters["draws"] = static_cast<double>(s.panel->graph_control()->draw_count());
}
BENCHMARK(BM_StatsSheetNewSample)->Unit(benchmark::kMicrosecond);

// A finger drags across the graph: a new pick, the legend and the graph.
void BM_StatsSheetDrag(benchmark::State& state) {
    StatsScreen s;
    StatsGraph& g = *s.panel->graph_control();
    const engine::Rect2 plot = g.plot_rect();
    const glm::vec2 at = g.global_position() + plot.position + glm::vec2(0.0f, plot.size.y * 0.5f);
    (void)s.tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, at));
    int k = 0;
    for (auto _ : state) {
        const float x = plot.size.x * static_cast<float>(k++ % 97) / 96.0f;
        (void)s.tree.push_input(engine::InputEvent::mouse_motion(at + glm::vec2(x, 0.0f), {1.0f, 0.0f}, 1u));
        s.frame();
    }
    (void)s.tree.push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, at));
    state.counters["draws"] = static_cast<double>(g.draw_count());
}
BENCHMARK(BM_StatsSheetDrag)->Unit(benchmark::kMicrosecond);

// Nothing changed: the clock's refreshes find the same history.
void BM_StatsSheetUnchanged(benchmark::State& state) {
    StatsScreen s;
    for (auto _ : state) {
        s.panel->refresh();
        s.frame();
    }
}
BENCHMARK(BM_StatsSheetUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
