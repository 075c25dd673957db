#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/build_info.hpp"
#include "app/bench/bench_scene.hpp"
#include "app/main/main_scene.hpp"
#include "engine/scene/image.hpp"

namespace engine {
class FrameLoop;
class GlCanvas;
class GlRenderer;
class SceneTree;
class SdlWindow;
namespace ui {
class Gui;
}
}  // namespace engine

namespace quarrow {

class Errors;

// The game in a window: the SDL window with its GL context, the renderer
// and the interface's canvas, the scene tree with its interface, and the
// main scene in it, stepped by the engine's frame loop. Offscreen (SDL's
// offscreen driver) for screenshots and the play-through test.
class MainApp {
public:
    struct Options {
        glm::ivec2 size{1280, 720};
        bool offscreen = false;
        bool vsync = true;
        std::string title = "Quarrow";
        MainScene::Options scene;
        // Start on the benchmark screen with these sizes instead of the map
        // (`--benchmark`).
        std::optional<std::vector<std::int64_t>> benchmark;
        // The build information the error reporting starts from; the build's
        // own file when none.
        std::optional<BuildInfo> build;
        // Start on the first-launch screen, which goes on to the main scene
        // once an age band is stored (at once when one already is).
        bool first_launch = false;
    };
    // The options the game itself starts with.
    static Options game_options();
    struct [[nodiscard]] Result {
        std::unique_ptr<MainApp> app;
        std::string error;
    };
    static Result open(Options options);
    ~MainApp();
    MainApp(const MainApp&) = delete;
    MainApp& operator=(const MainApp&) = delete;

    // The benchmark screen while it is the current scene, else null.
    BenchScene* bench_scene() const;
    // The benchmark's settings for this window: vsync off for the run, the
    // device facts, the renderer's counts and the error reporting.
    BenchScene::Options bench_options(std::vector<std::int64_t> sizes) const;
    // The benchmark screen of development builds' debug menu, whose Back
    // makes the map again with the same options.
    std::unique_ptr<BenchScene> make_bench(std::shared_ptr<const MainScene::Options> scene);
    // The error reporting, kept under the tree's root for the whole run.
    Errors& errors() const { return *errors_; }
    // The main scene while it is the current scene (null on the first-launch screen).
    MainScene* main_scene() const;
    MainScene& scene() const;
    engine::SceneTree& tree() const { return *tree_; }
    engine::SdlWindow& window() const { return *window_; }
    engine::GlRenderer& renderer() const { return *renderer_; }
    engine::GlCanvas& canvas() const { return *canvas_; }
    engine::ui::Gui& gui() const { return *gui_; }

    // One frame with the measured frame time, or a fixed one.
    void step();
    void step(double delta);
    // Frames until the window is closed.
    void run();
    // The last frame drawn, rows top to bottom.
    engine::Image frame() const;
    // Writes the last frame as a PNG; answers what went wrong, if anything.
    std::optional<std::string> write_frame(const std::filesystem::path& path) const;

    // The main scene of a new city after its first frames, written offscreen.
    static std::optional<std::string> screenshot(const std::filesystem::path& path, glm::ivec2 size, int frames,
                                                 MainScene::Options scene = {});

private:
    MainApp() = default;

    std::unique_ptr<engine::SdlWindow> window_;
    std::unique_ptr<engine::GlRenderer> renderer_;
    std::unique_ptr<engine::GlCanvas> canvas_;
    std::unique_ptr<engine::SceneTree> tree_;
    std::unique_ptr<engine::ui::Gui> gui_;
    std::unique_ptr<engine::FrameLoop> loop_;
    Errors* errors_ = nullptr;
    bool vsync_ = true;  // the window's own, which the benchmark gives back
};

}  // namespace quarrow
