// Laying out and drawing a screen of about 200 kit controls: the toolbar,
// chip rows, wheel items, labels and an open sheet, as a busy HUD has them.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "app/ui/ui_sheet.hpp"
#include "app/ui/ui_tokens.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "app/ui/ui_wheel_item.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace {

using namespace quarrow;
using engine::ui::Control;

// Times a full HUD made of the game's own kit controls. The constructor assembles the screen from
// top to bottom in one column and runs a first frame, and frame() is the unit of work that the
// benchmarks repeat. Two of them build the screen before the loop and time only frames, one idle
// and one with the pointer moving over the stored chips; the third times the construction itself.
struct Screen {
    engine::SceneTree tree;
    std::unique_ptr<engine::ui::Gui> gui;
    // Only reported, never used to build anything. It is added up by hand and ends at 230: 26
    // figures, 108 for the chip rows, 21 for the wheel, 49 for the sheet's rows, 8 for the sheet
    // and 18 for the toolbar. A changed loop bound needs its sum changed too.
    std::size_t controls = 0;
    // Plain pointers to chips that belong to the tree, in the order of creation: 24 per row, so
    // the first row holds indices 0 to 23.
    std::vector<engine::ui::Button*> chips;

    Screen() {
        engine::DisplayInfo d;
        d.size = {1280, 800};
        d.safe_area = engine::Rect2(0, 0, 1280, 800);
        tree.set_display(d);
        gui = std::make_unique<engine::ui::Gui>(tree);
        auto* root = tree.root().add<Control>("Hud");
        root->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect);
        UiTokens::apply(root);
        auto* column = root->add<engine::ui::VBoxContainer>("Column");
        column->set_anchors_and_offsets_preset(engine::ui::Preset::FullRect, UiKit::GUTTER);

        // Figures at the top.
        auto* figures = column->add<engine::ui::PanelContainer>("Figures");
        auto* figure_row = figures->add<engine::ui::HBoxContainer>();
        for (int i = 0; i < 12; ++i) {
            figure_row->add_child(UiKit::label(std::string("$").append(UiKit::thousands(70000 + i * 1234)), UiTokens::MONEY));
            figure_row->add_child(UiKit::divider());
        }
        controls += 2 + 24;

        // Four rows of chips.
        const char* icons[] = {"homes", "shops", "industry", "unzone", "low", "medium", "high", "paint_brush"};
        for (int r = 0; r < 4; ++r) {
            auto* panel = column->add<engine::ui::PanelContainer>();
            auto* row = panel->add_child(UiKit::scroll_row());
            row->set_custom_minimum_size({0, 56});
            for (int i = 0; i < 24; ++i) {
                // Chips go into the box that the scroll row provides, not into the row itself;
                // panel, row and box are the 3 added to the count below.
                auto* c = UiKit::row_box(*row)->add_child(UiKit::chip("Chip " + std::to_string(i), icons[i % 8]));
                // Locks chips 0, 5, 10, 15 and 20 of each row, so both looks are drawn.
                if (i % 5 == 0) UiKit::set_locked(*c, true);
                chips.push_back(c);
            }
            controls += 3 + 24;
        }

        // The wheel.
        auto* wheel = column->add<engine::ui::HBoxContainer>("Wheel");
        const char* views[] = {"power", "water", "sewage", "waste", "health", "police", "fire", "schools", "parks",
                               "deathcare"};
        // Ten views over twenty items show each view twice, and as ten is even, a view keeps its
        // caption: items 3 and 13 are both "Land value" with "waste".
        for (int i = 0; i < 20; ++i) wheel->add<UiWheelItem>(i % 2 ? "Land value" : "Garbage collection", views[i % 10]);
        controls += 1 + 20;

        // An open sheet with rows of figures.
        auto body = std::make_unique<engine::ui::VBoxContainer>("Rows");
        for (int i = 0; i < 16; ++i) {
            auto* line = body->add<engine::ui::HBoxContainer>();
            line->add_child(UiKit::label("Line " + std::to_string(i)));
            // Runs from 0 down to -18510, so all lines but the first show a negative figure.
            line->add_child(UiKit::label(UiKit::thousands(-1234 * i), UiTokens::BODY, 0.8f));
        }
        controls += 1 + 48;
        // The rows must be complete by now, since the move hands them to the sheet and leaves body
        // null.
        auto* sheet = column->add<UiSheet>("Budget", std::move(body));
        sheet->set_size_flags_vertical(engine::ui::SizeFlags::ExpandFill);
        controls += 8;

        // The toolbar.
        auto* bar = column->add<engine::ui::PanelContainer>("Toolbar");
        auto* tools = bar->add<engine::ui::HBoxContainer>();
        const char* tool_icons[] = {"road", "zone", "services", "transport", "bulldoze", "more", "undo", "redo"};
        for (int i = 0; i < 16; ++i) tools->add_child(UiKit::tool_button("Tool", tool_icons[i % 8]));
        controls += 2 + 16;
        // Gives the chips their positions before a benchmark reads them, and puts the first layout
        // into the cost of building.
        frame();
    }

    void frame() {
        tree.frame(1.0 / 60.0);
        gui->update();
    }
};

// Nothing changes between frames: layout and the draw list are kept.
void BM_KitScreenUnchanged(benchmark::State& state) {
    Screen s;
    // With the constructor's own frame this makes four before timing starts, so work left over
    // from the build is not counted as idle cost.
    for (int i = 0; i < 3; ++i) s.frame();
    for (auto _ : state) {
        s.frame();
        benchmark::DoNotOptimize(s.gui->default_layer().draw_list().version());
    }
    state.counters["controls"] = static_cast<double>(s.controls);
    state.counters["vertices"] = static_cast<double>(s.gui->default_layer().draw_list().vertices().size());
}
BENCHMARK(BM_KitScreenUnchanged)->Unit(benchmark::kMicrosecond);

// The pointer moves from chip to chip: two chips redraw and the list is
// put together again.
void BM_KitScreenHover(benchmark::State& state) {
    Screen s;
    s.frame();
    std::size_t k = 0;
    for (auto _ : state) {
        // Cycles through the first 12 chips of the top row, so consecutive passes always aim at
        // different chips. Chips 0, 5 and 10 among them are locked.
        const engine::ui::Button* c = s.chips[k++ % 12];
        // The position is read afresh on each pass, so the pointer follows the chip if the layout
        // moves it; the offset puts it just inside the corner.
        const glm::vec2 at = c->global_rect().position + glm::vec2(10, 10);
        s.tree.push_input(engine::InputEvent::mouse_motion(at, {1, 0}));
        s.frame();
    }
}
BENCHMARK(BM_KitScreenHover)->Unit(benchmark::kMicrosecond);

// Building the screen and its first layout and drawing.
void BM_KitScreenBuild(benchmark::State& state) {
    for (auto _ : state) {
        // The screen lives for one pass, so tearing down the interface and the tree is timed along
        // with building them.
        Screen s;
        benchmark::DoNotOptimize(s.gui->default_layer().draw_list().vertices().size());
    }
}
BENCHMARK(BM_KitScreenBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
