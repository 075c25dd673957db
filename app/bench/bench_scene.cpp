/*
 * Runs the benchmark as a step machine: process() carries out at most one Step a frame, so control
 * returns to the engine between the long stages. For each entry of options_.sizes the steps build
 * a city, show it from the cameras in VIEWS, optionally time road edits, and tear everything down.
 * Measurements gather in result_, which finish_size moves into results_. The report is text made
 * from results_ by key, so a key written by one step must match the one read in report_of. After
 * the report the step stays IDLE and only the buttons have work left.
 */
#include "app/bench/bench_scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/build_info.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/city/view/city_view.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/platform.hpp"
#include "engine/scene/ui/text_view.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_camera_rig.hpp"

namespace quarrow {

namespace {

// Formats in two passes: the first snprintf only counts the characters, the second writes them.
// The size passed is one more than the string's length because the terminator goes into the
// string's own closing null. A format error gives a negative count, which becomes an empty string.
std::string bench_format(const char* format, auto... values) {
    const int n = std::snprintf(nullptr, 0, format, values...);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, format, values...);
    return out;
}

// Follows the keys down through nested objects. A missing key, a step into something that is not
// an object, or a value that is not a number gives 0.0, so a result with stages left out still
// prints.
double bench_num(const nlohmann::ordered_json& j, std::initializer_list<const char*> path) {
    const nlohmann::ordered_json* at = &j;
    for (const char* key : path) {
        if (!at->is_object()) return 0.0;
        const auto it = at->find(key);
        if (it == at->end()) return 0.0;
        at = &*it;
    }
    return at->is_number() ? at->get<double>() : 0.0;
}

double bench_usec_ms(std::int64_t usec) { return static_cast<double>(usec) / 1000.0; }

}  // namespace

BenchScene::BenchScene() : BenchScene(Options{}) {}

// Only the children are made here. Their set-up waits for ready(), which finds the environment
// again by the name given here, so the two strings must stay equal.
BenchScene::BenchScene(Options options) : engine::Node3D("Bench"), options_(std::move(options)) {
    add<engine::WorldEnvironment>()->set_name("WorldEnvironment");
    rig_ = add<knotwork::TrafficCameraRig>("CameraRig");
    layer_ = add<engine::ui::CanvasLayer>("BenchUi", 1);
}

BenchScene::~BenchScene() {
    // Hands the window back at the player's setting, also when the run is left halfway.
    if (options_.set_vsync) options_.set_vsync(options_.player_vsync);
}

// ---------------------------------------------------------------- the screen

void BenchScene::ready() {
    if (options_.set_vsync) options_.set_vsync(options_.vsync);
    find<engine::WorldEnvironment>("WorldEnvironment", false)->set_environment(CityLook::environment());
    for (auto& light : CityLook::lights()) add_child(std::move(light));
    CityLook::set_map_saturation(1.0);

    auto* o = rig_->orbit();
    // The limits have to contain the distances in VIEWS: 300 and 900 lie within 30 to 1200.
    o->min_dist = MIN_DIST;
    o->max_dist = MAX_DIST;
    o->max_radius = City::MAP_HALF;
    o->target = {0.0, 0.0, YAW, VIEWS[0].pitch, VIEWS[0].distance};
    o->snap();
    rig_->far = static_cast<float>(FAR_PLANE);
    // The yaw belongs to frame_of_view, which turns the camera at a fixed rate so that runs sweep
    // the same scenery.
    rig_->rotate_enabled = false;
    rig_->tilt_enabled = false;
    rig_->make_current();

    label_ = layer_->add<engine::ui::Label>("", "Status");
    label_->set_anchors_and_offsets_preset(engine::ui::Preset::TopLeft, 12.0f);

    panel_ = layer_->add<engine::ui::PanelContainer>("Report");
    panel_->set_anchors_preset(engine::ui::Preset::FullRect);
    panel_->set_offset(engine::ui::Side::Top, TOP);
    auto* column = panel_->add<engine::ui::VBoxContainer>("Column");
    text_ = column->add<engine::ui::TextView>("", "Text");
    text_->set_size_flags_vertical(engine::ui::SizeFlags::ExpandFill);
    auto* row = column->add<engine::ui::HBoxContainer>("Buttons");
    // Each pair holds a caption, which is also the node's name, and the method to call. The
    // handler copies the method pointer, since it outlives the loop and its list.
    for (const auto& button : {std::pair{"Copy", &BenchScene::copy}, std::pair{"Send", &BenchScene::send},
                               std::pair{"Back", &BenchScene::back}}) {
        auto* b = row->add<engine::ui::Button>(button.first, button.first);
        b->set_custom_minimum_size(BUTTON);
        b->pressed.connect([this, action = button.second] { (this->*action)(); });
    }
    panel_->set_visible(false);
    step_ = Step::START;
    wait_ = 1;  // the run starts on the next frame
}

// Keeps the text in status_ first, so status() answers even before ready() has made the label.
void BenchScene::show(std::string text) {
    status_ = std::move(text);
    if (label_) label_->set_text(status_);
}

// Gives 0x0 outside a tree. The interface's own size is preferred to the tree's where a Gui
// exists, and fractions are cut off.
glm::ivec2 BenchScene::screen() const {
    if (!tree()) return {0, 0};
    const auto* gui = engine::ui::Gui::of(tree());
    const glm::vec2 s = gui ? gui->viewport_size() : tree()->viewport_size();
    return {static_cast<int>(s.x), static_cast<int>(s.y)};
}

void BenchScene::notification(engine::Notice notice) {
    // Frames while the app is in the background are not counted.
    if (notice == engine::Notice::AppPaused || notice == engine::Notice::FocusOut) paused_ = true;
    // One flag serves both pairs of notices, so the first return notice to arrive clears it,
    // whichever notice had set it.
    if (notice == engine::Notice::AppResumed || notice == engine::Notice::FocusIn) paused_ = false;
}

// ---------------------------------------------------------------- the run

void BenchScene::process(double /*delta*/) {
    // Frame time comes from the monotonic clock, not from the engine's delta, and is 0 on the
    // first call. The stamp is renewed on waiting frames too, so the first step after a wait sees
    // one frame's length and not the whole wait.
    const std::int64_t now = engine::Clock::monotonic_usec();
    const double frame_time = last_usec_ ? static_cast<double>(now - last_usec_) / 1e6 : 0.0;
    last_usec_ = now;
    if (wait_ > 0) {
        --wait_;
        return;
    }
    switch (step_) {
        case Step::START:
            // With no sizes the run goes straight to the report, which then holds only its header.
            size_ = 0;
            results_.clear();
            step_ = options_.sizes.empty() ? Step::REPORT : Step::SHOW_SIZE;
            break;
        case Step::SHOW_SIZE:
            show(bench_format("Benchmark: building a city of %lld people...",
                              static_cast<long long>(options_.sizes[size_])));
            step_ = Step::BUILD;
            wait_ = 2;  // so that the text is drawn
            break;
        case Step::BUILD:
            build_size();
            view_ = 0;
            step_ = Step::VIEW;
            break;
        case Step::VIEW:
            start_view();
            step_ = Step::FRAMES;
            break;
        case Step::FRAMES:
            frame_of_view(frame_time);
            break;
        case Step::BURST: {
            show(bench_format("Benchmark: %lld people, road edits", static_cast<long long>(options_.sizes[size_])));
            // The burst looks from where the last view left the camera. The city's y axis is the
            // scene's negative z, hence the sign change here and in frame_of_view. The whole burst
            // runs inside this one call, with a fixed step of 1/60 s in place of the measured
            // frame time.
            const auto& o = *rig_->orbit();
            result_["burst"] = bench_->measure_burst(options_.burst_edits, 1.0 / 60.0, {o.view.x, -o.view.z},
                                                     o.view.dist, [this] { traffic_node_->refresh(); });
            step_ = Step::FINISH;
            break;
        }
        case Step::FINISH:
            finish_size();
            break;
        case Step::REPORT:
            show_report();
            step_ = Step::IDLE;
            break;
        case Step::IDLE:
            break;
    }
}

// The order matters: the city must exist before the views bind to it, and the assignment is timed
// before any view is there. The history and the tool work on the bench's city, so finish_size has
// to drop them before the bench.
void BenchScene::build_size() {
    const std::int64_t size = options_.sizes[size_];
    result_ = Json::object();
    result_["size"] = size;
    bench_ = std::make_unique<CityBench>();
    result_["city"] = bench_->generate(size);
    result_["traffic"] = bench_->measure_assign();

    // This span covers creating both view nodes as well as binding them; the history and tool made
    // in between are counted too.
    const std::int64_t start = engine::Clock::monotonic_usec();
    view_node_ = add<CityView>();
    traffic_node_ = add<CityTrafficView>();
    history_ = std::make_unique<CityHistory>(*bench_->city);
    tool_ = std::make_unique<RoadTool>(*bench_->city, *history_);
    view_node_->bind(*bench_->city, *tool_);
    view_node_->sim = &bench_->sim;
    traffic_node_->bind(bench_->flows);
    result_["view_build_ms"] = bench_usec_ms(engine::Clock::monotonic_usec() - start);

    result_["tick"] = bench_->measure_ticks(TICKS);
    // Filled by frame_of_view with one entry per view, keyed by the view's name.
    result_["frames"] = Json::object();
}

void BenchScene::start_view() {
    const View& v = VIEWS[view_];
    show(bench_format("Benchmark: %lld people, %s view", static_cast<long long>(options_.sizes[size_]), v.name));
    auto* o = rig_->orbit();
    // Every view starts at the same yaw, whatever angle the previous one had turned to.
    o->target = {0.0, 0.0, YAW, v.pitch, v.distance};
    o->snap();
    frames_ = Frames{};
    warm_ = 0;
}

// Runs once a frame until the view has enough recorded seconds. Two times are kept: the whole
// frame as the clock saw it, and the part spent here on simulation, traffic and refreshing the
// view.
void BenchScene::frame_of_view(double frame_time) {
    auto* o = rig_->orbit();
    // At 0.3 rad a second, 6 measured seconds turn the camera by 1.8 rad, besides what the warm-up
    // adds.
    o->target.yaw += frame_time * TURN;
    const std::int64_t start = engine::Clock::monotonic_usec();
    (void)bench_->sim.run_frame(frame_time);
    (void)bench_->flows.follow_camera({o->view.x, -o->view.z}, o->view.dist);
    (void)bench_->flows.advance(frame_time);
    traffic_node_->refresh();
    const double game_ms = bench_usec_ms(engine::Clock::monotonic_usec() - start);
    // Warm-up frames do the full work above and are only left out of the record.
    if (warm_ < WARMUP) {
        ++warm_;
        return;
    }
    // In the background the simulation still advances, but nothing is recorded and the seconds
    // stand still, so the view lasts until enough foreground time has passed.
    if (paused_) return;
    frames_.seconds += frame_time;
    frames_.frame_ms.push_back(frame_time * 1000.0);
    frames_.game_ms.push_back(game_ms);
    if (options_.render_stats) {
        const engine::RenderStats s = options_.render_stats();
        frames_.draws += static_cast<double>(s.draw_calls);
        frames_.primitives += static_cast<double>(s.primitives);
    }
    // The limit is time, not a frame count: at 20 ms a frame, 6 seconds give about 300 samples, at
    // 10 ms about 600.
    if (frames_.seconds < options_.seconds) return;
    frames_.vehicles = bench_->flows.vehicle_count();
    result_["frames"][VIEWS[view_].name] = frame_stats(frames_);
    // With two views, view_ becomes 1 and the wide view follows; at 2 the views are done and the
    // burst runs if edits were asked for.
    if (++view_ < VIEWS.size()) {
        step_ = Step::VIEW;
    } else {
        step_ = options_.burst_edits > 0 ? Step::BURST : Step::FINISH;
    }
}

void BenchScene::finish_size() {
    // Read while the city and its views are still alive, so that the figures include them.
    result_["memory"] = CityBench::memory();
    const double video = options_.render_stats ? static_cast<double>(options_.render_stats().video_memory) : 0.0;
    result_["video_mb"] = video / 1048576.0;
    (void)remove_child(view_node_);
    (void)remove_child(traffic_node_);
    // The teardown reverses build_size: the views go first because they point into the bench, then
    // the tool, the history and last the bench that owns the city.
    view_node_ = nullptr;
    traffic_node_ = nullptr;
    tool_.reset();
    history_.reset();
    bench_.reset();
    results_.push_back(std::move(result_));
    // A moved-from value is not relied on; the next size starts from an empty object.
    result_ = Json::object();
    wait_ = 1;
    step_ = ++size_ < options_.sizes.size() ? Step::SHOW_SIZE : Step::REPORT;
}

// Sets done_ and fills the panel before emitting finished, so a listener finds the report
// complete. The log gets the text through "%s", which keeps percent signs in it from being read as
// a format.
void BenchScene::show_report() {
    done_ = true;
    show("");
    const std::string report = report_text();
    engine::Log::info("%s", report.c_str());
    if (text_) text_->set_text(report);
    if (panel_) panel_->set_visible(true);
    finished.emit();
}

// Rates come from totals: 300 frames in 6 seconds are 50 fps. The lower bounds on both divisors
// turn an empty record into zeros. Vehicles are the count at the view's end, not a mean.
BenchScene::Json BenchScene::frame_stats(const Frames& f) {
    Json out = CityBench::stats(f.frame_ms);
    const double n = static_cast<double>(f.frame_ms.size());
    out["fps"] = n / std::max(f.seconds, 0.001);
    out["game_cpu"] = CityBench::stats(f.game_ms);
    out["draw_calls"] = f.draws / std::max(n, 1.0);
    out["primitives"] = f.primitives / std::max(n, 1.0);
    out["vehicles"] = f.vehicles;
    return out;
}

// ---------------------------------------------------------------- the report

std::string BenchScene::report_text() const {
    return report_of(BuildInfo::get().app_version(), options_.device, screen(), options_.graphics, options_.vsync,
                     results_);
}

// Depends only on its arguments, so a report can be made from stored results without a scene.
std::string BenchScene::report_of(const std::string& version, const Device& d, glm::ivec2 screen,
                                  const std::string& graphics, bool vsync, const std::vector<Json>& results) {
    std::vector<std::string> lines;
    lines.push_back("Quarrow benchmark " + version);
    lines.push_back(bench_format("%s %s, %s, %d cores, %s", d.os.c_str(), d.model.c_str(), d.arch.c_str(), d.cores,
                                 d.adapter.c_str()));
    lines.push_back(bench_format("Screen %dx%d", screen.x, screen.y));
    lines.push_back(bench_format("Graphics %s, vsync %s", graphics.c_str(), vsync ? "on" : "off"));
    for (const Json& r : results) {
        lines.emplace_back();
        // The first number is the size asked for, the one in brackets the population generate
        // reached. bench_num returns a double, so counts are cast to match %lld.
        lines.push_back(bench_format("%lld people (%lld): %lld buildings, %lld roads, density %.2f",
                                     static_cast<long long>(bench_num(r, {"size"})),
                                     static_cast<long long>(bench_num(r, {"city", "population"})),
                                     static_cast<long long>(bench_num(r, {"city", "buildings"})),
                                     static_cast<long long>(bench_num(r, {"city", "segments"})),
                                     bench_num(r, {"city", "density", "residential"})));
        lines.push_back(bench_format(
            "  tick %.1f ms (p95 %.1f); traffic demand %.0f ms + assign %.0f ms; view build %.0f ms",
            bench_num(r, {"tick", "mean_ms"}), bench_num(r, {"tick", "p95_ms"}), bench_num(r, {"traffic", "demand_ms"}),
            bench_num(r, {"traffic", "assign_ms"}), bench_num(r, {"view_build_ms"})));
        // Goes through VIEWS and not through the recorded entries, so a view without a record
        // prints as zeros.
        for (const View& v : VIEWS) {
            const auto f = [&](const char* key) { return bench_num(r, {"frames", v.name, key}); };
            lines.push_back(bench_format(
                "  %s: %.1f fps, frame %.1f ms (p95 %.1f, max %.1f), game cpu %.1f ms, %lld draws, %lld vehicles",
                v.name, f("fps"), f("mean_ms"), f("p95_ms"), f("max_ms"), bench_num(r, {"frames", v.name, "game_cpu", "mean_ms"}),
                static_cast<long long>(f("draw_calls")), static_cast<long long>(f("vehicles"))));
        }
        // Present only if the BURST step ran, which needs burst_edits above 0.
        if (r.contains("burst")) {
            const auto b = [&](const char* key) { return bench_num(r, {"burst", key}); };
            lines.push_back(bench_format(
                "  burst: %lld edits, worst frame %.1f ms (p95 %.1f), edit %.1f ms, reroute %.1f ms, save %.1f ms",
                static_cast<long long>(b("edits")), b("worst_frame_ms"), b("p95_ms"), b("edit_ms"), b("reroute_ms"),
                b("save_ms")));
        }
        lines.push_back(bench_format("  memory rss %.0f MB (peak %.0f), video %.0f MB", bench_num(r, {"memory", "rss_mb"}),
                                     bench_num(r, {"memory", "peak_rss_mb"}), bench_num(r, {"video_mb"})));
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// ---------------------------------------------------------------- the buttons

void BenchScene::copy() {
    // The report is built anew on each press, with the screen size of that moment.
    engine::ui::Platform::current().set_clipboard(report_text());
    show("Copied");
}

void BenchScene::send() {
    show("Sending...");
    // The device facts go only with this explicit tap, inside the report.
    const bool sent = options_.report_bug && options_.report_bug("Benchmark", report_text());
    // OFF covers both a missing report_bug and one that answered false.
    show(sent ? SENT : OFF);
}

void BenchScene::back() {
    back_requested.emit();
    // The signal above goes out in either case. The deferred call copies the tree pointer and the
    // factory instead of capturing this, because the scene may be gone while it runs.
    if (!options_.back_to || !tree()) return;
    // After this frame: the change frees this scene.
    tree()->call_deferred([tree = tree(), make = options_.back_to] { tree->change_scene(make()); });
}

}  // namespace quarrow
