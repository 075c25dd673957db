// Frames of the map screen on the benchmark city of 100,000 people, loaded
// from its save as the game starts, at the fastest speed: the game's CPU time of a frame (the simulation within
// its budget, the traffic's advance, the city view's refresh and the HUD's
// layout and drawing lists), its mean, 95th percentile and maximum, and the
// draw calls of the 3D scene as the render list gives them (opaque,
// translucent and shadow casters) and of the HUD's drawing list, without a
// GL context. Frames are paced to 60 a second of real time, as the window's
// vsync paces them: the traffic assignment runs on a worker meanwhile, and
// unpaced frames would outrun it and make the main thread wait for it.
//
// The second benchmark shows everything a player can put over the map
// at once: the vehicles, the congestion view and the land value overlay,
// with new flows coming in now and then, and counts the traffic overlay's
// rebuilds and the field's uploads in the worst frame.
//
// The growing ones are on the city a player has: the benchmark city served
// (CityBench::served), its vacant plots in demand; a minute of game time at
// the fastest speed while sites open and finish and the traffic jobs start
// and end on their own schedule, at 100,000 people and, for scale, at
// 400,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/city/save/city_autosave.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/main/main_scene.hpp"
#include "bench/cities/generated_city.hpp"
#include "engine/core/user_data.hpp"
#include "engine/scene/render_list.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"

namespace {

// The city the scene starts on, from its autosave: the benchmark city, or
// (people above 0) the served one of that many people.
void main_scene_frames(benchmark::State& state, bool views, std::int64_t people = 0) {
    // The scene's autosave loads and writes in a folder of its own, never
    // the player's.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quarrow-bench-" + std::to_string(::getpid()));
    engine::UserData::set_dir(folder);
    // The benchmark city as the scene's autosave, which it starts on.
    std::error_code made_folder;
    std::filesystem::create_directories(folder, made_folder);
    const std::filesystem::path autosave = engine::UserData::path(quarrow::CityAutosave::FILE_NAME);
    const engine::FileStatus saved = people > 0 ? bench_cities::save_generated_city(autosave, people, true)
                                                : bench_cities::save_generated_city(autosave);
    if (!saved.ok()) {
        state.SkipWithError(saved.error.c_str());
        return;
    }
    engine::SceneTree tree;
    engine::DisplayInfo d;
    d.size = {1280, 720};
    d.safe_area = engine::Rect2(0.0f, 0.0f, 1280.0f, 720.0f);
    tree.set_display(d);
    auto gui = std::make_unique<engine::ui::Gui>(tree);
    auto made = std::make_unique<quarrow::MainScene>();
    quarrow::MainScene* scene = made.get();
    tree.change_scene(std::move(made));
    scene->set_speed(quarrow::CitySim::MAX_SPEED);
    auto* o = scene->rig()->orbit();
    o->target = {0.0, -100.0, -0.38, 0.95, 600.0};
    o->snap();
    constexpr double FRAME = 1.0 / 60.0;
    const auto pace = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(FRAME));
    // One frame; answers its CPU time in milliseconds, then waits out the frame.
    auto frame = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        tree.frame(FRAME);
        gui->update();
        const auto t1 = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(t0 + pace);
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    };
    // Warm up: the first assignment, the first rebuilds.
    for (int i = 0; i < 120; ++i) (void)frame();
    quarrow::CityTrafficView& traffic = *scene->traffic_view();
    quarrow::FieldOverlay& overlay = *scene->field_overlay();
    if (views) {
        // The congestion view as the Traffic item turns it on; the game
        // shows one view at a time, so the field overlay goes on beside it
        // directly, for the worst case.
        scene->set_traffic_view(true);
        overlay.show_field(scene->city.fields.index("land_value"));
        // Close enough for the vehicles (they come within CityFlows::LOD_DIST).
        o->target = {0.0, -100.0, -0.38, 0.95, 380.0};
        o->snap();
        for (int i = 0; i < 30; ++i) (void)frame();
    }
    std::vector<double> ms;
    const std::int64_t built = scene->city.construction.total_built;
    const std::int64_t assigns = scene->flows.assigns;
    const std::int64_t ticks = scene->city.tick_count;
    int most_rebuilds = 0;
    int most_uploads = 0;
    engine::RenderList list;
    for (auto _ : state) {
        const int rebuilds = traffic.overlay_rebuilds();
        const int uploads = overlay.refreshes();
        // Now and then new flows come in, twice in one frame: the overlay
        // still rebuilds once, at the frame's end.
        if (views && ms.size() % 30 == 0) {
            scene->flows.flows_changed.emit();
            scene->flows.flows_changed.emit();
        }
        ms.push_back(frame());
        state.SetIterationTime(ms.back() / 1000.0);
        most_rebuilds = std::max(most_rebuilds, traffic.overlay_rebuilds() - rebuilds);
        most_uploads = std::max(most_uploads, overlay.refreshes() - uploads);
    }
    list.build(tree, glm::vec2(1280.0f, 720.0f));
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    state.counters["cpu_mean_ms"] = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    state.counters["cpu_p95_ms"] = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    state.counters["cpu_max_ms"] = sorted.back();
    state.counters["draws_3d"] =
        static_cast<double>(list.opaque.size() + list.translucent.size() + list.shadow_casters.size());
    std::size_t hud_draws = 0;
    for (const auto& c : scene->hud_layer()->state().draw_list().commands()) {
        if (c.index_count > 0) ++hud_draws;
    }
    state.counters["draws_hud"] = static_cast<double>(hud_draws);
    state.counters["people"] = static_cast<double>(scene->city.population());
    state.counters["ticks"] = static_cast<double>(scene->city.tick_count);
    state.counters["ticks_timed"] = static_cast<double>(scene->city.tick_count - ticks);
    state.counters["buildings"] = static_cast<double>(scene->city.buildings.count());
    state.counters["segments"] = static_cast<double>(scene->city.segment_count());
    state.counters["sites_finished"] = static_cast<double>(scene->city.construction.total_built - built);
    state.counters["assignments_timed"] = static_cast<double>(scene->flows.assigns - assigns);
    state.counters["vehicles"] = static_cast<double>(traffic.vehicle_instances());
    state.counters["live_vehicles"] = static_cast<double>(scene->flows.vehicle_count());
    state.counters["assignments"] = static_cast<double>(scene->flows.assigns);
    if (views) {
        state.counters["overlay_rebuilds_max"] = most_rebuilds;
        state.counters["field_uploads_max"] = most_uploads;
        state.counters["congestion_shown"] = traffic.congestion_visible() ? 1.0 : 0.0;
        state.counters["field_shown"] = overlay.visible() ? 1.0 : 0.0;
    }
    gui.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
void BM_MainSceneFrame(benchmark::State& state) { main_scene_frames(state, false); }
void BM_MainSceneFrameWithViews(benchmark::State& state) { main_scene_frames(state, true); }
BENCHMARK(BM_MainSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
BENCHMARK(BM_MainSceneFrameWithViews)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
// A minute of game time at the fastest speed: 1,200 frames of 1/60 s.
void BM_MainSceneFrameGrowing(benchmark::State& state) { main_scene_frames(state, false, state.range(0)); }
BENCHMARK(BM_MainSceneFrameGrowing)
    ->Arg(100000)
    ->Arg(400000)
    ->ArgName("people")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1200)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
