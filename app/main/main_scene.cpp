#include "app/main/main_scene.hpp"

#include <chrono>
#include <cmath>

#include "app/build_info.hpp"
#include "app/settings/game_settings.hpp"
#include "app/settings/graphics_quality.hpp"
#include "app/ui/junction_prompt.hpp"
#include "knotwork/editor/traffic_junction_editor.hpp"
#include "app/city/building_info.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_lines_view.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/facility_layer.hpp"
#include "app/city/view/water_layer.hpp"
#include "app/city/view/junction_markers.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/ui/build_confirm.hpp"
#include "app/ui/building_card.hpp"
#include "app/ui/info_views.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/land_prompt.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/speed_control.hpp"
#include "app/ui/top_strip.hpp"
#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_safe_area.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/core/rng.hpp"
#include "engine/scene/ui/confirmation_dialog.hpp"
#include "engine/scene/ui/gui.hpp"
#include "engine/scene/ui/menu_button.hpp"
#include "engine/scene/ui/platform.hpp"
#include "engine/scene/ui/popup_menu.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/world_environment.hpp"

namespace quarrow {

namespace {

constexpr double HOME_YAW = -0.38;
constexpr double HOME_PITCH = 0.95;
constexpr double HOME_DIST = 180.0;
constexpr double HALF_TILE = 1000.0;  // m: a hilly map's view reaches half a land tile past the owned land

}  // namespace

MainScene::MainScene() : MainScene(Options{}) {}

MainScene::MainScene(Options options)
    : engine::Node3D("Main"),
      history(city),
      tool(city, history),
      sim(city, options.sim_clock),
      flows(city),
      options_(std::move(options)) {
    // The scene's own nodes; start-up wires them once they are in the tree.
    auto* world = add<engine::WorldEnvironment>();
    world->set_name("WorldEnvironment");
    rig_ = add<CityCameraRig>();
    rig_->set_name("CameraRig");
    view_ = add<CityView>();
    view_->set_name("CityView");
    field_overlay_ = add<FieldOverlay>();
    facility_layer_ = add<FacilityLayer>();
    water_layer_ = add<WaterLayer>();
    junction_markers_ = add<JunctionMarkers>();
    traffic_view_ = add<CityTrafficView>();
    lines_view_ = add<CityLinesView>();
    hud_layer_ = add<engine::ui::CanvasLayer>("Hud", 1);
}

MainScene::~MainScene() = default;

std::int64_t MainScene::new_seed() {
    static engine::Rng rng(static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        std::chrono::system_clock::now().time_since_epoch().count()));
    return rng.range(1, 2147483647);
}

std::int64_t MainScene::draw_seed() { return options_.seeds ? options_.seeds() : new_seed(); }

// ---------------------------------------------------------------- start-up

void MainScene::ready() {
    // 1. Title and version.
    const BuildInfo& info = BuildInfo::get();
    const std::string version = info.app_version() + (options_.dev ? " dev" : "");
    hud_ = std::make_unique<MainHud>(*hud_layer_, "Quarrow", version);
    hud_->report_row->pressed.connect([this] { report(); });

    // 2. Look and lights; the map in full colour until a view greys it.
    env_ = CityLook::environment();
    find<engine::WorldEnvironment>("WorldEnvironment", false)->set_environment(env_);
    for (auto& light : CityLook::lights()) add_child(std::move(light));
    CityLook::set_map_saturation(1.0);

    // 3. Camera.
    set_up_camera();

    // 4. The city view.
    view_->bind(city, tool);
    view_->sim = &sim;
    // Shells are drawn as abandoned; burning, ruined and scorched buildings
    // take their tints and flames.
    links_.push_back(city.decline.changed.connect_scoped([this] { view_->states_changed(); }));
    links_.push_back(city.fire.changed.connect_scoped([this] { view_->states_changed(); }));

    // 5. The field overlay, the facility layer and the junction markers.
    field_overlay_->bind(city.fields);
    facility_layer_->bind(city);
    //    The water view, and the pipes alone while the tool lays pipes.
    water_layer_->bind(city);
    links_.push_back(tool.preview_changed.connect_scoped([this] {
        const bool pipes = tool.mode == RoadTool::PLACE && tool.place_kind == CityWater::PIPE;
        if (pipes != water_layer_->pipes_on()) water_layer_->show_pipes(pipes);
    }));
    junction_markers_->bind(city);

    // 6. One flows object, its assignment on a worker thread.
    flows.threaded = true;
    sim.flows = &flows;
    //    The junction redesign shares it.
    redesign.flows = &flows;

    // 7. The traffic view; the bus-line view, shown while the tool draws lines.
    traffic_view_->bind(flows);
    lines_view_->bind(city, &flows);
    show_lines_view();
    links_.push_back(tool.preview_changed.connect_scoped([this] { show_lines_view(); }));

    // 8. The HUD (below); the information views with the Traffic and Trucks
    //    items; the budget and statistics sheets.
    add_hud();
    add_info_views();
    add_economy_ui();

    // 9. The toolbar.
    add_toolbar();

    // 10. Taps on the map.
    links_.push_back(rig_->tapped.connect_scoped([this](glm::vec2 p) { tapped(p); }));

    // 11. Drafts wait for the build confirmation.
    tool.confirm_first = true;
    add_build_confirm();

    // 12. The tool's words.
    links_.push_back(tool.message.connect_scoped([this](const std::string& t) { show(t); }));
    links_.push_back(tool.junction_tapped.connect_scoped([this](knotwork::NodeId node) { show_junction(node); }));

    // 13. The junction prompt.
    add_junction_ui();

    // 14. HUD figures follow the economy, the buildings and the households.
    for (auto* changed : {&city.economy_changed, &city.buildings_changed, &city.households.changed}) {
        links_.push_back(changed->connect_scoped([this] { stats_due_.mark(); }));
    }

    // 15. The save and the first city.
    add_save_ui();

    // 16. The progression steps: speed control, notices, land mode, building
    //     card, land overlay, the milestone, decline and fire notices.
    add_progression_ui();

    // 17. Development builds only.
    if (options_.dev) add_debug_menu();

    // 18. The settings row and sheet.
    add_settings_ui();

    // 19. The graphics level from the settings file.
    GraphicsQuality::apply(GameSettings::graphics_quality(), *tree(), view_);

    // 20. The HUD is finished and laid out.
    hud_layer_->move_child(hud_->safe, hud_layer_->child_count());
    //     The wheel covers the whole screen, over the HUD.
    hud_layer_->move_child(info_views_, hud_layer_->child_count());
    hud_->safe->move_child(hud_->status, hud_->safe->child_count());
    layout_hud();

    // 21. The figures once.
    update_stats();

    // 22. Every layer's meshes, shown or hidden, made ready for the driver
    //     before the map's first frame, so that no tool's or view's first
    //     use stalls one (the layers made on demand prepared theirs above).
    tree()->prepare_subtree(*this);
    started_ = true;
}

void MainScene::show_lines_view() {
    lines_view_->set_visible(view_->visible() && tool.mode == RoadTool::LINE);
}

void MainScene::set_up_camera() {
    auto* o = rig_->orbit();
    o->min_dist = MIN_DIST;
    o->max_dist = MAX_DIST;
    o->max_radius = City::MAP_HALF;
    o->home = {0.0, 0.0, HOME_YAW, HOME_PITCH, HOME_DIST};
    o->target = o->home;
    o->snap();
    rig_->far = static_cast<float>(FAR_PLANE);
    rig_->make_current();
}

void MainScene::start_view() {
    auto* o = rig_->orbit();
    o->target = CityLook::start_view(city.terrain, o->home);
    o->snap();
    rig_->snap_height();
}

void MainScene::follow_terrain() {
    rig_->terrain = &city.terrain;
    rig_->orbit()->max_radius = city.owned_half() + (city.terrain.flat() ? 0.0 : HALF_TILE);
    field_overlay_->set_terrain(city.terrain);
    // A flat map has no resource layers to show, and turns off a view of the
    // terrain's (a resource layer or water).
    if (info_views_) {
        const bool flat = city.terrain.flat();
        for (int l = 0; l < CityTerrain::LAYERS; ++l) info_views_->set_chip_visible(city.fields.count() + l, !flat);
        if (flat && info_views_->field() >= city.fields.count()) info_views_->pick(-1);
    }
    rig_->snap_height();
}

void MainScene::add_hud() {
    auto strip = std::make_unique<TopStrip>();
    top_strip_ = strip.get();
    (void)hud_->set_strip(std::move(strip));
    top_strip_->budget_pressed.connect([this] { open_sheet("budget"); });
    top_strip_->stats_pressed.connect([this] { open_sheet("stats"); });
    // The menu's Budget and Stats rows come with their sheets.
    land_button_ = hud_->add_menu_row("Buy land", "land", hud_->new_row, true);
    land_button_->set_name("BuyLand");
    land_button_->toggled.connect([this](bool on) { set_land_mode(on); });

    auto pill = std::make_unique<LegendPill>();
    pill->set_size_flags_horizontal(engine::ui::SizeFlags::ShrinkCenter);
    legend_pill_ = hud_->legend_holder->add_child(std::move(pill));
    legend_pill_->closed.connect([this] { clear_views(); });
    hud_->legend_shown = [this] { return legend_pill_->visible(); };
}

void MainScene::add_build_confirm() {
    auto confirm = std::make_unique<BuildConfirm>();
    confirm->set_theme(UiTokens::theme());
    build_confirm_ = hud_layer_->add_child(std::move(confirm));
    build_confirm_->bind(tool, rig_, city);
    // The strip stays off the toolbar's buttons: a tap on Build is never an Undo.
    build_confirm_->keep_clear = [this] { return toolbar_->tap_rects(); };
}

void MainScene::add_toolbar() {
    toolbar_ = hud_->bottom->add<CityToolbar>();
    toolbar_->set_unique_name(true);
    toolbar_->set_size_flags_horizontal(engine::ui::SizeFlags::ShrinkCenter);
    toolbar_->set_place_kinds(&city.services);
    toolbar_->bind(tool, history, &city.progression);
    links_.push_back(toolbar_->locked.connect_scoped([this](const std::string& t) { show(t); }));
    links_.push_back(toolbar_->collapsed_changed.connect_scoped([this](bool) { layout_hud(); }));
    links_.push_back(toolbar_->resized.connect_scoped([this] {
        if (started_) call_deferred([this] { layout_hud(); });
    }));
    hud_->bar_height = [this] { return toolbar_->minimum_size().y; };
    hud_->main_bar_height = [this] { return toolbar_->main_bar_height(); };
    hud_->fit_toolbar = [this](float room) { toolbar_->fit_width(room); };
}

void MainScene::add_save_ui() {
    // The latest save, with the camera where it was; a damaged one is set
    // aside and the player told why for DAMAGED_SAVE_SECONDS.
    auto* orbit = rig_->orbit();
    autosave_.bind(city, &sim,
                   {[orbit] {
                        const auto& t = orbit->target;
                        return SaveCamera{t.x, t.z, t.yaw, t.pitch, t.dist};
                    },
                    [this](const SaveCamera& c) {
                        // Within the limits of the loaded city's land.
                        follow_terrain();
                        rig_->restore_target({c.x, c.z, c.yaw, c.pitch, c.dist});
                    }});
    if (const std::string said = autosave_.load_latest(); !said.empty()) show(said, DAMAGED_SAVE_SECONDS);
    const bool empty = city.terrain.flat() && city.segment_count() == 0 && city.buildings.count() == 0;
    if (empty) {
        city.set_terrain(CityTerrain::generate(draw_seed()));
        (void)city.add_outside_connection();
        start_view();
    }
    follow_terrain();
    // The first tick costs what any other does: what it would build on first
    // use is built now, before the first frame.
    sim.prepare();
    links_.push_back(city.terrain_changed.connect_scoped([this] { follow_terrain(); }));

    auto dialog = std::make_unique<engine::ui::ConfirmationDialog>("ConfirmNew");
    dialog->set_title("New city");
    dialog->set_text("Start a new city? This city is replaced.");
    dialog->ok_button().set_text("New city");
    dialog->set_theme(UiTokens::theme());
    dialog->set_visible(false);
    confirm_new_ = hud_layer_->add_child(std::move(dialog));
    confirm_new_->confirmed.connect([this] { new_city(); });
    hud_->new_row->pressed.connect([this] {
        hud_->set_menu_open(false);
        confirm_new_->popup_centered();
    });
}

void MainScene::add_debug_menu() {
    auto debug = std::make_unique<engine::ui::MenuButton>("", "Debug");
    UiKit::menu_row(*debug, "Debug", "debug");
    debug->popup().add_item("Benchmark (25k, 50k, 100k people)", BENCHMARK);
    debug->popup().id_pressed.connect([this](int id) {
        if (id == BENCHMARK) open_benchmark();
    });
    debug_button_ = hud_->menu_items->add_child(std::move(debug));
    hud_->menu_items->move_child(debug_button_, hud_->new_row->index_in_parent());
}

void MainScene::layout_hud() {
    if (!hud_ || !tree()) return;
    auto* gui = engine::ui::Gui::of(tree());
    const glm::vec2 visible = gui ? gui->viewport_size() : tree()->viewport_size();
    const UiSafeArea::Insets insets = gui ? UiSafeArea::current(*gui) : UiSafeArea::Insets{};
    hud_->layout(visible, insets);
    fit_economy_sheets();
}

// ---------------------------------------------------------------- frame

void MainScene::process(double delta) {
    if (!started_) return;
    autosave_.step(delta);
    auto* o = rig_->orbit();
    const double dist = o->view.dist;
    // A designer waiting for the traffic opens once the flows are in.
    if (redesign_waiting_ && redesign.flows_ready()) (void)open_junction(redesign_waiting_);
    // While the designer is open the city stands still.
    if (editor_open()) {
        hud_->count_down(delta);
        return;
    }
    sim.run_frame(delta);
    (void)flows.follow_camera({o->view.x, -o->view.z}, dist);
    (void)flows.advance(delta * sim.speed);
    traffic_view_->refresh();
    rig_->draw_tool = tool.pending && tool.drawing_tool() && !land_mode_;
    tool.radius = RoadTool::radius_for(dist);
    CityLook::fog(*env_, dist);
    hud_->count_down(delta);
}

bool MainScene::input(const engine::InputEvent& e) {
    // Hover follows the real mouse anywhere, also over the HUD.
    if (started_ && e.is_mouse_motion() && !e.emulated) {
        const auto at = rig_->ground_at(e.position);
        tool.move(at ? std::optional<glm::dvec2>(*at) : std::nullopt);
    }
    return false;
}

bool MainScene::unhandled_input(const engine::InputEvent& e) { return started_ && key(e); }

void MainScene::notification(engine::Notice notice) {
    if (!started_) return;
    switch (notice) {
        case engine::Notice::Resized:
            call_deferred([this] { layout_hud(); });
            break;
        case engine::Notice::AppPaused:
            autosave_.app_paused();
            break;
        case engine::Notice::CloseRequest:
            autosave_.close_requested();
            break;
        default:
            break;
    }
}

bool MainScene::key(const engine::InputEvent& e) {
    if (!e.is_key() || !e.pressed) return false;
    using engine::Key;
    const bool ctrl = e.mods.ctrl || e.mods.meta;
    if (editor_open()) {
        // The designer has the keys: Esc cancels it, Enter builds, Ctrl+Z and
        // Ctrl+Shift+Z or Ctrl+Y step through its own edits.
        if (e.key == Key::Escape) editor_->cancel();
        else if (e.key == Key::Enter || e.key == Key::KpEnter) editor_->confirm();
        else if (ctrl && e.key == Key::Z) (void)(e.mods.shift ? editor_->redo() : editor_->undo());
        else if (ctrl && e.key == Key::Y) (void)editor_->redo();
        return true;
    }
    switch (e.key) {
        case Key::Escape:
            // An open road-type picker closes first; the draft waits.
            if (toolbar_ && toolbar_->type_picker()->visible()) {
                toolbar_->set_type_picker_open(false);
                return true;
            }
            tool.cancel();
            return true;
        case Key::Enter:
        case Key::KpEnter:
            (void)tool.confirm();
            return true;
        case Key::Space:
            toggle_pause();
            return true;
        case Key::Num1:
        case Key::Num2:
        case Key::Num3:
            if (ctrl) return false;
            set_speed(1 + static_cast<int>(e.key) - static_cast<int>(Key::Num1));
            return true;
        case Key::Z:
            if (!ctrl) return false;
            tool.cancel();
            (void)(e.mods.shift ? history.redo() : history.undo());
            return true;
        case Key::Y:
            if (!ctrl) return false;
            tool.cancel();
            (void)history.redo();
            return true;
        default:
            return false;
    }
}

SpeedControl* MainScene::speed_control() const {
    return hud_ ? dynamic_cast<SpeedControl*>(hud_->speed_control) : nullptr;
}

void MainScene::toggle_pause() {
    if (auto* speed = speed_control()) return speed->toggle_pause();
    if (sim.paused()) {
        set_speed(speed_before_pause_);
    } else {
        speed_before_pause_ = sim.speed;
        sim.set_speed(0);
    }
}

void MainScene::set_speed(int s) {
    if (auto* speed = speed_control()) return speed->set_speed(s);
    sim.set_speed(s);
}

void MainScene::close_transient(unsigned which) {
    if (which & DRAFT) tool.cancel();
    if ((which & JUNCTION) && junction_prompt_) {
        junction_prompt_->close();
        redesign_waiting_ = knotwork::NodeId::none();
    }
    if ((which & CARD) && building_card_) building_card_->close();
}

void MainScene::tapped(glm::vec2 screen) {
    if (editor_open()) return;  // the map takes no input under the designer
    close_transient(JUNCTION);
    const auto ground = rig_->ground_at(screen);
    if (!ground) return;
    if (land_mode_) {
        const CityTerrain::Tile t = CityTerrain::tile_of(ground->x, ground->y);
        show_land({t.tx, t.ty});
        return;
    }
    if (tool.mode == RoadTool::NONE) {
        building_card_->show_building(BuildingInfo::pick(city, *ground, glm::dvec3(rig_->project_ray_origin(screen)),
                                                         glm::dvec3(rig_->project_ray_normal(screen))));
        return;
    }
    close_transient(CARD);
    (void)tool.tap(*ground);
}

// ---------------------------------------------------------------- status, new city, report

void MainScene::show(const std::string& text, double seconds) { hud_->show(text, seconds); }

void MainScene::new_city() {
    close_transient();
    city.clear();
    set_land_mode(false);
    notices_->clear();
    if (!toolbar_->tool_unlocked(tool.mode)) tool.set_mode(RoadTool::ROAD);
    toolbar_->refresh();
    city.growth_seed = draw_seed();
    city.set_terrain(CityTerrain::generate(draw_seed()));
    (void)city.add_outside_connection();
    sim.reset();
    flows.reset();
    history.clear();
    start_view();
    // The new city replaces the old one on disk at once.
    (void)autosave_.save_now();
    update_stats();
    show("New city started");
}

void MainScene::report() {
    hud_->set_menu_open(false);
    hud_->report_row->set_disabled(true);
    show("Sending...");
    const std::string detail = "Sent from " + engine::ui::Platform::current().os_name();
    const bool sent = options_.report_bug && options_.report_bug("Report from the map", detail);
    show(sent ? "Sent, thank you." : "Bug reports are off in this build.");
    hud_->report_row->set_disabled(false);
}

void MainScene::open_benchmark() {
    close_transient(DRAFT);
    (void)autosave_.save_now();
    benchmark_requested.emit();
    if (!options_.benchmark || !tree()) return;
    // After this frame: the change frees this scene.
    tree()->call_deferred([tree = tree(), make = options_.benchmark] { tree->change_scene(make()); });
}

}  // namespace quarrow
