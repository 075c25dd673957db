// The city view on two maps: the benchmark city of 100,000 people (some
// 8,100 buildings on 1,093 roads) on the flat map, and a street grid on
// the hilly map of seed 1, with its river, its lake and the forest. For each:
// binding the view, which builds every layer at once; a frame when nothing
// changed; a frame after one road was added or removed; and, through the GL
// backend, the draw calls and triangles of one frame seen from above. Also
// the roads layer rebuilt on the street grid of the road mesh benchmark.
//
// Run the GL figure with GALLIUM_NOOP=1 to leave the software rasteriser out.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_forest.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_view.hpp"
#include "bench/cities/bench_cities.hpp"
#include "bench/cities/generated_city.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/world_environment.hpp"

namespace {

using quarrow::City;
using quarrow::CityView;

constexpr int GRID_BLOCKS = 10;        // blocks along each side of the hilly grid
constexpr double GRID_STEP = 100.0;    // m
constexpr double GRID_FROM = -100.0;   // its south-west corner's x and y, m
constexpr float GRID_MIDDLE = float(GRID_FROM + GRID_STEP * GRID_BLOCKS / 2);

// A street grid of 100 m blocks on the level ground north-east of the river
// of the hilly map of seed 1, all its land owned; a piece the city refuses
// (water, a slope) is left out.
std::unique_ptr<City> hilly_city() {
    auto city = std::make_unique<City>();
    quarrow::CityTerrain terrain = quarrow::CityTerrain::generate(1);
    city->set_terrain(std::move(terrain));
    for (int k = 0; k <= GRID_BLOCKS; ++k) {
        const double c = GRID_FROM + GRID_STEP * k;
        for (int i = 0; i < GRID_BLOCKS; ++i) {
            const double a = GRID_FROM + GRID_STEP * i, b = a + GRID_STEP;
            (void)city->add_road(std::array<glm::dvec2, 2>{glm::dvec2{a, c}, glm::dvec2{b, c}});
            (void)city->add_road(std::array<glm::dvec2, 2>{glm::dvec2{c, a}, glm::dvec2{c, b}});
        }
    }
    return city;
}

using CityMaker = std::function<std::unique_ptr<City>()>;
const CityMaker GENERATED = [] { return bench_cities::generated_city(); };
const CityMaker HILLY = hilly_city;
const CityMaker GRID = [] { return bench_cities::grid_city(bench_cities::NODES, bench_cities::SPACING); };

// The road that the one-road frame adds and removes: on the free land west of
// the benchmark city's grid, north of its plants and garage, or across the
// middle of a block of the hilly grid.
std::array<glm::dvec2, 2> spare_road(const City& city) {
    if (city.terrain.flat()) return {glm::dvec2{-995.0, 700.0}, glm::dvec2{-975.0, 700.0}};
    const double x = GRID_FROM + GRID_STEP * 1.3, y = GRID_FROM + GRID_STEP * 1.5;
    return {glm::dvec2{x, y}, glm::dvec2{x + GRID_STEP * 0.4, y}};
}

// The city, its tool and a scene holding the view and a camera over the city.
struct ViewScene {
    std::unique_ptr<City> city;
    std::unique_ptr<quarrow::CityHistory> history;
    std::unique_ptr<quarrow::RoadTool> tool;
    std::unique_ptr<engine::SceneTree> tree;
    CityView* view = nullptr;

    // Makes the scene; the view is bound when bind is set.
    explicit ViewScene(const CityMaker& make, bool bind = true) : city(make()) {
        history = std::make_unique<quarrow::CityHistory>(*city);
        tool = std::make_unique<quarrow::RoadTool>(*city, *history);
        tree = std::make_unique<engine::SceneTree>();
        auto scene = std::make_unique<engine::Node>("Main");
        for (auto& light : quarrow::CityLook::lights()) scene->add_child(std::move(light));
        scene->add<engine::WorldEnvironment>(quarrow::CityLook::environment());
        auto* cam = scene->add<engine::Camera>("Camera");
        cam->fov = 50.0f;
        cam->far = 5000.0f;
        const glm::vec3 focus = city->terrain.flat() ? glm::vec3(0.0f) : glm::vec3(GRID_MIDDLE, 0.0f, -GRID_MIDDLE);
        cam->set_transform(engine::Transform3D::looking_at(focus + glm::vec3(0, 900, 1100), focus));
        cam->make_current();
        view = scene->add<CityView>();
        tree->change_scene(std::move(scene));
        if (bind) {
            view->bind(*city, *tool);
            tree->frame(0.016);
        }
    }
};

void BM_CityViewBind(benchmark::State& state, const CityMaker& make) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            ViewScene scene(make, false);
            state.ResumeTiming();
            scene.view->bind(*scene.city, *scene.tool);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_CityViewBind, generated, GENERATED)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CityViewBind, hilly, HILLY)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CityViewFrameUnchanged(benchmark::State& state, const CityMaker& make) {
    ViewScene scene(make);
    for (auto _ : state) scene.tree->frame(0.016);
    state.counters["roads_rebuilt"] = scene.view->rebuilds().roads;
    state.counters["segments"] = static_cast<double>(scene.city->segment_count());
    state.counters["trees"] = scene.view->forest()->instance_count();
}
BENCHMARK_CAPTURE(BM_CityViewFrameUnchanged, generated, GENERATED)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CityViewFrameUnchanged, hilly, HILLY)->Unit(benchmark::kMicrosecond);

// A short road beside the city, added and removed in turn (the edit is not timed).
void BM_CityViewFrameOneRoad(benchmark::State& state, const CityMaker& make) {
    ViewScene scene(make);
    std::int64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (added) {
            (void)scene.city->remove_segment(knotwork::SegmentId(added));
            added = 0;
        } else {
            const City::EditResult r = scene.city->add_road(spare_road(*scene.city));
            if (!r.ok || r.segments.empty()) {
                state.SkipWithError("the spare road was refused");
                break;
            }
            added = r.segments.front().value();
        }
        state.ResumeTiming();
        scene.tree->frame(0.016);
    }
    state.counters["roads_rebuilt"] = scene.view->rebuilds().roads;
}
BENCHMARK_CAPTURE(BM_CityViewFrameOneRoad, generated, GENERATED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CityViewFrameOneRoad, hilly, HILLY)->Unit(benchmark::kMillisecond);

// The roads layer of the street grid of 19,800 segments rebuilt and handed
// to its mesh, as after a road edit.
void BM_CityViewRoadRebuild(benchmark::State& state, const CityMaker& make) {
    ViewScene scene(make);
    for (auto _ : state) scene.view->rebuild();
    state.counters["segments"] = static_cast<double>(scene.city->segment_count());
}
BENCHMARK_CAPTURE(BM_CityViewRoadRebuild, grid, GRID)->Unit(benchmark::kMillisecond);

// One frame of the whole view through the backend, with the sun's shadows.
void BM_CityViewRender(benchmark::State& state, const CityMaker& make) {
    engine::WindowOptions opts;
    opts.size = {1280, 720};
    opts.offscreen = true;
    opts.vsync = false;
    auto w = engine::SdlWindow::open(opts);
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    auto r = engine::GlRenderer::create(w.window->is_gles());
    if (!r.renderer) {
        state.SkipWithError("no GL renderer");
        return;
    }
    ViewScene scene(make);
    engine::DisplayInfo d;
    d.size = {1280, 720};
    scene.tree->set_display(d);
    r.renderer->render(*scene.tree);
    glFinish();
    for (auto _ : state) {
        scene.tree->frame(0.016);
        r.renderer->render(*scene.tree);
        glFinish();
    }
    const engine::RenderStats& s = r.renderer->stats();
    state.counters["draw_calls"] = static_cast<double>(s.draw_calls);
    state.counters["shadow_draws"] = static_cast<double>(s.shadow_draw_calls);
    state.counters["Mtriangles"] = static_cast<double>(s.primitives) / 1e6;
    state.counters["trees_shown"] = scene.view->forest()->visible_count();
    state.counters["tree_triangles"] = scene.view->forest()->triangle_count();
}
BENCHMARK_CAPTURE(BM_CityViewRender, generated, GENERATED)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CityViewRender, hilly, HILLY)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
