// The city view on the living city of about 100,000 people (some 2,300
// buildings on sixteen streets): binding the view, which builds every layer
// at once; a frame when nothing changed; a frame after one road was added or
// removed; and, through the GL backend, the draw calls and triangles of one
// frame of the whole city seen from above.
//
// Run the GL figure with GALLIUM_NOOP=1 to leave the software rasteriser out.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <memory>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/road_tool.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_view.hpp"
#include "bench/cities/living_city.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/world_environment.hpp"

namespace {

using quarrow::City;
using quarrow::CityView;

// The city, its tool and a scene holding the view and a camera over the grid.
struct ViewScene {
    std::unique_ptr<City> city = bench_cities::living_city(false);
    quarrow::CityHistory history{*city};
    quarrow::RoadTool tool{*city, history};
    std::unique_ptr<engine::SceneTree> tree;
    CityView* view = nullptr;

    // Makes the scene; the view is bound when bind is set.
    explicit ViewScene(bool bind = true) {
        tree = std::make_unique<engine::SceneTree>();
        auto scene = std::make_unique<engine::Node>("Main");
        for (auto& light : quarrow::CityLook::lights()) scene->add_child(std::move(light));
        scene->add<engine::WorldEnvironment>(quarrow::CityLook::environment());
        auto* cam = scene->add<engine::Camera>("Camera");
        cam->fov = 50.0f;
        cam->far = 5000.0f;
        cam->set_transform(engine::Transform3D::looking_at({0, 900, 1100}, {0, 0, 0}));
        cam->make_current();
        view = scene->add<CityView>();
        tree->change_scene(std::move(scene));
        if (bind) {
            view->bind(*city, tool);
            tree->frame(0.016);
        }
    }
};

void BM_CityViewBind(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            ViewScene scene(false);
            state.ResumeTiming();
            scene.view->bind(*scene.city, scene.tool);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CityViewBind)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CityViewFrameUnchanged(benchmark::State& state) {
    ViewScene scene;
    for (auto _ : state) scene.tree->frame(0.016);
    state.counters["roads_rebuilt"] = scene.view->rebuilds().roads;
}
BENCHMARK(BM_CityViewFrameUnchanged)->Unit(benchmark::kMicrosecond);

// A short road beside the grid, added and removed in turn (the edit is not timed).
void BM_CityViewFrameOneRoad(benchmark::State& state) {
    ViewScene scene;
    std::int64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (added) {
            (void)scene.city->remove_segment(added);
            added = 0;
        } else {
            const City::EditResult r =
                scene.city->add_road(std::array<glm::dvec2, 2>{glm::dvec2{930.0, -680.0}, glm::dvec2{990.0, -680.0}});
            added = r.ok && !r.segments.empty() ? r.segments.front() : 0;
        }
        state.ResumeTiming();
        scene.tree->frame(0.016);
    }
    state.counters["roads_rebuilt"] = scene.view->rebuilds().roads;
}
BENCHMARK(BM_CityViewFrameOneRoad)->Unit(benchmark::kMillisecond);

// One frame of the whole view through the backend, with the sun's shadows.
void BM_CityViewRender(benchmark::State& state) {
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
    ViewScene scene;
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
}
BENCHMARK(BM_CityViewRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
