// The backend's cost of one frame of a city-sized scene: 300 instanced
// meshes holding 30,000 instances and one 500,000-triangle static mesh.
//
// On Mesa's software rasteriser the driver shades vertices while commands
// are issued, so BM_RenderSubmit then counts that work too. Run with
// GALLIUM_NOOP=1 (Mesa's no-op driver) to see the backend's own CPU time.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>

#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/render_list.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/world_environment.hpp"

namespace {

constexpr int MESHES = 300;
constexpr int INSTANCES_EACH = 100;
constexpr int GRID = 500;  // 500 x 500 cells of two triangles
constexpr float HALF = 1000.0f;

std::shared_ptr<engine::Mesh> box_mesh(glm::vec4 color) {
    engine::Surface s;
    const glm::vec3 lo(-4.0f, 0.0f, -4.0f);
    const glm::vec3 hi(4.0f, 10.0f, 4.0f);
    const glm::vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) {
        const int tris[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        for (const auto& t : tris) {
            const glm::vec3 n = glm::normalize(glm::cross(p[t[2]] - p[t[0]], p[t[1]] - p[t[0]]));
            for (int k : t) {
                s.positions.push_back(p[k]);
                s.normals.push_back(n);
                s.colors.push_back(color);
            }
        }
    }
    s.material = engine::Material::lit();
    auto mesh = engine::Mesh::create();
    mesh->add_surface(std::move(s));
    return mesh;
}

std::shared_ptr<engine::Mesh> ground_mesh() {
    engine::Surface s;
    const std::size_t verts = static_cast<std::size_t>(GRID) * GRID * 6;
    s.positions.reserve(verts);
    s.normals.reserve(verts);
    s.colors.reserve(verts);
    const float step = 2.0f * HALF / GRID;
    for (int j = 0; j < GRID; ++j) {
        for (int i = 0; i < GRID; ++i) {
            const float x0 = -HALF + step * static_cast<float>(i);
            const float z0 = -HALF + step * static_cast<float>(j);
            const glm::vec3 a(x0, 0, z0), b(x0 + step, 0, z0), c(x0 + step, 0, z0 + step), d(x0, 0, z0 + step);
            // Clockwise seen from above.
            for (const glm::vec3& v : {a, b, c, a, c, d}) {
                s.positions.push_back(v);
                s.normals.emplace_back(0.0f, 1.0f, 0.0f);
                s.colors.emplace_back(0.5f, 0.65f, 0.36f, 1.0f);
            }
        }
    }
    s.material = engine::Material::lit();
    auto mesh = engine::Mesh::create();
    mesh->add_surface(std::move(s));
    return mesh;
}

struct BenchScene {
    std::unique_ptr<engine::SdlWindow> window;
    std::unique_ptr<engine::GlRenderer> renderer;
    std::unique_ptr<engine::SceneTree> tree;

    bool open(bool shadows) {
        engine::WindowOptions opts;
        opts.size = {1280, 720};
        opts.offscreen = true;
        opts.vsync = false;
        auto w = engine::SdlWindow::open(opts);
        if (!w.window) {
            std::fprintf(stderr, "render_bench: %s\n", w.error.c_str());
            return false;
        }
        window = std::move(w.window);
        auto r = engine::GlRenderer::create(window->is_gles());
        if (!r.renderer) {
            std::fprintf(stderr, "render_bench: %s\n", r.error.c_str());
            return false;
        }
        renderer = std::move(r.renderer);
        tree = std::make_unique<engine::SceneTree>();
        engine::DisplayInfo d;
        d.size = {1280, 720};
        tree->set_display(d);
        tree->render_settings().shadows = shadows;

        engine::Node& root = tree->root();
        root.add<engine::MeshInstance>("Ground")->set_mesh(ground_mesh());
        for (int m = 0; m < MESHES; ++m) {
            auto* im = root.add<engine::InstancedMesh>("Buildings" + std::to_string(m));
            im->set_mesh(box_mesh({0.8f, 0.78f, 0.7f, 1.0f}));
            im->set_use_colors(true);
            im->set_instance_count(INSTANCES_EACH);
            for (int i = 0; i < INSTANCES_EACH; ++i) {
                const int k = m * INSTANCES_EACH + i;  // a 174 x 174 grid over the ground
                const float x = -870.0f + 10.0f * static_cast<float>(k % 174);
                const float z = -870.0f + 10.0f * static_cast<float>(k / 174);
                im->set_instance_transform(i, engine::Transform3D::translation({x, 0.0f, z}));
                im->set_instance_color(i, {1.0f, 0.9f + 0.1f * static_cast<float>(i % 2), 0.9f, 1.0f});
            }
        }
        auto* sun = root.add<engine::DirectionalLight>("Sun");
        sun->shine_along({-0.42f, -0.82f, -0.39f});
        sun->shadow = true;
        sun->shadow_max_distance = 800.0f;
        auto env = engine::Environment::create();
        env->fog_enabled = true;
        env->fog_depth_begin = 1200.0f;
        env->fog_depth_end = 3500.0f;
        root.add<engine::WorldEnvironment>(env);
        auto* cam = root.add<engine::Camera>("Camera");
        cam->fov = 50.0f;
        cam->far = 5000.0f;
        cam->set_transform(engine::Transform3D::looking_at({0, 900, 1100}, {0, 0, 0}));
        cam->make_current();
        // Static buffers go up in the first frame.
        renderer->render(*tree);
        glFinish();
        return true;
    }
};

void report(benchmark::State& state, const engine::RenderStats& s) {
    state.counters["draw_calls"] = static_cast<double>(s.draw_calls);
    state.counters["shadow_draws"] = static_cast<double>(s.shadow_draw_calls);
    state.counters["Mtriangles"] = static_cast<double>(s.primitives) / 1e6;
    state.counters["uploads"] = static_cast<double>(s.buffer_uploads);
    state.counters["video_MB"] = static_cast<double>(s.video_memory) / (1024.0 * 1024.0);
}

// The CPU side of a frame: walking the tree, culling and sorting.
void BM_BuildRenderList(benchmark::State& state) {
    BenchScene scene;
    if (!scene.open(state.range(0) != 0)) {
        state.SkipWithError("no GL context");
        return;
    }
    engine::RenderList list;
    for (auto _ : state) {
        list.build(*scene.tree, scene.tree->viewport_size());
        benchmark::DoNotOptimize(list.opaque.data());
    }
    state.counters["items"] = static_cast<double>(list.opaque.size());
    state.counters["casters"] = static_cast<double>(list.shadow_casters.size());
}
BENCHMARK(BM_BuildRenderList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Frames of the scene; finished says whether waiting for the rasteriser
// counts in the figure.
void run_frames(benchmark::State& state, bool finished) {
    BenchScene scene;
    if (!scene.open(state.range(0) != 0)) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        scene.renderer->render(*scene.tree);
        if (!finished) state.PauseTiming();
        glFinish();
        if (!finished) state.ResumeTiming();
    }
    report(state, scene.renderer->stats());
}

// The backend's own time per frame once static buffers are up: everything
// render() does on this thread (with llvmpipe this includes the driver's
// vertex work that it does while commands are issued).
void BM_RenderSubmit(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_RenderSubmit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole frame until the software rasteriser has finished it.
void BM_RenderFrameFinished(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_RenderFrameFinished)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
