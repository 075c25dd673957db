#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/city_building_info.hpp"
#include "app/city/save/city_autosave.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/junction/junction_redesign.hpp"
#include "app/main/main_hud.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/ui/top_strip.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/worker_pool.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/node3d.hpp"

namespace engine::ui {
class ConfirmationDialog;
class CanvasLayer;
class MenuButton;
}  // namespace engine::ui

namespace quarrow {

class BuildConfirm;
class BuildingCard;
class CityCameraRig;
class CityLinesView;
class CityToolbar;
class CityTrafficView;
class CityView;
class FacilityLayer;
class FieldOverlay;
class WaterLayer;
class JunctionMarkers;
class LandOverlay;
class LandPrompt;
class JunctionPrompt;
}  // namespace quarrow
namespace knotwork {
class TrafficJunctionEditor;
}  // namespace knotwork
namespace quarrow {
class BudgetPanel;
class InfoViews;
class LegendPill;
class LicencesScreen;
class Notices;
class StatsPanel;
class UiWheelItem;
class SettingsPanel;
class SpeedControl;
class TopStrip;

// The map screen, the app's spine. It owns one city for the whole run with
// its undo history, road tool, simulation and traffic flows, the camera
// rig, the city view and the HUD; wires them in a fixed order when it is
// ready; runs the simulation and the traffic every frame; turns taps and
// keys into tool actions; shows the one status line; starts new cities;
// keeps the autosave (loaded at start-up, stepped every frame, told of a
// pause or a close request). Main thread only.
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
        // Makes the first-launch screen that asking the age again goes back
        // to; none: the scene stays.
        std::function<std::unique_ptr<engine::Node>()> first_launch;
        // Makes the benchmark screen the debug menu's item changes to, once
        // the autosave has written the city; none: the item only signals.
        std::function<std::unique_ptr<engine::Node>()> benchmark;
        // The clock the simulation times its phases with; none: the engine's.
        CitySim::MicroClock sim_clock;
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
    // The bridge to the junction designer, sharing the flows.
    JunctionRedesign redesign{city, history};

    // The one save: loaded at start-up, written every minute, on a pause,
    // on a close request and right after a new city.
    CityAutosave& autosave() { return autosave_; }
    CityCameraRig* rig() const { return rig_; }
    CityView* view() const { return view_; }
    FacilityLayer* facility_layer() const { return facility_layer_; }
    FieldOverlay* field_overlay() const { return field_overlay_; }
    WaterLayer* water_layer() const { return water_layer_; }
    JunctionMarkers* junction_markers() const { return junction_markers_; }
    CityTrafficView* traffic_view() const { return traffic_view_; }
    CityLinesView* lines_view() const { return lines_view_; }
    MainHud& hud() const { return *hud_; }
    engine::ui::CanvasLayer* hud_layer() const { return hud_layer_; }
    engine::ui::ConfirmationDialog* confirm_new() const { return confirm_new_; }
    engine::ui::MenuButton* debug_button() const { return debug_button_; }
    CityToolbar* toolbar() const { return toolbar_; }
    BuildConfirm* build_confirm() const { return build_confirm_; }
    BuildingCard* building_card() const { return building_card_; }
    LandPrompt* land_prompt() const { return land_prompt_; }
    JunctionPrompt* junction_prompt() const { return junction_prompt_; }
    // The junction designer, made on the first redesign.
    knotwork::TrafficJunctionEditor* editor() const { return editor_; }
    LandOverlay* land_overlay() const { return land_overlay_; }
    TopStrip* top_strip() const { return top_strip_; }
    // The speed control while it is the HUD's (null once replaced by another control).
    SpeedControl* speed_control() const;
    Notices* notices() const { return notices_; }
    LegendPill* legend_pill() const { return legend_pill_; }
    InfoViews* info_views() const { return info_views_; }
    UiWheelItem* traffic_button() const { return traffic_button_; }
    UiWheelItem* trucks_button() const { return trucks_button_; }
    // The budget and statistics sheets and their panels.
    BudgetPanel* budget_panel() const { return budget_panel_; }
    StatsPanel* stats_panel() const { return stats_panel_; }
    UiSheet* budget_sheet() const { return budget_sheet_; }
    UiSheet* stats_sheet() const { return stats_sheet_; }
    engine::ui::Button* land_button() const { return land_button_; }
    engine::ui::Button* land_done() const { return land_done_; }
    bool land_mode() const { return land_mode_; }
    bool started() const { return started_; }

    // Replaces the city with a new one on new terrain.
    void new_city();
    // The status line: text for that many seconds (a new text replaces the old).
    void show(const std::string& text, double seconds = MainHud::STATUS_SECONDS);
    // The bug report of the menu's "Report" row.
    void report();
    // Leaves for the benchmark (development builds).
    void open_benchmark();
    // The settings erased the age band: saves now and goes back to the
    // first-launch screen (when this scene is the current one).
    void ask_age_again();
    // The licences screen over the HUD, one at most; the one shown.
    LicencesScreen* open_licences();
    SettingsPanel* settings_panel() const { return settings_panel_; }
    UiSheet* settings_sheet() const { return settings_sheet_; }
    // The keyboard's actions; answers whether the key did something.
    bool key(const engine::InputEvent& e);
    // A tap on the map at a screen position.
    void tapped(glm::vec2 screen);
    // Pauses or resumes (the speed before the pause comes back).
    void toggle_pause();
    void set_speed(int s);
    // Lays the HUD out for the current screen.
    void layout_hud();
    // Opens a sheet by its key ("menu", "views", "budget", "stats",
    // "settings"); an unknown key, or a sheet not in the HUD, does nothing.
    void open_sheet(const std::string& key);
    // Turns every information view off (the legend pill's close).
    void clear_views();

    // ---- information views: 0 .. F - 1 the city's fields, F .. F + 3 the
    // terrain's resource layers, F + 4 the water view; -1 none
    // Shows view i on the map (through the wheel's pick, which announces
    // the normalised choice), with its legend; a view closes the wheel.
    void show_field(int i);
    // The traffic overlay in a mode, or off; the Traffic and Trucks buttons follow.
    void set_traffic_view(bool on, CityTrafficView::Mode mode = CityTrafficView::Mode::CONGESTION);
    void set_views_open(bool on);
    int water_view() const;
    // What the electricity view says on the status line.
    std::string power_summary() const;

    // ---- land mode
    void set_land_mode(bool on);
    // The land prompt for a tile (a tap in land mode).
    void show_land(CityProgression::Tile tile);
    // Buys a tile (not through the undo history): a notice when bought, the
    // reason on the status line when refused.
    CityProgression::TileCheck buy_land(CityProgression::Tile tile);

    // ---- junctions
    // The junction panel for a node (the road tool's junction tap).
    void show_junction(knotwork::NodeId node);
    // Opens the junction designer on a node (the panel's "Redesign
    // junction"). While the traffic it reads is still being worked out the
    // panel shows the button busy and the designer opens once the flows are
    // in (the frame never waits for them); false until it opened.
    bool open_junction(knotwork::NodeId node);
    // The panel's control and lane choices as undoable edits, with their words.
    EditResult set_junction_control(knotwork::NodeId node, CityJunctionControls::Kind kind);
    EditResult set_lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment, const std::vector<std::string>& arrows);
    // The designer closed: a confirmed layout is built for the bundle it was
    // opened with.
    void editor_closed(bool confirmed, const nlohmann::ordered_json& layout);
    bool editor_open() const { return !editor_bundle_.empty(); }
    // The node whose designer waits for the traffic, none when none does.
    knotwork::NodeId redesign_waiting() const { return redesign_waiting_; }

    // ---- HUD figures
    // Feeds the top strip, its demand bars and a shown building card now.
    void update_stats();
    // Share of the way to the next milestone, -1 when none is left.
    float milestone_progress();

    // ---- transient panels: what a tap, a tool or a new city puts away
    enum Transient : unsigned {
        DRAFT = 1,     // the tool's pending draft or pick
        CARD = 2,      // the building card
        JUNCTION = 4,  // the junction prompt
        ALL_TRANSIENT = DRAFT | CARD | JUNCTION,
    };
    // Closes those of the transient panels (all by default); the one place
    // each of them is closed from the scene.
    void close_transient(unsigned which = ALL_TRANSIENT);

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
    void add_settings_ui();
    void add_toolbar();
    void add_build_confirm();
    void add_progression_ui();
    // The budget and statistics sheets, opened from the menu, the top strip
    // and notices; fit_economy_sheets gives their panels the sheets' room.
    void add_economy_ui();
    void fit_economy_sheets();
    void milestone_notice(std::int32_t index);
    // Decline warned about a building: the notice of its first lacking
    // utility, at most once per problem within CityProblemIcons::WARN_GAP.
    void decline_notice(UtilitySet lacks);
    // The fire notices: one when a fire starts, one when it ends damaged or
    // destroyed (a building saved early gives none).
    void fire_started_notice();
    void fire_ended_notice(ServiceFire::Outcome outcome);
    void add_junction_ui();
    // Opens the designer with the bundle; the designer's refusal, or "".
    std::string open_editor(const nlohmann::ordered_json& bundle);
    // The city's views, the HUD and the camera follow `on`.
    void set_city_visible(bool on);
    void update_view_look();
    // The wheel of information views, its traffic items and the extras.
    void add_info_views();
    // The bus-line view shows while the city does and the tool draws lines.
    void show_lines_view();

    Options options_;
    // The worker that writes background saves, and the autosave on it.
    engine::WorkerPool save_pool_{1};
    CityAutosave autosave_{save_pool_};
    // What the building card asks beyond the city's own building status: the
    // city's utility register answers what a building lacks, the clock's
    // building levels the land value and the services score.
    CityBuildingInfo card_info_{city, &sim.levels};
    CityCameraRig* rig_ = nullptr;
    CityView* view_ = nullptr;
    FacilityLayer* facility_layer_ = nullptr;
    FieldOverlay* field_overlay_ = nullptr;
    WaterLayer* water_layer_ = nullptr;
    JunctionMarkers* junction_markers_ = nullptr;
    CityTrafficView* traffic_view_ = nullptr;
    CityLinesView* lines_view_ = nullptr;
    engine::ui::CanvasLayer* hud_layer_ = nullptr;
    std::unique_ptr<MainHud> hud_;
    engine::ui::ConfirmationDialog* confirm_new_ = nullptr;
    engine::ui::MenuButton* debug_button_ = nullptr;
    CityToolbar* toolbar_ = nullptr;
    BuildConfirm* build_confirm_ = nullptr;
    BuildingCard* building_card_ = nullptr;
    LandPrompt* land_prompt_ = nullptr;
    JunctionPrompt* junction_prompt_ = nullptr;
    engine::ui::CanvasLayer* editor_layer_ = nullptr;
    knotwork::TrafficJunctionEditor* editor_ = nullptr;
    knotwork::NodeId redesign_waiting_;
    // The bundle the open designer was given; empty while it is closed.
    nlohmann::ordered_json editor_bundle_ = nlohmann::ordered_json::object();
    LandOverlay* land_overlay_ = nullptr;
    SettingsPanel* settings_panel_ = nullptr;
    UiSheet* settings_sheet_ = nullptr;
    TopStrip* top_strip_ = nullptr;
    Notices* notices_ = nullptr;
    LegendPill* legend_pill_ = nullptr;
    InfoViews* info_views_ = nullptr;
    UiWheelItem* traffic_button_ = nullptr;
    UiWheelItem* trucks_button_ = nullptr;
    BudgetPanel* budget_panel_ = nullptr;
    StatsPanel* stats_panel_ = nullptr;
    UiSheet* budget_sheet_ = nullptr;
    UiSheet* stats_sheet_ = nullptr;
    engine::ui::Button* land_button_ = nullptr;
    engine::ui::Button* land_done_ = nullptr;
    bool land_mode_ = false;
    // The tick of the last decline notice of each problem badge cell.
    std::map<int, std::int64_t> warned_at_;
    // The figures the top strip shows, so it is only fed when one moved.
    using Figures = TopStrip::Values;
    std::optional<Figures> shown_;
    // A city event asked for the figures; they are fed once, at the frame's end.
    engine::DeferredRebuild stats_due_{*this, [this] { update_stats(); }};
    std::shared_ptr<engine::Environment> env_;
    std::vector<engine::ScopedConnection> links_;
    int speed_before_pause_ = 1;
    bool started_ = false;
};

}  // namespace quarrow
