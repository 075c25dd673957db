#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/road_tool.hpp"
#include "app/main/main_hud.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/node3d.hpp"

namespace engine::ui {
class ConfirmationDialog;
class CanvasLayer;
class MenuButton;
}  // namespace engine::ui

namespace quarrow {

class CityCameraRig;
class CityToolbar;
class CityView;

// The map screen, the app's spine. It owns one city for the whole run with
// its undo history, road tool, simulation and traffic flows, the camera
// rig, the city view and the HUD; wires them in a fixed order when it is
// ready; runs the simulation and the traffic every frame; turns taps and
// keys into tool actions; shows the one status line; starts new cities.
// Main thread only.
class MainScene : public engine::Node3D {
public:
    static constexpr double MIN_DIST = 30.0;     // m
    static constexpr double MAX_DIST = 900.0;    // m
    static constexpr double FAR_PLANE = 5000.0;  // m
    static constexpr double DAMAGED_SAVE_SECONDS = 10.0;
    static constexpr int BENCHMARK = 0;  // the debug menu's item

    struct Options {
        // Whether this build is a development build (the debug menu shows).
        bool dev = true;
        // Sends a bug report (title, detail); answers whether it was
        // accepted. None: reports are off in this build.
        std::function<bool(const std::string&, const std::string&)> report_bug;
        // Draws the seeds of new cities; none: new_seed().
        std::function<std::int64_t()> seeds;
    };

    explicit MainScene(Options options);
    MainScene();
    ~MainScene() override;

    // ---- owned for the whole run (constructed in this order)
    City city;
    CityHistory history;
    RoadTool tool;
    CitySim sim;
    CityFlows flows;

    CityCameraRig* rig() const { return rig_; }
    CityView* view() const { return view_; }
    MainHud& hud() const { return *hud_; }
    engine::ui::CanvasLayer* hud_layer() const { return hud_layer_; }
    engine::ui::ConfirmationDialog* confirm_new() const { return confirm_new_; }
    engine::ui::MenuButton* debug_button() const { return debug_button_; }
    CityToolbar* toolbar() const { return toolbar_; }
    bool started() const { return started_; }

    // Replaces the city with a new one on new terrain.
    void new_city();
    // The status line: text for that many seconds (a new text replaces the old).
    void show(const std::string& text, double seconds = MainHud::STATUS_SECONDS);
    // The bug report of the menu's "Report" row.
    void report();
    // Leaves for the benchmark (development builds).
    void open_benchmark();
    // The keyboard's actions; answers whether the key did something.
    bool key(const engine::InputEvent& e);
    // A tap on the map at a screen position.
    void tapped(glm::vec2 screen);
    // Pauses or resumes (the speed before the pause comes back).
    void toggle_pause();
    void set_speed(int s);
    // Lays the HUD out for the current screen.
    void layout_hud();

    // A random whole number from 1 to 2^31 - 1.
    static std::int64_t new_seed();

    // Asked when the debug menu's benchmark item is chosen; the benchmark
    // scene answers it.
    engine::Signal<> benchmark_requested;

protected:
    void ready() override;
    void process(double delta) override;
    bool input(const engine::InputEvent& e) override;
    bool unhandled_input(const engine::InputEvent& e) override;
    void notification(engine::Notice notice) override;

private:
    std::int64_t draw_seed();
    void set_up_camera();
    void start_view();
    void follow_terrain();
    void add_hud();
    void add_save_ui();
    void add_debug_menu();
    void add_toolbar();
    void update_stats();

    Options options_;
    CityCameraRig* rig_ = nullptr;
    CityView* view_ = nullptr;
    engine::ui::CanvasLayer* hud_layer_ = nullptr;
    std::unique_ptr<MainHud> hud_;
    engine::ui::ConfirmationDialog* confirm_new_ = nullptr;
    engine::ui::MenuButton* debug_button_ = nullptr;
    CityToolbar* toolbar_ = nullptr;
    std::shared_ptr<engine::Environment> env_;
    std::vector<engine::ScopedConnection> links_;
    int speed_before_pause_ = 1;
    bool started_ = false;
};

}  // namespace quarrow
