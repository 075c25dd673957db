#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/bench/model/city_bench.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "engine/core/signal.hpp"
#include "engine/gl/render_stats.hpp"
#include "engine/scene/node3d.hpp"

namespace engine::ui {
class Button;
class CanvasLayer;
class Label;
class PanelContainer;
class TextView;
}  // namespace engine::ui
namespace knotwork {
class TrafficCameraRig;
}  // namespace knotwork

namespace quarrow {

class CityTrafficView;
class CityView;

// The benchmark screen of development builds (and of `--benchmark`): for each
// size it generates a city (CityBench), measures the traffic assignment, the
// building of the 3D views and 60 ticks, renders the city for `seconds` from
// a close and a wide camera while the simulation and the traffic run, times a
// burst of road edits, and ends with a text report to copy, send as a bug
// report, or leave with Back. The bench cities are its own; the player's city
// is never touched.
class BenchScene : public engine::Node3D {
public:
    using Json = nlohmann::ordered_json;

    static constexpr double SECONDS = 6.0;  // measured per view
    static constexpr int WARMUP = 10;       // frames run before measuring each view
    static constexpr int TICKS = 60;
    static constexpr int BURST_EDITS = 8;
    static constexpr double YAW = -0.38;   // rad, where each view starts
    static constexpr double TURN = 0.3;    // rad a second the camera turns
    static constexpr double MIN_DIST = 30.0;
    static constexpr double MAX_DIST = 1200.0;
    static constexpr double FAR_PLANE = 5000.0;
    static constexpr float TOP = 48.0f;     // px above the report panel
    static constexpr glm::vec2 BUTTON{120.0f, 56.0f};
    struct View {
        const char* name;
        double distance;
        double pitch;
    };
    static constexpr std::array<View, 2> VIEWS{{{"close", 300.0, 0.95}, {"wide", 900.0, 0.8}}};

    static constexpr const char* SENT = "Sent, thank you.";
    static constexpr const char* OFF = "Bug reports are off in this build.";

    // What the report's header says of the machine.
    struct Device {
        std::string os = "Unknown";
        std::string model = "Unknown";
        std::string arch = "Unknown";
        int cores = 0;
        std::string adapter = "Unknown";  // the video adapter (the renderer's name)
    };

    struct Options {
        std::vector<std::int64_t> sizes{CityBench::SIZES.begin(), CityBench::SIZES.end()};
        double seconds = SECONDS;
        // Sends a bug report (title, detail); answers whether it went. None:
        // reports are off in this build.
        std::function<bool(const std::string&, const std::string&)> report_bug;
        // The renderer's counts of its last frame; none gives zeros.
        std::function<engine::RenderStats()> render_stats;
        Device device;
        // The graphics level the run renders at (it sets its own, whatever
        // the player chose) and whether frames wait for the display.
        std::string graphics = "default";
        bool vsync = false;
        // Turns the window's vsync on or off: the run's own while it lasts,
        // the player's back when the scene goes.
        std::function<void(bool)> set_vsync;
        bool player_vsync = true;
        int burst_edits = BURST_EDITS;
        // Makes the screen Back changes to; none: Back only signals.
        std::function<std::unique_ptr<engine::Node>()> back_to;
    };

    BenchScene();
    explicit BenchScene(Options options);
    ~BenchScene() override;

    const Options& options() const { return options_; }
    // One result a size, in the order measured.
    const std::vector<Json>& results() const { return results_; }
    bool done() const { return done_; }
    // The progress or button feedback shown at the top left.
    const std::string& status() const { return status_; }

    // After the report is shown, once.
    engine::Signal<> finished;
    // Back was pressed: the owner goes back to the map.
    engine::Signal<> back_requested;

    // The report of the results so far (see report_of).
    std::string report_text() const;
    // The report of results, lines joined by line feeds.
    static std::string report_of(const std::string& version, const Device& device, glm::ivec2 screen,
                                 const std::string& graphics, bool vsync, const std::vector<Json>& results);
    // The frame statistics of one view from its recorded frames.
    struct Frames {
        std::vector<double> frame_ms;
        std::vector<double> game_ms;
        double seconds = 0.0;
        double draws = 0.0;       // summed over the frames
        double primitives = 0.0;
        std::size_t vehicles = 0;
    };
    static Json frame_stats(const Frames& f);

    void copy();
    void send();
    void back();

protected:
    void ready() override;
    void process(double delta) override;
    void notification(engine::Notice notice) override;

private:
    enum class Step { START, SHOW_SIZE, BUILD, VIEW, FRAMES, BURST, FINISH, REPORT, IDLE };
    void show(std::string text);
    void build_size();
    void start_view();
    void frame_of_view(double frame_time);
    void finish_size();
    void show_report();
    glm::ivec2 screen() const;

    Options options_;
    std::vector<Json> results_;
    bool done_ = false;
    bool paused_ = false;
    std::string status_;

    Step step_ = Step::START;
    int wait_ = 0;  // frames to let pass before the step
    std::size_t size_ = 0;
    std::size_t view_ = 0;
    int warm_ = 0;
    std::int64_t last_usec_ = 0;
    Frames frames_;
    Json result_;

    std::unique_ptr<CityBench> bench_;
    std::unique_ptr<CityHistory> history_;
    std::unique_ptr<RoadTool> tool_;
    CityView* view_node_ = nullptr;
    CityTrafficView* traffic_node_ = nullptr;
    knotwork::TrafficCameraRig* rig_ = nullptr;
    engine::ui::CanvasLayer* layer_ = nullptr;
    engine::ui::Label* label_ = nullptr;
    engine::ui::PanelContainer* panel_ = nullptr;
    engine::ui::TextView* text_ = nullptr;
};

}  // namespace quarrow
