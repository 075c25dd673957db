// Laying out and drawing a screen of 200 interface controls: the frame
// when nothing changed (the usual case), one text changing, hovering, and
// a full rebuild.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/resources.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/flow_container.hpp"
#include "engine/scene/ui/grid_container.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/margin_container.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/scroll_container.hpp"
#include "engine/scene/ui/svg_rasterizer.hpp"
#include "engine/scene/ui/theme.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

// Times the interface on one made-up screen of 200 controls. Every benchmark builds its own screen
// ahead of its loop, and the constructor ends with an interface update, so first layout and
// drawing stay out of the figures. The loops differ in what they disturb before updating: nothing,
// one label, one toggle button, the pointer or the theme on the top container. One loop runs the
// tree's frame step in place of a direct update.
const char* ICON =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
    "stroke=\"#fff\" stroke-width=\"2\" stroke-linecap=\"round\"><path d=\"M4 20 L12 4 L20 20 Z\"/></svg>";

// A HUD-like screen: a top strip of figures, a toolbar of icon buttons in
// a scrolling row, a sheet with a grid of rows, and a flow of chips.
struct Screen200 {
    SceneTree tree;
    // Built from a reference to the tree, so it is declared after it and destroyed before it.
    std::unique_ptr<Gui> gui;
    Label* money = nullptr;
    Button* first_tool = nullptr;
    // Kept by hand beside each add, and it also decides how many tool buttons are made, so a
    // control added without its increment pushes the real total above 200.
    int controls = 0;

    Screen200() {
        DisplayInfo d;
        d.size = {1280, 720};
        d.safe_area = Rect2(0, 0, 1280, 720);
        tree.set_display(d);
        gui = std::make_unique<Gui>(tree);

        auto theme = std::make_shared<Theme>();
        theme->default_font = Font::load(Resources::path("app/ui/fonts/Inter-Regular.otf"), {{"tnum", 1}});
        theme->default_font_size = 13;
        // The lambda is called on the spot because the shadow fields can only be set once the flat
        // box exists.
        theme->set_stylebox("PanelContainer", "panel", [] {
            auto b = StyleBox::flat(Color::rgba(0x18212b, 0xe6), 12.0f, 6.0f);
            b->shadow_color = Color::black(0.25f);
            b->shadow_size = 6.0f;
            b->shadow_offset = {0.0f, 2.0f};
            return b;
        }());
        theme->set_stylebox("Button", "normal", StyleBox::flat(Color::white(0.08f), 10.0f, 6.0f, 12.0f));
        theme->set_stylebox("Button", "hover", StyleBox::flat(Color::white(0.14f), 10.0f, 6.0f, 12.0f));
        auto img = SvgRasterizer::rasterize(ICON, 4.0f);
        auto icon = img ? Sprite::from_image(*img, {20, 20}) : nullptr;

        auto* root = tree.root().add<MarginContainer>("Safe");
        root->set_theme(theme);
        root->set_margin_all(8);
        root->set_anchors_and_offsets_preset(Preset::FullRect);
        auto* col = root->add<VBoxContainer>();
        controls += 2;

        auto* top = col->add<PanelContainer>("Top");
        auto* strip = top->add<HBoxContainer>();
        controls += 2;
        for (int i = 0; i < 12; ++i) {
            auto* cell = strip->add<VBoxContainer>();
            auto* value = cell->add<Label>(std::string("$").append(std::to_string(70000 + i * 1234)));
            cell->add<Label>("caption")->add_theme_font_size_override("font_size", 11);
            // Only the first figure is kept, starting at "$70000"; the text benchmark rewrites
            // this label.
            if (i == 0) money = value;
            controls += 3;
        }

        auto* middle = col->add<HBoxContainer>();
        // The middle row takes the height left over, which pushes the toolbar to the bottom of the
        // screen, where the hover benchmark moves its pointer.
        middle->set_size_flags_vertical(SizeFlags::ExpandFill);
        auto* sheet = middle->add<PanelContainer>("Sheet");
        auto* grid = sheet->add<GridContainer>(4);
        controls += 3;
        for (int i = 0; i < 60; ++i) {
            grid->add<Label>(i % 4 == 0 ? "Road upkeep" : std::to_string(i * 997));
            ++controls;
        }
        auto* chips = middle->add<HFlowContainer>();
        chips->set_size_flags_horizontal(SizeFlags::ExpandFill);
        ++controls;
        for (int i = 0; i < 30; ++i) {
            chips->add<Button>("Chip " + std::to_string(i));
            ++controls;
        }

        auto* bar = col->add<PanelContainer>("Toolbar");
        auto* scroll = bar->add<ScrollContainer>();
        scroll->set_vertical_mode(ScrollContainer::ScrollMode::Disabled);
        scroll->set_custom_minimum_size({0, 60});
        auto* row = scroll->add<HBoxContainer>();
        controls += 3;
        // Fills up to exactly 200. The parts above come to 137 (4 containers, 36 in the strip, 63
        // for the sheet side, 31 for the chips, 3 for the bar), so 63 buttons follow. If those
        // parts ever reached 200 by themselves, no button would be made and first_tool would stay
        // null, which the toggle benchmark dereferences.
        while (controls < 200) {
            auto* b = row->add<Button>("Tool");
            b->set_icon(icon);
            b->set_toggle_mode(true);
            if (first_tool == nullptr) first_tool = b;
            ++controls;
        }
        gui->update();
    }
    // Drops the interface explicitly while the tree and its controls still exist.
    ~Screen200() { gui.reset(); }
};

// The baseline for the other update loops: it calls only the interface's update, without the
// tree's step. The counters are read once after the loop, so they cost no measured time.
void BM_UiFrameNothingChanged(benchmark::State& state) {
    Screen200 s;
    for (auto _ : state) {
        s.gui->update();
        benchmark::DoNotOptimize(s.gui->default_layer().draw_list().version());
    }
    state.counters["controls"] = s.controls;
    state.counters["vertices"] = static_cast<double>(s.gui->default_layer().draw_list().vertices().size());
}
BENCHMARK(BM_UiFrameNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_UiFrameWithTheTreeStep(benchmark::State& state) {
    // The whole frame of an idle screen: the tree's step (process, deferred
    // calls) and the interface's update.
    Screen200 s;
    // The step is a fixed sixtieth of a second, however fast the loop really runs.
    for (auto _ : state) s.tree.frame(1.0 / 60.0);
}
BENCHMARK(BM_UiFrameWithTheTreeStep)->Unit(benchmark::kMicrosecond);

void BM_UiFrameOneTextChanges(benchmark::State& state) {
    Screen200 s;
    int money = 70000;
    for (auto _ : state) {
        // Incrementing first makes even the first pass differ from the "$70000" already shown, and
        // each later text differs from the one before. The text stays six characters long until
        // 100000, which takes 30,000 iterations.
        s.money->set_text(std::string("$").append(std::to_string(++money)));
        s.gui->update();
    }
}
BENCHMARK(BM_UiFrameOneTextChanges)->Unit(benchmark::kMicrosecond);

void BM_UiFrameToggleOneButton(benchmark::State& state) {
    Screen200 s;
    bool on = false;
    for (auto _ : state) {
        // The assignment inside the argument flips the state on each pass (true, false, true), so
        // the button never receives the value it already has.
        s.first_tool->set_pressed_no_signal(on = !on);
        s.gui->update();
    }
}
BENCHMARK(BM_UiFrameToggleOneButton)->Unit(benchmark::kMicrosecond);

void BM_UiHoverMotion(benchmark::State& state) {
    Screen200 s;
    float x = 0.0f;
    for (auto _ : state) {
        // Steps 7 units a frame through 7, 14 and so on up to 1204, the first value above 1200,
        // then starts again at 0. The pointer thus moves on every pass, though not every move
        // reaches a new button.
        x = x > 1200.0f ? 0.0f : x + 7.0f;
        s.tree.push_input(InputEvent::mouse_motion({x, 680.0f}, {7.0f, 0.0f}));
        s.gui->update();
    }
}
BENCHMARK(BM_UiHoverMotion)->Unit(benchmark::kMicrosecond);

void BM_UiFullRebuild(benchmark::State& state) {
    Screen200 s;
    // The constructor adds "Safe" directly under the tree's root as a margin container and gives
    // it the theme, so setting the theme here reaches the whole screen. Renaming it there would
    // make this lookup fail.
    auto* safe = dynamic_cast<Control*>(s.tree.root().find_child("Safe", false));
    for (auto _ : state) {
        // A theme change redraws and lays out every control.
        safe->set_theme(safe->theme());
        s.gui->update();
    }
}
BENCHMARK(BM_UiFullRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
