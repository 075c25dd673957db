// The app's way to the benchmark screen: from the debug menu of development
// builds and back to the map, or as the first screen of `--benchmark`.
#include <sys/utsname.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "app/errors/errors.hpp"
#include "app/main/main_app.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/platform.hpp"

namespace quarrow {

namespace {

// The machine's model name where the system tells it (Linux's firmware
// tables), else "Unknown".
std::string bench_device_model() {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    if (in) std::getline(in, name);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    return name.empty() ? "Unknown" : name;
}

std::string bench_arch() {
    utsname u{};
    if (uname(&u) != 0) return "Unknown";
    return u.machine;
}

}  // namespace

BenchScene* MainApp::bench_scene() const { return dynamic_cast<BenchScene*>(tree_->current_scene()); }

BenchScene::Options MainApp::bench_options(std::vector<std::int64_t> sizes) const {
    BenchScene::Options o;
    o.sizes = std::move(sizes);
    o.device.os = engine::ui::Platform::current().os_name();
    o.device.model = bench_device_model();
    o.device.arch = bench_arch();
    o.device.cores = static_cast<int>(std::thread::hardware_concurrency());
    o.device.adapter = window_->gpu_name().empty() ? "Unknown" : window_->gpu_name();
    engine::GlRenderer* renderer = renderer_.get();
    o.render_stats = [renderer] { return renderer->stats(); };
    engine::SdlWindow* window = window_.get();
    o.vsync = false;
    o.set_vsync = [window](bool on) { window->set_vsync(on); };
    o.player_vsync = vsync_;
    Errors* errors = errors_;
    o.report_bug = [errors](const std::string& title, const std::string& detail) {
        return errors && errors->report_bug(title, detail);
    };
    return o;
}

}  // namespace quarrow
