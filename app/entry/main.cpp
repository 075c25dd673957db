/*
 * Turns the command line into one of four runs: print the version, run the benchmark, save a
 * screenshot or play the game. main reads the options from left to right into local variables and
 * acts on them once the loop is over, except --version, which prints and leaves at once. The data
 * files and the app version are set up before a MainApp is opened. The exit code is 0 for success,
 * 1 when a run fails and 2 for a command line that can't be used.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/bench/model/city_bench.hpp"
#include "app/build_info.hpp"
#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/main/main_app.hpp"
#include "engine/core/files.hpp"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: quarrow [--version] [--screenshot PATH [--size WxH] [--frames N]]\n"
                 "       quarrow --benchmark [--sizes N,N,...] [--report PATH] [--size WxH]\n");
}

// "1280x720" -> size; anything else -> false.
bool parse_size(std::string_view text, glm::ivec2& out) {
    // Splits at the first x, so in 12x34x5 the height part is 34x5, strtol stops at its x and the
    // size is refused. out is written only after both numbers have passed, so a caller keeps its
    // old size on false.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::string w(text.substr(0, x));
    const std::string h(text.substr(x + 1));
    char* end = nullptr;
    const long wv = std::strtol(w.c_str(), &end, 10);
    // An empty part needs its own test: strtol reads nothing from it and leaves end on the closing
    // zero, just as a full number does.
    if (w.empty() || *end != '\0') return false;
    const long hv = std::strtol(h.c_str(), &end, 10);
    if (h.empty() || *end != '\0') return false;
    // strtol answers a number too big for long with its limits, which this range refuses as well.
    if (wv < 1 || hv < 1 || wv > 8192 || hv > 8192) return false;
    out = {static_cast<int>(wv), static_cast<int>(hv)};
    return true;
}

// "25000,50000" -> sizes of 1 to 1,000,000 people; anything else -> false.
bool parse_sizes(std::string_view text, std::vector<std::int64_t>& out) {
    // The caller's list is emptied first, so on false it holds just the parts read before the bad
    // one.
    out.clear();
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string part(text.substr(0, comma));
        char* end = nullptr;
        const long long v = std::strtoll(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || v < 1 || v > 1000000) return false;
        out.push_back(v);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // A closing comma is refused here; without this test the loop would end and the list would
        // pass.
        if (text.empty()) return false;
    }
    return !out.empty();
}

// Runs the benchmark screen until its report is ready, prints the report
// and writes it to the report path when one is given.
int run_benchmark(std::vector<std::int64_t> sizes, glm::ivec2 size, const std::string& report) {
    quarrow::MainApp::Options o;
    o.title = "Quarrow benchmark";
    o.size = size;
    o.vsync = false;
    // Without a display the same window code renders offscreen.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display; one of the two with text in it is
    // enough for a window.
    o.offscreen = (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
    o.benchmark = std::move(sizes);
    auto made = quarrow::MainApp::open(std::move(o));
    if (!made.app) {
        std::fprintf(stderr, "quarrow: %s\n", made.error.c_str());
        return 1;
    }
    quarrow::MainApp& app = *made.app;
    while (app.bench_scene() && !app.bench_scene()->done() && !app.tree().quit_requested()) app.step();
    // Asked for again, since the loop also ends when the scene is gone or a quit was requested;
    // only a finished bench has a report to print.
    const quarrow::BenchScene* bench = app.bench_scene();
    if (!bench || !bench->done()) {
        std::fprintf(stderr, "quarrow: the benchmark was stopped before its report\n");
        return 1;
    }
    const std::string text = bench->report_text();
    std::printf("%s\n", text.c_str());
    if (!report.empty()) {
        // The report is already on standard output by now, so a failed write costs the file and
        // the exit code but not the result.
        if (const engine::FileStatus s = engine::Files::write_text_atomic(report, text + "\n"); !s.ok()) {
            std::fprintf(stderr, "quarrow: the report could not be written: %s\n", s.error.c_str());
            return 1;
        }
    }
    return 0;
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
    bool benchmark = false;
    std::vector<std::int64_t> sizes{quarrow::CityBench::SIZES.begin(), quarrow::CityBench::SIZES.end()};
    std::string report;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that wants a value but stands last matches no branch below and ends in the
        // usage text.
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
        } else if (arg == "--benchmark") {
            benchmark = true;
        } else if (arg == "--sizes" && has_value) {
            if (!parse_sizes(argv[++i], sizes)) {
                std::fprintf(stderr, "quarrow: --sizes wants people counts of 1 to 1000000 joined by commas, not %s\n",
                             argv[i]);
                return 2;
            }
        } else if (arg == "--report" && has_value) {
            report = argv[++i];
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
    // The benchmark comes first: with --screenshot given too, no picture is taken.
    if (benchmark) return run_benchmark(std::move(sizes), size, report);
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
