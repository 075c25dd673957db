/*
 * Puts the game together in open(), each piece after those it is built from: window, renderer,
 * canvas, platform, scene tree, interface, frame loop, error reporting and then the first scene.
 * The destructor starts with the loop and ends with the window. The scenes replace one another
 * through callbacks that share one constant set of options and hold a plain pointer to the app, so
 * the app has to outlive the tree.
 */
#include "app/main/main_app.hpp"

#include <algorithm>

#include "app/build_info.hpp"
#include "app/errors/errors.hpp"
#include "app/privacy/first_launch.hpp"
#include "engine/core/check.hpp"
#include "engine/gl/frame_loop.hpp"
#include "engine/gl/gl_canvas.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/png_writer.hpp"
#include "engine/gl/sdl_platform.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/platform.hpp"

namespace quarrow {

namespace {

// Declared ahead because the two factories refer to each other: the first-launch screen makes the
// main scene, which can ask for the first-launch screen again.
std::unique_ptr<engine::Node> first_launch_scene(MainApp* app, std::shared_ptr<const MainScene::Options> scene);

// The main scene, which goes back to the first-launch screen when the age
// is asked again and, in development builds, on to the benchmark.
std::unique_ptr<engine::Node> main_scene_of(MainApp* app, const std::shared_ptr<const MainScene::Options>& scene) {
    // Works on a copy, so the shared options stay as they came and can make the next scene too.
    MainScene::Options o = *scene;
    o.first_launch = [app, scene] { return first_launch_scene(app, scene); };
    if (o.dev) o.benchmark = [app, scene] { return app->make_bench(scene); };
    return std::make_unique<MainScene>(std::move(o));
}

std::unique_ptr<engine::Node> first_launch_scene(MainApp* app, std::shared_ptr<const MainScene::Options> scene) {
    return std::make_unique<FirstLaunch>([app, scene] { return main_scene_of(app, scene); });
}

}  // namespace

MainApp::Result MainApp::open(Options options) {
    // Refused before anything is created: 8192 passes, 0 and 8193 do not.
    if (options.size.x <= 0 || options.size.y <= 0 || options.size.x > 8192 || options.size.y > 8192) {
        return {nullptr, "the window size must be 1 to 8192 pixels each way"};
    }
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<MainApp> app(new MainApp());
    engine::WindowOptions w;
    w.title = options.title;
    w.size = options.size;
    w.offscreen = options.offscreen;
    w.resizable = !options.offscreen;
    w.vsync = options.vsync;
    auto window = engine::SdlWindow::open(w);
    // An early return here or below destroys a half-built app, so the destructor has to cope with
    // empty members.
    if (!window.window) return {nullptr, window.error};
    app->window_ = std::move(window.window);
    app->vsync_ = options.vsync;
    auto renderer = engine::GlRenderer::create(app->window_->is_gles());
    if (!renderer.renderer) return {nullptr, "the renderer could not start: " + renderer.error};
    app->renderer_ = std::move(renderer.renderer);
    auto canvas = engine::GlCanvas::create(app->window_->is_gles());
    if (!canvas.canvas) return {nullptr, "the interface could not start: " + canvas.error};
    app->canvas_ = std::move(canvas.canvas);
    engine::ui::Platform::set_current(std::make_unique<engine::SdlPlatform>());

    app->tree_ = std::make_unique<engine::SceneTree>();
    app->gui_ = std::make_unique<engine::ui::Gui>(*app->tree_);
    engine::GlCanvas::install(*app->renderer_, *app->canvas_, *app->tree_);
    app->loop_ = std::make_unique<engine::FrameLoop>(*app->window_, *app->renderer_, *app->tree_);
    if (options.offscreen) {
        // The picture's size, whatever the offscreen window says.
        engine::DisplayInfo d = app->tree_->display();
        d.size = options.size;
        d.safe_area = engine::Rect2(glm::vec2(0.0f), glm::vec2(options.size));
        app->tree_->set_display(d);
    }
    // The error reporting starts before the first screen; the scene's bug
    // reports go through it unless the caller hands in its own.
    app->errors_ = app->tree_->root().add_child(std::make_unique<Errors>(options.build ? *options.build : BuildInfo::get()));
    // Filled in before the scene options move into the shared, constant copy, after which they can
    // no longer change.
    if (!options.scene.report_bug) {
        options.scene.report_bug = [errors = app->errors_](const std::string& title, const std::string& detail) {
            return errors->report_bug(title, detail);
        };
    }
    // The benchmark wins over first_launch when both are set, and gets no way back to the map from
    // here.
    if (options.benchmark) {
        app->tree_->change_scene(std::make_unique<BenchScene>(app->bench_options(*options.benchmark)));
        return {std::move(app), {}};
    }
    auto scene = std::make_shared<const MainScene::Options>(std::move(options.scene));
    if (options.first_launch) {
        // The raw pointer stays right after the return, as moving the unique_ptr hands over
        // ownership and leaves the object where it is.
        app->tree_->change_scene(first_launch_scene(app.get(), scene));
    } else {
        app->tree_->change_scene(main_scene_of(app.get(), scene));
    }
    return {std::move(app), {}};
}

MainApp::Options MainApp::game_options() {
    const auto& info = BuildInfo::get();
    Options o;
    o.title = info.title();
    o.scene.dev = info.is_dev();
    o.first_launch = true;
    return o;
}

std::unique_ptr<BenchScene> MainApp::make_bench(std::shared_ptr<const MainScene::Options> scene) {
    BenchScene::Options o = bench_options({CityBench::SIZES.begin(), CityBench::SIZES.end()});
    o.back_to = [this, scene] { return main_scene_of(this, scene); };
    return std::make_unique<BenchScene>(std::move(o));
}

// The cast gives null for a scene of another type, such as the benchmark.
MainScene* MainApp::main_scene() const { return dynamic_cast<MainScene*>(tree_->current_scene()); }

MainScene& MainApp::scene() const {
    MainScene* s = main_scene();
    QUARROW_CHECK(s != nullptr);
    return *s;
}

MainApp::~MainApp() {
    loop_.reset();
    gui_.reset();
    tree_.reset();  // GL objects of the scene go while the context lives
    // The overlay is detached while both objects exist; destroying the canvas first would leave
    // the renderer a pointer to it.
    if (renderer_) renderer_->set_overlay(nullptr);
    canvas_.reset();
    renderer_.reset();
    window_.reset();
}

void MainApp::step() { loop_->step(); }
void MainApp::step(double delta) { loop_->step(delta); }
void MainApp::run() { loop_->run(); }

engine::Image MainApp::frame() const { return renderer_->read_pixels(); }

std::optional<std::string> MainApp::write_frame(const std::filesystem::path& path) const {
    return engine::write_png(path, frame());
}

std::optional<std::string> MainApp::screenshot(const std::filesystem::path& path, glm::ivec2 size, int frames,
                                               MainScene::Options scene) {
    Options o;
    o.size = size;
    o.offscreen = true;
    o.vsync = false;
    o.title = "screenshot";
    o.scene = std::move(scene);
    auto made = open(std::move(o));
    if (!made.app) return made.error;
    // Fixed steps keep the scene's time independent of the machine's speed, and at least one frame
    // is drawn to read back: frames 0 gives 1, while 30 covers half a second.
    for (int i = 0; i < std::max(1, frames); ++i) made.app->step(1.0 / 60.0);
    return made.app->write_frame(path);
}

}  // namespace quarrow
