#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "app/build_info.hpp"
#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/main/main_app.hpp"

namespace {

void usage() {
    std::fprintf(stderr, "usage: quarrow [--version] [--screenshot PATH [--size WxH] [--frames N]]\n");
}

// "1280x720" -> size; anything else -> false.
bool parse_size(std::string_view text, glm::ivec2& out) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::string w(text.substr(0, x));
    const std::string h(text.substr(x + 1));
    char* end = nullptr;
    const long wv = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0') return false;
    const long hv = std::strtol(h.c_str(), &end, 10);
    if (h.empty() || *end != '\0') return false;
    if (wv < 1 || hv < 1 || wv > 8192 || hv > 8192) return false;
    out = {static_cast<int>(wv), static_cast<int>(hv)};
    return true;
}

quarrow::MainScene::Options scene_options() {
    quarrow::MainScene::Options o;
    o.dev = quarrow::BuildInfo::get().is_dev();
    // Bug reports go through the error reporting MainApp starts.
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const auto& info = quarrow::BuildInfo::get();
    std::string screenshot;
    glm::ivec2 size{1280, 720};
    int frames = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--version") {
            std::printf("%s\n", info.title().c_str());
            return 0;
        } else if (arg == "--screenshot" && has_value) {
            screenshot = argv[++i];
        } else if (arg == "--size" && has_value) {
            if (!parse_size(argv[++i], size)) {
                std::fprintf(stderr, "quarrow: --size wants WIDTHxHEIGHT (1 to 8192), not %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--frames" && has_value) {
            frames = std::atoi(argv[++i]);
            if (frames < 1 || frames > 10000) {
                std::fprintf(stderr, "quarrow: --frames wants 1 to 10000\n");
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    // The data files, read once before the first city: a damaged one is
    // reported here and the game runs on with its defaults.
    quarrow::City::load_data_files();
    quarrow::CitySave::set_app_version(info.app_version());
    if (!screenshot.empty()) {
        if (auto err = quarrow::MainApp::screenshot(screenshot, size, frames, scene_options())) {
            std::fprintf(stderr, "quarrow: screenshot failed: %s\n", err->c_str());
            return 1;
        }
        std::printf("%s\n", screenshot.c_str());
        return 0;
    }
    quarrow::MainApp::Options o = quarrow::MainApp::game_options();
    o.scene = scene_options();
    auto made = quarrow::MainApp::open(std::move(o));
    if (!made.app) {
        std::fprintf(stderr, "quarrow: %s\n", made.error.c_str());
        return 1;
    }
    made.app->run();
    return 0;
}
