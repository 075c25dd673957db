// The first use of each of the map screen's tools, modes and panels, as a
// new player meets them: the game opened as it starts itself (the window,
// the first-launch screen that hands over at once, the main scene on a new
// map), played with the mouse (its events handed to the scene tree as the
// window hands them over), and the frames after the first press timed. Each
// iteration opens a new game, so every use is a first one; the driver's
// shader cache is turned off, as on a fresh install.
//
// The figure of a use is its worst frame (wall time of the whole frame:
// events, the scene's frame, drawing and the swap); the counters give the
// same frame's split (scene / draw), the frames' median, and the shader
// programs compiled and textures uploaded while the use went on.
//
// In a real window where DISPLAY is set (Xvfb will do), offscreen otherwise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/main/main_app.hpp"
#include "app/privacy/privacy_settings.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/info_views.hpp"
#include "app/ui/junction_prompt.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "engine/core/user_data.hpp"
#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/input_event.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/button.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double FRAME = 1.0 / 60.0;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Frame {
    double total = 0.0;  // ms
    double scene = 0.0;  // the tree's frame: events, processing, the interface
    double draw = 0.0;   // the renderer and the canvas, the swap
    std::size_t programs = 0;
    std::size_t textures = 0;
    std::size_t kinds = 0;     // kinds of draw met for the first time
    std::size_t prepared = 0;  // kinds made ready ahead
};

// The game as the executable opens it, in a user-data folder of its own.
class Game {
public:
    // Opened, then `settle` frames drawn after the map's first.
    explicit Game(int settle = 30) {
        folder_ = std::filesystem::temp_directory_path() / ("quarrow-first-use-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        engine::UserData::set_dir(folder_);
        (void)quarrow::PrivacySettings::complete_first_launch(quarrow::PrivacySettings::ADULT);
        quarrow::MainApp::Options o = quarrow::MainApp::game_options();
        o.size = {1280, 720};
        o.vsync = false;
        const char* x11 = std::getenv("DISPLAY");
        o.offscreen = x11 == nullptr || *x11 == '\0';
        o.scene.seeds = [] { return std::int64_t{1}; };
        auto made = quarrow::MainApp::open(std::move(o));
        if (!made.app) {
            std::fprintf(stderr, "first_use_bench: %s\n", made.error.c_str());
            std::exit(1);
        }
        app_ = std::move(made.app);
        // Until the main scene stands and its first frames are drawn.
        for (int i = 0; i < 240 && app_->main_scene() == nullptr; ++i) start_frame_ = std::max(start_frame_, step().total);
        start_frame_ = std::max(start_frame_, step().total);
        frames(settle);
    }
    // The longest frame until the map's first was drawn, ms.
    double start_frame() const { return start_frame_; }
    // Kinds of draw prepared so far.
    std::size_t prepared() const { return start_prepared_; }
    ~Game() {
        app_.reset();
        std::filesystem::remove_all(folder_);
    }

    quarrow::MainApp& app() const { return *app_; }
    quarrow::MainScene& scene() const { return app_->scene(); }
    quarrow::City& city() const { return scene().city; }

    // One frame as the game's loop runs it, timed in parts.
    Frame step() {
        Frame f;
        engine::SceneTree& tree = app_->tree();
        const auto t0 = Clock::now();
        app_->window().pump_events(tree);
        tree.frame(FRAME);
        f.scene = ms_since(t0);
        const auto t1 = Clock::now();
        app_->renderer().render(tree);
        app_->renderer().present(app_->window().drawable_size());
        app_->window().swap();
        f.draw = ms_since(t1);
        f.total = ms_since(t0);
        f.programs = app_->renderer().stats().program_builds;
        f.textures = app_->renderer().stats().texture_uploads + app_->canvas().texture_uploads();
        f.kinds = app_->renderer().stats().new_draw_kinds;
        f.prepared = app_->renderer().stats().prepared_kinds;
        start_prepared_ += f.prepared;
        if (recording_) log_.push_back(f);
        return f;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) (void)step();
    }

    void record(bool on) {
        recording_ = on;
        if (on) log_.clear();
    }
    const std::vector<Frame>& log() const { return log_; }

    // ---- the player's hands
    void click(glm::vec2 p) {
        move(p);
        frames(1);
        button(p, true);
        frames(1);
        button(p, false);
        frames(1);
    }
    // A press on a control; a control the game lacks ends the run with its name.
    void click(const engine::ui::Control* c, const char* what = "a control") {
        if (c == nullptr) {
            std::fprintf(stderr, "first_use_bench: the game has no %s\n", what);
            std::exit(1);
        }
        click(c->global_rect().position + c->global_rect().size * 0.5f);
    }
    // Events as the window hands them to the tree.
    void move(glm::vec2 p) {
        (void)app_->tree().push_input(engine::InputEvent::mouse_motion(p, p - mouse_));
        mouse_ = p;
    }
    void button(glm::vec2 p, bool down) {
        (void)app_->tree().push_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, down, p));
    }
    // The screen point of a plan point on the ground.
    glm::vec2 screen_of(glm::dvec2 p) const {
        const auto s = scene().rig()->project_sim(p.x, p.y, city().terrain.surface_at(p.x, p.y));
        return s.value_or(glm::vec2(640.0f, 300.0f));
    }
    // The inner end of the outside connection's stub, where a town starts.
    glm::dvec2 town_start() const {
        const knotwork::NodeId out = city().outside_node();
        const auto stub = city().network.get_segment(city().network.get_node(out)->segments.at(0));
        return city().node_position(stub->a == out ? stub->b : stub->a);
    }
    engine::ui::Button* toolbar_button(const char* name) const {
        return scene().toolbar()->find<engine::ui::Button>(name);
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<quarrow::MainApp> app_;
    glm::vec2 mouse_{0.0f};
    bool recording_ = false;
    std::vector<Frame> log_;
    double start_frame_ = 0.0;
    std::size_t start_prepared_ = 0;
};

// A first use: what is set up before it (not measured), then the presses
// whose frames, and SETTLE frames after them, are measured.
struct Use {
    std::function<void(Game&)> before;
    std::function<void(Game&)> use;
};
constexpr int SETTLE = 10;

void first_use(benchmark::State& state, const std::string& name, const Use& u) {
    // A new player's machine has no compiled shaders kept from earlier runs.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    double worst_sum = 0.0, scene_sum = 0.0, draw_sum = 0.0, median_sum = 0.0;
    double programs = 0.0, textures = 0.0, kinds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Game>();
        if (u.before) u.before(*game);
        game->frames(10);
        state.ResumeTiming();
        if (std::getenv("FIRST_USE_TRACE") != nullptr) std::fprintf(stderr, "== %s begins\n", name.c_str());
        game->record(true);
        u.use(*game);
        game->frames(SETTLE);
        game->record(false);
        const std::vector<Frame>& log = game->log();
        const auto worst = std::max_element(log.begin(), log.end(),
                                            [](const Frame& a, const Frame& b) { return a.total < b.total; });
        std::vector<double> totals;
        for (const Frame& f : log) {
            totals.push_back(f.total);
            programs += static_cast<double>(f.programs);
            textures += static_cast<double>(f.textures);
            kinds += static_cast<double>(f.kinds);
        }
        std::nth_element(totals.begin(), totals.begin() + static_cast<long>(totals.size() / 2), totals.end());
        state.SetIterationTime(worst->total / 1000.0);
        worst_sum += worst->total;
        scene_sum += worst->scene;
        draw_sum += worst->draw;
        median_sum += totals[totals.size() / 2];
        if (const char* dir = std::getenv("FIRST_USE_PICTURES"); dir != nullptr) {
            (void)game->app().write_frame(std::filesystem::path(dir) / (name + ".png"));
        }
        if (std::getenv("FIRST_USE_TRACE") != nullptr) {
            std::fprintf(stderr, "  tool mode %d pending %d editor %d land %d\n", game->scene().tool.mode,
                         game->scene().tool.pending ? 1 : 0, game->scene().editor_open() ? 1 : 0,
                         game->scene().land_mode() ? 1 : 0);
            for (const Frame& f : log) {
                std::fprintf(stderr, "  %8.2f ms  scene %8.2f  draw %8.2f  programs %zu textures %zu kinds %zu\n",
                             f.total, f.scene, f.draw, f.programs, f.textures, f.kinds);
            }
        }
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["worst_ms"] = worst_sum / n;
    state.counters["worst_scene_ms"] = scene_sum / n;
    state.counters["worst_draw_ms"] = draw_sum / n;
    state.counters["median_ms"] = median_sum / n;
    state.counters["programs"] = programs / n;
    state.counters["textures"] = textures / n;
    state.counters["new_kinds"] = kinds / n;
}

// Two streets crossing near the town's start, the tool put away again.
void crossroads(Game& g) {
    const glm::dvec2 inner = g.town_start();
    const glm::dvec2 c{inner.x, inner.y + 60.0};
    auto road = [&](glm::dvec2 a, glm::dvec2 b) {
        const std::vector<glm::dvec2> line{a, b};
        (void)g.scene().history.run([&] { return g.city().add_road(line); });
    };
    road({c.x - 90.0, c.y}, {c.x + 90.0, c.y});
    road(inner, {c.x, c.y + 90.0});
    auto* o = g.scene().rig()->orbit();
    o->target = {c.x, -c.y, -0.38, 0.95, 220.0};
    o->snap();
}
glm::dvec2 cross_of(const Game& g) { return g.town_start() + glm::dvec2(0.0, 60.0); }

// The milestones that open the services, the transport row and bus lines.
void open_everything(Game& g) {
    for (const char* m : {"hamlet", "village", "large_village", "town"}) (void)g.city().progression.mark_reached(m);
    g.scene().toolbar()->refresh();
}

// The views wheel opened (its fade in run), on a group when one is named.
quarrow::InfoViews& open_wheel(Game& g, const char* group) {
    g.click(g.scene().hud().views_button);
    g.frames(5);
    quarrow::InfoViews& wheel = *g.scene().info_views();
    if (group != nullptr) g.click(wheel.group_button(group));
    return wheel;
}

// Everything opened, on two streets.
void open_town(Game& g) {
    open_everything(g);
    crossroads(g);
}

const std::vector<std::pair<const char*, Use>>& uses() {
    static const std::vector<std::pair<const char*, Use>> list = {
        {"RoadTap",
         {nullptr,
          [](Game& g) {
              // The road tool is the one chosen at start.
              if (g.scene().tool.mode != quarrow::RoadTool::ROAD) g.click(g.toolbar_button("Road"));
              g.click(glm::vec2(560.0f, 300.0f));
              g.move(glm::vec2(700.0f, 320.0f));
              g.frames(1);
              g.click(glm::vec2(700.0f, 320.0f));
          }}},
        {"ZonePaint",
         {crossroads,
          [](Game& g) {
              g.click(g.toolbar_button("Zone"));
              g.click(g.toolbar_button("Homes"));
              const glm::dvec2 c = cross_of(g);
              g.click(g.screen_of({c.x - 40.0, c.y + 12.0}));
          }}},
        {"LandMode",
         {nullptr,
          [](Game& g) {
              g.click(g.scene().hud().menu_button);
              g.click(g.scene().land_button());
          }}},
        {"ViewsWheel", {nullptr, [](Game& g) { (void)open_wheel(g, nullptr); }}},
        {"FieldOverlay",
         {nullptr,
          [](Game& g) {
              quarrow::InfoViews& wheel = open_wheel(g, "Environment");
              g.click(wheel.chip(g.city().fields.index("land_value")));
          }}},
        {"TrafficOverlay",
         {crossroads,
          [](Game& g) {
              (void)open_wheel(g, "Traffic");
              g.click(g.scene().traffic_button());
          }}},
        {"BudgetSheet", {nullptr, [](Game& g) { g.scene().open_sheet("budget"); }}},
        {"StatsSheet", {nullptr, [](Game& g) { g.scene().open_sheet("stats"); }}},
        {"SettingsSheet", {nullptr, [](Game& g) { g.scene().open_sheet("settings"); }}},
        {"Facility",
         {open_town,
          [](Game& g) {
              quarrow::CityToolbar& bar = *g.scene().toolbar();
              g.click(g.toolbar_button("Services"));
              g.click(bar.group_chip("power"));
              g.click(bar.kind_chip("power.coal"));
              const glm::dvec2 c = cross_of(g);
              g.click(g.screen_of({c.x + 45.0, c.y + 30.0}));
          }}},
        {"BusLine",
         {open_town,
          [](Game& g) {
              quarrow::CityToolbar& bar = *g.scene().toolbar();
              g.click(bar.transport_button());
              if (bar.new_line_chip() != nullptr) g.click(bar.new_line_chip());
              const glm::dvec2 c = cross_of(g);
              g.click(g.screen_of({c.x - 90.0, c.y}));
              g.click(g.screen_of({c.x + 90.0, c.y}));
          }}},
        {"JunctionDesigner",
         {crossroads,
          [](Game& g) {
              quarrow::CityToolbar& bar = *g.scene().toolbar();
              g.click(g.toolbar_button("Road"));
              g.click(bar.mode_button(quarrow::RoadTool::JUNCTION));
              g.click(g.screen_of(cross_of(g)));
              g.click(g.scene().junction_prompt()->redesign_button());
              for (int i = 0; i < 600 && !g.scene().editor_open(); ++i) g.frames(1);
          }}},
    };
    return list;
}

// The game's start, for what the first uses now cost it: from opening the
// window to the map's first frame drawn, and the longest frame on the way.
void start_up(benchmark::State& state) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    double first_frame = 0.0, prepared = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto game = std::make_unique<Game>(0);
        const double to_map = ms_since(t0);
        state.SetIterationTime(to_map / 1000.0);
        first_frame += game->start_frame();
        prepared += static_cast<double>(game->prepared());
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    state.counters["longest_start_frame_ms"] = first_frame / static_cast<double>(state.iterations());
    state.counters["prepared_kinds"] = prepared / static_cast<double>(state.iterations());
}
BENCHMARK(start_up)->Name("FirstUse/StartUp")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = [] {
    for (const auto& [name, use] : uses()) {
        benchmark::RegisterBenchmark((std::string("FirstUse/") + name).c_str(),
                                     [name = std::string(name), &use = use](benchmark::State& s) { first_use(s, name, use); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
