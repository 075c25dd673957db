#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/view/city_camera_rig.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/facility_layer.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/main/main_app.hpp"
#include "app/services/city_services.hpp"
#include "app/transit/city_lines.hpp"
#include "app/utilities/city_power.hpp"
#include "app/ui/budget_panel.hpp"
#include "app/ui/build_confirm.hpp"
#include "app/ui/info_views.hpp"
#include "app/ui/legend_pill.hpp"
#include "app/fields/view/field_overlay.hpp"
#include "app/city/view/city_traffic_view.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/junction_prompt.hpp"
#include "app/ui/land_prompt.hpp"
#include "app/ui/stats_graph.hpp"
#include "app/ui/stats_panel.hpp"
#include "app/ui/top_strip.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "app/ui/ui_kit.hpp"
#include "engine/gl/sdl_window.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/button.hpp"
#include "tests/app/main/grown_scene.hpp"
#include "engine/scene/ui/scroll_container.hpp"
#include "knotwork/editor/traffic_junction_editor.hpp"
#include "tests/app/main/offscreen_game.hpp"
#include "tests/support/test_paths.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

// The game offscreen, played only through SDL's event queue: the same
// mouse, finger and key events a player's hands give, read by the window's
// frame loop. Every step writes its picture to the test output.
class MainPlay : public quarrow::testing::OffscreenGame<> {
protected:
    static constexpr glm::ivec2 SIZE{960, 600};
    static constexpr glm::vec2 CENTRE{480.0f, 250.0f};  // the middle of the map above the toolbar
    // A frame as long as the fastest speed can fill with ticks.
    static constexpr double LONG_FRAME = CitySim::STEP * CitySim::MAX_STEPS;

    MainPlay() : OffscreenGame("main_play", SIZE) {}

    Uint32 window_id() const { return SDL_GetWindowID(app_->window().sdl_window()); }

    void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    // ---- the mouse
    void mouse_move(glm::vec2 p, Uint32 state = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window_id();
        e.motion.which = 0;
        e.motion.state = state;
        e.motion.x = static_cast<Sint32>(p.x);
        e.motion.y = static_cast<Sint32>(p.y);
        e.motion.xrel = static_cast<Sint32>(p.x - mouse_.x);
        e.motion.yrel = static_cast<Sint32>(p.y - mouse_.y);
        mouse_ = p;
        push(e);
    }
    void mouse_button(glm::vec2 p, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id();
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(p.x);
        e.button.y = static_cast<Sint32>(p.y);
        push(e);
    }
    // A click: the pointer moves there, presses and lets go.
    void click(glm::vec2 p) {
        mouse_move(p);
        frames(1);
        mouse_button(p, true);
        frames(1);
        mouse_button(p, false);
        frames(1);
    }
    void click(engine::ui::Control& c) { click(c.global_rect().position + c.global_rect().size * 0.5f); }
    // A left-button drag in steps.
    void mouse_drag(glm::vec2 from, glm::vec2 to, int steps = 8) {
        mouse_move(from);
        frames(1);
        mouse_button(from, true);
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            mouse_move(from + (to - from) * (float(i) / float(steps)), SDL_BUTTON_LMASK);
            frames(1);
        }
        mouse_button(to, false);
        frames(1);
    }

    // ---- a finger
    void finger(SDL_EventType type, glm::vec2 p, glm::vec2 d = {}) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = window_id();
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 7;
        e.tfinger.x = p.x / float(size_.x);
        e.tfinger.y = p.y / float(size_.y);
        e.tfinger.dx = d.x / float(size_.x);
        e.tfinger.dy = d.y / float(size_.y);
        e.tfinger.pressure = 1.0f;
        push(e);
    }
    void touch_tap(glm::vec2 p) {
        finger(SDL_FINGERDOWN, p);
        frames(1);
        finger(SDL_FINGERUP, p);
        frames(1);
    }

    // ---- keys
    void key(SDL_Keycode k, Uint16 mod = KMOD_NONE) {
        for (const bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = window_id();
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            e.key.keysym.mod = mod;
            push(e);
        }
        frames(1);
    }

    // The screen point of a plan point on the ground.
    glm::vec2 screen_of(glm::dvec2 p) const {
        const auto s = scene().rig()->project_sim(p.x, p.y, city().terrain.surface_at(p.x, p.y));
        EXPECT_TRUE(s.has_value());
        return s.value_or(glm::vec2(-1.0f));
    }
    // The inner end of the outside connection's stub, where a town starts.
    glm::dvec2 town_start() const {
        const knotwork::NodeId out = city().outside_node();
        const auto stub = city().network.get_segment(city().network.get_node(out)->segments.at(0));
        EXPECT_TRUE(stub);
        return city().node_position(stub->a == out ? stub->b : stub->a);
    }
    // Wheel notches toward the viewer at the middle of the map.
    void wheel_in(int notches) {
        SDL_WarpMouseInWindow(app_->window().sdl_window(), int(CENTRE.x), int(CENTRE.y));
        for (int i = 0; i < notches; ++i) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = window_id();
            e.wheel.y = 1;
            e.wheel.preciseY = 1.0f;
            mouse_move(CENTRE);
            push(e);
            frames(2);
        }
        frames(20);
    }
    // Zooms in six notches with the wheel, pans with the left button until
    // goal is in the middle of the map, then zooms in closer by more notches.
    void look_at(glm::dvec2 goal, int more = 0) {
        wheel_in(6);
        auto goal_on_screen = [&] {
            return scene().rig()->project_sim(goal.x, goal.y, city().terrain.surface_at(goal.x, goal.y));
        };
        for (int i = 0; i < 20; ++i) {
            const auto at = goal_on_screen();
            ASSERT_TRUE(at);
            glm::vec2 d = *at - CENTRE;
            if (glm::length(d) < 8.0f) break;
            if (glm::length(d) > 200.0f) d *= 200.0f / glm::length(d);
            mouse_drag(CENTRE + d, CENTRE);
            frames(15);
        }
        EXPECT_LT(glm::distance(goal_on_screen().value_or(glm::vec2(0.0f)), CENTRE), 8.0f);
        wheel_in(more);
    }
    // Drags a scrolling row of chips sideways until chip shows whole in it.
    void show_in_row(const engine::ui::Control& chip, const UiScrollRow& row) {
        for (int i = 0; i < 10; ++i) {
            const engine::Rect2 r = row.global_rect();
            const engine::Rect2 c = chip.global_rect();
            // A fade covers an edge only where chips hide beyond it.
            const float left = r.position.x + (row.left_fade_shown() ? UiScrollRow::FADE : 0.0f);
            const float right = r.position.x + r.size.x - (row.right_fade_shown() ? UiScrollRow::FADE : 0.0f);
            float shift = 0.0f;  // how far the chips must move right
            if (c.position.x + c.size.x > right) shift = right - (c.position.x + c.size.x);
            if (c.position.x < left) shift = left - c.position.x;
            if (shift == 0.0f) return;
            shift = std::clamp(shift, -0.8f * r.size.x, 0.8f * r.size.x);
            const float y = r.position.y + r.size.y * 0.5f;
            const float from = shift < 0.0f ? right - 4.0f : left + 4.0f;
            mouse_drag({from, y}, {from + shift, y});
            frames(2);
        }
        ADD_FAILURE() << chip.name() << " stays hidden in its row";
    }
    // A click on the confirmation's Build for the pending draft; Escape then
    // ends the drawing.
    void build_draft() {
        BuildConfirm& confirm = *scene().build_confirm();
        ASSERT_TRUE(confirm.yes_button()->is_visible_in_tree());
        click(*confirm.yes_button());
        EXPECT_FALSE(scene().tool.pending);
        key(SDLK_ESCAPE);
    }
    // A straight street: two clicks and Build.
    void street(glm::dvec2 a, glm::dvec2 b) {
        click(screen_of(a));
        click(screen_of(b));
        EXPECT_TRUE(scene().tool.pending) << a.x << "," << a.y << " to " << b.x << "," << b.y;
        build_draft();
    }
    TopStrip& strip() const { return *scene().top_strip(); }
    engine::ui::Button& toolbar_button(const char* name) const {
        auto* b = scene().toolbar()->find<engine::ui::Button>(name);
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }

    // The grown city of the pictures (kept: its bus line counts its garage).
    void grow_city(int ticks) {
        grown_ = std::make_unique<quarrow::testing::GrownScene>(scene());
        grown_->grow(ticks);
    }

    // A press by finger on the phone, by mouse on the desktop.
    void press(glm::vec2 p) {
        if (fingers_) {
            touch_tap(p);
        } else {
            click(p);
        }
    }
    void press(engine::ui::Control& c) {
        EXPECT_TRUE(c.is_visible_in_tree()) << c.name();
        press(c.global_rect().position + c.global_rect().size * 0.5f);
    }
    // A press on a button of the junction designer, scrolled into its view
    // first by a drag of the finger (or the mouse) when it lies below.
    void press_in_designer(engine::ui::Control& c) {
        auto* scroll = scene().editor()->find<engine::ui::ScrollContainer>("Scroll");
        ASSERT_NE(scroll, nullptr);
        for (int i = 0; i < 8; ++i) {
            const engine::Rect2 view = scroll->global_rect();
            const engine::Rect2 r = c.global_rect();
            const float below = r.position.y + r.size.y - (view.position.y + view.size.y);
            const float above = view.position.y - r.position.y;
            if (below <= 0.0f && above <= 0.0f) break;
            const float shift = std::clamp(below > 0.0f ? -(below + 20.0f) : above + 20.0f, -0.6f * view.size.y, 0.6f * view.size.y);
            const glm::vec2 from{view.position.x + 12.0f, view.position.y + view.size.y * 0.5f - shift * 0.5f};
            if (fingers_) {
                finger(SDL_FINGERDOWN, from);
                frames(1);
                for (int k = 1; k <= 8; ++k) {
                    finger(SDL_FINGERMOTION, from + glm::vec2(0.0f, shift * float(k) / 8.0f), glm::vec2(0.0f, shift / 8.0f));
                    frames(1);
                }
                finger(SDL_FINGERUP, from + glm::vec2(0.0f, shift));
                frames(1);
            } else {
                mouse_drag(from, from + glm::vec2(0.0f, shift));
            }
            frames(2);
        }
        press(c);
    }
    // Frames until the junction designer opened (the traffic is worked out
    // on a worker while the frames go on).
    void frames_until_designer() {
        for (int i = 0; i < 600 && !scene().editor_open(); ++i) frames(1);
        ASSERT_TRUE(scene().editor_open()) << scene().hud().status_text();
        frames(2);
    }
    // The junction play-through: a crossroads tapped with the junction tool,
    // its control and one lane's arrows changed in the panel, the designer
    // opened, a lane added and signals chosen with the estimate moving,
    // built; then the stored design reopened and cancelled. A picture of
    // every step.
    void junction_play(const std::string& prefix);

    bool fingers_ = false;
    glm::vec2 mouse_{0.0f};
    std::unique_ptr<quarrow::testing::GrownScene> grown_;
};

// The game on a phone-width screen.
class PhonePlay : public MainPlay {
protected:
    PhonePlay() {
        size_ = {390, 844};
        fingers_ = true;
    }
};

// The game on a small phone held upright.
class SmallPhonePlay : public MainPlay {
protected:
    SmallPhonePlay() { size_ = {360, 640}; }
};


// Zoned plots of a zone.
int zoned(const City& c, City::Zone zone) {
    int n = 0;
    for (std::size_t i = 0; i < c.plots->count(); ++i) {
        if (c.plot_zone(static_cast<std::int32_t>(i)) == zone) ++n;
    }
    return n;
}

TEST_F(MainPlay, OnePressIsOneTap) {
    int taps = 0;
    auto c = scene().rig()->tapped.connect_scoped([&](glm::vec2) { ++taps; });
    const glm::vec2 map{480.0f, 250.0f};
    touch_tap(map);
    EXPECT_EQ(taps, 1);
    click(map);
    EXPECT_EQ(taps, 2);
}

TEST_F(MainPlay, BuildACityWithTheMouseAndKeys) {
    const glm::dvec2 inner = town_start();
    const glm::dvec2 goal = inner + glm::dvec2(0.0, 130.0);
    look_at(goal);
    EXPECT_LT(scene().rig()->orbit()->view.dist, 300.0);
    picture("01_view");

    // A street grid: three streets east to west, three north to south, the
    // middle one down to the outside connection. Each is two clicks and a
    // click on the confirmation's Build; the top strip's money follows.
    click(toolbar_button("Road"));
    click(toolbar_button("Straight"));
    ASSERT_EQ(scene().tool.mode, RoadTool::ROAD);
    const std::size_t before = city().segment_count();
    const std::string money_before = strip().money()->text();
    const double y0 = inner.y + 60.0;
    for (int j = 0; j < 3; ++j) street({-90.0, y0 + 60.0 * j}, {90.0, y0 + 60.0 * j});
    street({inner.x, inner.y}, {inner.x, y0 + 120.0});
    for (const double x : {-90.0, 90.0}) street({x, y0}, {x, y0 + 120.0});
    EXPECT_GE(city().segment_count(), before + 12);
    EXPECT_NE(strip().money()->text(), money_before);
    EXPECT_EQ(strip().money()->text(), TopStrip::money_text(city().money));
    const std::size_t grid = city().segment_count();
    picture("02_grid");

    // A curve off the north-east corner.
    click(toolbar_button("Curve"));
    ASSERT_EQ(scene().tool.mode, RoadTool::CURVE);
    click(screen_of({90.0, y0 + 120.0}));
    click(screen_of({150.0, y0 + 150.0}));
    click(screen_of({170.0, y0 + 60.0}));
    EXPECT_TRUE(scene().tool.pending);
    picture("03_curve_draft");
    build_draft();
    EXPECT_GT(city().segment_count(), grid);
    picture("03_curve");

    // Zones along the streets: homes in the west, shops in the middle,
    // industry in the east, brushed by clicks beside the streets.
    click(toolbar_button("Zone"));
    ASSERT_EQ(scene().tool.mode, RoadTool::ZONE);
    struct Paint {
        const char* chip;
        City::Zone zone;
        double x0, x1;
    };
    for (const Paint p : {Paint{"Homes", City::RESIDENTIAL, -80.0, -20.0}, Paint{"Shops", City::COMMERCIAL, 20.0, 40.0},
                          Paint{"Industry", City::INDUSTRIAL, 60.0, 80.0}}) {
        click(toolbar_button(p.chip));
        EXPECT_EQ(scene().tool.zone, p.zone);
        for (double x = p.x0; x <= p.x1; x += 20.0) {
            for (const double y : {y0 + 12.0, y0 + 48.0, y0 + 72.0, y0 + 108.0}) click(screen_of({x, y}));
        }
        EXPECT_GT(zoned(city(), p.zone), 0) << p.chip;
    }
    picture("04_zones");
    const int industry = zoned(city(), City::INDUSTRIAL);

    // The fastest speed, then time until people live here: long frames, each
    // as many ticks as a frame may run at that speed.
    key(SDLK_3);
    EXPECT_EQ(scene().sim.speed, 3);
    int n = 0;
    for (; n < 400 && city().population() == 0; ++n) app_->step(LONG_FRAME);
    EXPECT_GT(city().population(), 0) << "after " << n << " frames";
    frames(10, LONG_FRAME);
    // Paused, the top strip shows the city's money and population.
    key(SDLK_SPACE);
    EXPECT_EQ(scene().sim.speed, 0);
    frames(1);
    EXPECT_EQ(strip().money()->text(), TopStrip::money_text(city().money));
    EXPECT_EQ(strip().population()->text(), UiKit::thousands(city().population()));
    picture("05_people");

    // Ctrl+Z takes the last painting back, Ctrl+Shift+Z brings it again.
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_LT(zoned(city(), City::INDUSTRIAL), industry);
    picture("06_undo");
    key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(zoned(city(), City::INDUSTRIAL), industry);
    picture("07_redo");
    // Land from the menu: the chip to end it shows, and a tap on the map
    // asks about the tile under it instead of reaching the tool.
    click(*scene().hud().menu_button);
    picture("08_menu");
    click(*scene().land_button());
    EXPECT_TRUE(scene().land_mode());
    EXPECT_TRUE(scene().land_done()->is_visible_in_tree());
    picture("09_land");
    const int zones_before = zoned(city(), City::INDUSTRIAL);
    click(glm::vec2(850.0f, 300.0f));
    EXPECT_TRUE(scene().land_prompt()->is_visible_in_tree());
    EXPECT_EQ(zoned(city(), City::INDUSTRIAL), zones_before);
    picture("10_land_prompt");
    click(*scene().land_done());
    EXPECT_FALSE(scene().land_mode());
}

// Services and the road tool's one-tap actions, played through the toolbar
// and the map: a clinic and a bus garage from the Services row, a bus line
// with two stops, a street upgraded to four lanes and a roundabout on the
// crossroads. Each step's effect shows in the city and in its picture.
TEST_F(MainPlay, ServicesABusLineAnUpgradeAndARoundabout) {
    // A town of 2,500 people has opened these.
    for (const char* m : {"hamlet", "village", "large_village"}) ASSERT_TRUE(city().progression.mark_reached(m)) << m;
    // The clock stands still, so that only the taps spend money.
    if (scene().sim.speed != 0) key(SDLK_SPACE);
    ASSERT_EQ(scene().sim.speed, 0);
    const std::string& said = scene().hud().status_text();
    const glm::dvec2 inner = town_start();
    const double y0 = inner.y + 60.0;
    look_at({inner.x, y0 + 50.0}, 3);
    ASSERT_FALSE(HasFatalFailure());

    // Three streets: two east to west, and one from the outside connection
    // north that crosses the first (a crossroads) and ends on the second (a
    // tee).
    click(toolbar_button("Road"));
    click(toolbar_button("Straight"));
    ASSERT_EQ(scene().tool.mode, RoadTool::ROAD);
    street({inner.x - 90.0, y0}, {inner.x + 90.0, y0});
    street({inner.x - 90.0, y0 + 100.0}, {inner.x + 90.0, y0 + 100.0});
    street({inner.x, inner.y}, {inner.x, y0 + 100.0});
    ASSERT_FALSE(HasFatalFailure());
    const auto node_at = [&](glm::dvec2 p) {
        const std::vector<knotwork::NodeId> n = city().nodes_near(p, 1.0);
        EXPECT_EQ(n.size(), 1u) << p.x << "," << p.y;
        return n.empty() ? knotwork::NodeId{} : n.front();
    };
    const knotwork::NodeId cross = node_at({inner.x, y0});
    const knotwork::NodeId tee = node_at({inner.x, y0 + 100.0});
    const knotwork::NodeId west_end = node_at({inner.x - 90.0, y0});
    ASSERT_EQ(city().network.get_node(cross)->segments.size(), 4u);
    ASSERT_EQ(city().network.get_node(tee)->segments.size(), 3u) << said;
    picture("20_streets");

    CityToolbar& bar = *scene().toolbar();
    CityServices& services = city().services;
    // A facility placed by a tap in the Services row: one paid undo step,
    // one more footprint and a new facility of that kind.
    const auto place = [&](const char* group, const char* kind, glm::dvec2 at) -> std::int64_t {
        SCOPED_TRACE(kind);
        engine::ui::Button* group_chip = bar.group_chip(group);
        engine::ui::Button* kind_chip = bar.kind_chip(std::string("service.") + kind);
        EXPECT_TRUE(group_chip && kind_chip);
        if (!group_chip || !kind_chip) return 0;
        show_in_row(*group_chip, *bar.groups_row());
        click(*group_chip);
        EXPECT_TRUE(kind_chip->is_visible_in_tree());
        show_in_row(*kind_chip, *bar.kinds_row());
        click(*kind_chip);
        EXPECT_EQ(scene().tool.mode, RoadTool::PLACE);
        EXPECT_EQ(scene().tool.place_kind, std::string("service.") + kind);
        const std::int64_t money = city().money;
        const std::size_t steps = scene().history.undo_count();
        const std::size_t standing = city().utilities.footprints().size();
        const std::int64_t cost = services.defs.at(static_cast<std::size_t>(services.kind_index(kind))).cost;
        click(screen_of(at));
        EXPECT_EQ(city().utilities.footprints().size(), standing + 1) << said << " / " << scene().tool.place_why;
        EXPECT_EQ(scene().history.undo_count(), steps + 1);
        EXPECT_EQ(city().money, money - cost);
        if (services.ids.empty()) return 0;
        EXPECT_TRUE(services.is_kind(services.ids.back(), kind));
        return services.ids.back();
    };

    click(toolbar_button("Services"));
    ASSERT_EQ(scene().tool.mode, RoadTool::PLACE);
    const std::int64_t clinic = place("health", "clinic", {inner.x - 45.0, y0 + 20.0});
    ASSERT_NE(clinic, 0);
    frames(2);
    EXPECT_EQ(scene().facility_layer()->drawn_count(), 1);
    // The clinic's cover reaches the crossroads.
    const CityServices::Serving health = services.serving(city(), services.service_index("health"), cross);
    ASSERT_FALSE(health.empty());
    EXPECT_EQ(health.front().second, clinic);
    picture("21_clinic");

    const std::int64_t garage = place("transport", "bus_garage", {inner.x + 45.0, y0 + 22.0});
    ASSERT_NE(garage, 0);
    frames(2);
    EXPECT_EQ(scene().facility_layer()->drawn_count(), 2);
    picture("22_bus_garage");

    // A new line takes the garage as its depot; two finger taps add its
    // stops (outside the undo history).
    click(*bar.transport_button());
    ASSERT_EQ(scene().tool.mode, RoadTool::LINE);
    ASSERT_NE(bar.new_line_chip(), nullptr);
    click(*bar.new_line_chip());
    ASSERT_EQ(city().lines.lines.size(), 1u) << said;
    const CityLines::Line& line = city().lines.lines.front();
    EXPECT_EQ(line.depot, garage);
    EXPECT_EQ(scene().tool.line_id, line.id);
    EXPECT_EQ(said, "Tap the map to add the stops of " + line.name);
    const std::size_t steps_before_stops = scene().history.undo_count();
    touch_tap(screen_of({inner.x - 90.0, y0}));
    EXPECT_EQ(said, "Stop 1 added");
    touch_tap(screen_of({inner.x, y0 + 100.0}));
    EXPECT_EQ(said, "Stop 2 added");
    EXPECT_EQ(city().lines.lines.front().stops, (std::vector<knotwork::NodeId>{west_end, tee}));
    EXPECT_EQ(scene().history.undo_count(), steps_before_stops);
    frames(2);
    picture("23_bus_line");

    // The northern street upgraded to four lanes: the Upgrade chip, the
    // four-lane type from the picker, a tap on the street.
    click(toolbar_button("Road"));
    ASSERT_NE(bar.upgrade_chip(), nullptr);
    click(*bar.upgrade_chip());
    ASSERT_EQ(scene().tool.mode, RoadTool::UPGRADE);
    click(*bar.road_type_button());
    ASSERT_TRUE(bar.type_picker()->is_visible_in_tree());
    ASSERT_NE(bar.type_chip("road4"), nullptr);
    click(*bar.type_chip("road4"));
    ASSERT_EQ(scene().tool.road_type, "road4");
    const glm::dvec2 north{inner.x + 45.0, y0 + 100.0};
    // The street's eastern arm, from the tee to its end.
    const knotwork::NodeId east_end = node_at({inner.x + 90.0, y0 + 100.0});
    knotwork::SegmentId arm{};
    const auto tee_node = city().network.get_node(tee);
    ASSERT_TRUE(tee_node);
    for (const knotwork::SegmentId s : tee_node->segments) {
        const auto seg = city().network.get_segment(s);
        if (seg && (seg->a == east_end || seg->b == east_end)) arm = s;
    }
    ASSERT_TRUE(arm);
    const std::int64_t upgrade_cost = city().upgrade_cost(arm, "road4");
    EXPECT_GT(upgrade_cost, 0);
    const std::int64_t money_before_upgrade = city().money;
    const std::size_t steps_before_upgrade = scene().history.undo_count();
    click(screen_of(north));
    EXPECT_EQ(city().segment_type(arm).id, "road4") << said;
    EXPECT_EQ(city().money, money_before_upgrade - upgrade_cost);
    EXPECT_EQ(scene().history.undo_count(), steps_before_upgrade + 1);
    frames(2);
    picture("24_upgrade");

    // A roundabout on the crossroads by finger, at the price the status
    // line names.
    ASSERT_NE(bar.mode_button(RoadTool::ROUNDABOUT), nullptr);
    const engine::Rect2 chip = bar.mode_button(RoadTool::ROUNDABOUT)->global_rect();
    touch_tap(chip.position + chip.size * 0.5f);
    ASSERT_EQ(scene().tool.mode, RoadTool::ROUNDABOUT);
    const std::int64_t money_before_roundabout = city().money;
    touch_tap(screen_of({inner.x, y0}));
    EXPECT_EQ(city().junction_controls.kind_of(cross), CityJunctionControls::ROUNDABOUT) << said;
    EXPECT_EQ(said, "Roundabout built for $" + std::to_string(money_before_roundabout - city().money));
    EXPECT_LT(city().money, money_before_roundabout);
    frames(2);
    picture("25_roundabout");
}

// A coal plant beside a street and a power line from it over open ground
// to a second street, as the facility layer draws them: the plant's block,
// the pylons at most 40 m apart and the wire between their tops.
TEST_F(MainPlay, APowerPlantItsPylonsAndItsLine) {
    for (const char* m : {"hamlet", "village"}) ASSERT_TRUE(city().progression.mark_reached(m)) << m;
    if (scene().sim.speed != 0) key(SDLK_SPACE);
    const glm::dvec2 inner = town_start();
    const double y0 = inner.y + 60.0;
    ASSERT_TRUE(city().add_road(std::vector<glm::dvec2>{{inner.x - 90.0, y0}, {inner.x + 90.0, y0}}).ok);
    ASSERT_TRUE(city().add_road(std::vector<glm::dvec2>{{inner.x + 60.0, y0 + 170.0}, {inner.x + 200.0, y0 + 170.0}}).ok);
    const FacilityStore::Placed plant = city().utilities.place(city(), "power.coal", {inner.x - 40.0, y0 + 30.0});
    ASSERT_TRUE(plant.ok) << plant.error;
    const glm::dvec2 from{inner.x - 15.0, y0 + 40.0};
    const glm::dvec2 to{inner.x + 110.0, y0 + 160.0};
    ASSERT_TRUE(city().utilities.place_line(city(), "power.line", from, to).ok);
    const std::size_t pylons = CityPower::pylons(from, to).size();
    EXPECT_EQ(pylons, 6u);  // 173 m: five spans
    EXPECT_EQ(city().utilities.footprints().size(), 1 + 1 + pylons);
    look_at({inner.x + 30.0, y0 + 90.0}, 2);
    ASSERT_FALSE(HasFatalFailure());
    frames(3);
    EXPECT_EQ(scene().facility_layer()->drawn_count(), static_cast<int>(1 + 1 + pylons));
    picture("30_power");
}

TEST_F(PhonePlay, BuildOnThePhoneBuildsAndUndoesNothing) {
    // An earlier edit in the history, as a player's city has.
    const auto a = scene().rig()->ground_at({80.0f, 620.0f});
    const auto b = scene().rig()->ground_at({300.0f, 620.0f});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(scene().history.run([&] { return city().add_road(std::vector<glm::dvec2>{*a, *b}); }).ok);
    const std::size_t before = city().segment_count();

    // A street drawn with two taps waits for Build; a tap on Build lays it.
    ASSERT_EQ(scene().tool.mode, RoadTool::ROAD);
    click(glm::vec2(120.0f, 420.0f));
    click(glm::vec2(280.0f, 520.0f));
    ASSERT_TRUE(scene().tool.pending);
    BuildConfirm& confirm = *scene().build_confirm();
    ASSERT_TRUE(confirm.yes_button()->is_visible_in_tree());
    picture("phone_01_draft");
    click(*confirm.yes_button());
    picture("phone_02_built");
    EXPECT_FALSE(scene().tool.pending);
    EXPECT_GT(city().segment_count(), before);
    EXPECT_FALSE(scene().history.can_redo()) << "the tap undid an edit";
}

// The information views over a grown city, played by mouse: the wheel
// opened with the Views button, views picked from its groups, the traffic
// view's mode switched, and the wheel closed by a click beside its disc.
// Every step is a picture.
TEST_F(MainPlay, TheViewsWheelOverAGrownCity) {
    grow_city(2000);
    ASSERT_FALSE(HasFatalFailure());
    look({0.0, 120.0}, -0.3, 1.0, 560.0);
    InfoViews& wheel = *scene().info_views();
    MainHud& hud = scene().hud();
    FieldOverlay& overlay = *scene().field_overlay();
    CityTrafficView& traffic = *scene().traffic_view();
    auto open_wheel = [&] {
        click(*hud.views_button);
        frames(5);  // the fade in
        EXPECT_TRUE(wheel.visible());
        EXPECT_TRUE(hud.views_button->is_pressed());
        EXPECT_FLOAT_EQ(wheel.opacity(), 1.0f);
    };
    auto pick = [&](const char* group, int view) {
        click(*wheel.group_button(group));
        EXPECT_EQ(wheel.group(), group);
        ASSERT_TRUE(wheel.chip(view)->is_visible_in_tree()) << view;
        click(*wheel.chip(view));
        EXPECT_FALSE(wheel.visible());
        EXPECT_FALSE(hud.views_button->is_pressed());
        EXPECT_EQ(overlay.field(), view);
        EXPECT_EQ(scene().legend_pill()->label_text(), city().fields.def(view).label);
        frames(2);
    };

    open_wheel();
    EXPECT_FLOAT_EQ(wheel.outer_radius(), 168.0f);
    picture("views_01_open");
    // Land value, then noise from the same group, which the wheel reopens on.
    const int land = city().fields.index("land_value");
    pick("Environment", land);
    EXPECT_TRUE(overlay.visible());
    picture("views_02_land_value");
    open_wheel();
    EXPECT_EQ(wheel.group(), "Environment");
    picture("views_03_reopened");
    pick("Environment", city().fields.index("noise"));
    picture("views_04_noise");
    // A coverage field: the police station's cover.
    open_wheel();
    const int police = city().fields.index("police");
    ASSERT_GE(police, 0);
    pick("Services", police);
    picture("views_05_police");

    // Traffic, then the mix: the overlay switches mode, the field goes off.
    open_wheel();
    click(*wheel.group_button("Traffic"));
    click(*scene().traffic_button());
    EXPECT_FALSE(wheel.visible());
    EXPECT_TRUE(traffic.congestion_visible());
    EXPECT_EQ(traffic.mode(), CityTrafficView::CONGESTION);
    EXPECT_EQ(overlay.field(), -1);
    EXPECT_EQ(scene().legend_pill()->label_text(), "Traffic");
    frames(2);
    picture("views_06_traffic");
    open_wheel();
    EXPECT_EQ(wheel.group(), "Traffic");
    click(*scene().trucks_button());
    EXPECT_EQ(traffic.mode(), CityTrafficView::VEHICLES);
    EXPECT_TRUE(scene().trucks_button()->is_pressed());
    EXPECT_FALSE(scene().traffic_button()->is_pressed());
    EXPECT_EQ(scene().legend_pill()->label_text(), "Trucks");
    frames(2);
    picture("views_07_trucks");

    // Closed by a click beside the disc; the trucks stay on the map.
    open_wheel();
    const glm::vec2 beside = wheel.wheel_centre() - glm::vec2(wheel.outer_radius() + InfoViews::RIM + 20.0f, 0.0f);
    click(beside);
    EXPECT_FALSE(wheel.visible());
    EXPECT_FALSE(hud.views_button->is_pressed());
    EXPECT_TRUE(traffic.congestion_visible());
    picture("views_08_closed");
    // The legend's close gives the map its colour back.
    click(*scene().legend_pill()->close_button());
    EXPECT_FALSE(traffic.congestion_visible());
    EXPECT_FALSE(scene().legend_pill()->visible());
    EXPECT_DOUBLE_EQ(CityLook::map_saturation(), 1.0);
}

TEST_F(SmallPhonePlay, TheViewsWheelOnASmallPhone) {
    grow_city(600);
    ASSERT_FALSE(HasFatalFailure());
    look({0.0, 100.0}, -0.3, 1.0, 500.0);
    InfoViews& wheel = *scene().info_views();
    click(*scene().hud().views_button);
    frames(5);
    ASSERT_TRUE(wheel.visible());
    EXPECT_FLOAT_EQ(wheel.outer_radius(), 140.0f);
    EXPECT_NEAR(wheel.wheel_centre().y, 358.4f, 1e-3);
    EXPECT_FLOAT_EQ(wheel.wheel_centre().x, 180.0f);
    EXPECT_TRUE(wheel.title()->visible());
    picture("phone_views_01_open");
    click(*wheel.group_button("Services"));
    picture("phone_views_02_services");
    const int police = city().fields.index("police");
    click(*wheel.chip(police));
    EXPECT_EQ(scene().field_overlay()->field(), police);
    frames(2);
    picture("phone_views_03_police");
}
void MainPlay::junction_play(const std::string& prefix) {
    using Kind = CityJunctionControls::Kind;
    using LayoutControl = knotwork::JunctionLayout::Control;
    ASSERT_TRUE(city().progression.mark_reached(city().progression.unlocked_by("tool.junction")->id));
    if (scene().sim.speed != 0) key(SDLK_SPACE);
    ASSERT_EQ(scene().sim.speed, 0);
    city().money = 100000;
    const std::string& said = scene().hud().status_text();
    // A street east to west crossed by one from the town's start north.
    const glm::dvec2 inner = town_start();
    const glm::dvec2 cross{inner.x, inner.y + 60.0};
    ASSERT_TRUE(city().add_road(std::vector<glm::dvec2>{{cross.x - 90.0, cross.y}, {cross.x + 90.0, cross.y}}).ok);
    ASSERT_TRUE(city().add_road(std::vector<glm::dvec2>{inner, {cross.x, cross.y + 90.0}}).ok);
    const std::vector<knotwork::NodeId> at = city().nodes_near(cross, 1.0);
    ASSERT_EQ(at.size(), 1u);
    const knotwork::NodeId node = at.front();
    ASSERT_EQ(city().network.get_node(node)->segments.size(), 4u);
    if (fingers_) {
        // The phone's camera set over the crossroads (the wheel and the
        // mouse drags of look_at are the desktop's).
        auto* o = scene().rig()->orbit();
        o->target = {cross.x, -cross.y, 0.0, 1.1, 200.0};
        o->snap();
        frames(3);
    } else {
        look_at(cross, 7);
    }
    ASSERT_FALSE(HasFatalFailure());

    // The junction tool in the Road row, and a tap on the crossroads.
    CityToolbar& bar = *scene().toolbar();
    engine::ui::BaseButton* junction_chip = bar.mode_button(RoadTool::JUNCTION);
    ASSERT_NE(junction_chip, nullptr);
    if (!junction_chip->is_visible_in_tree()) press(toolbar_button("Road"));
    show_in_row(*junction_chip, *bar.road_options());
    press(*junction_chip);
    ASSERT_EQ(scene().tool.mode, RoadTool::JUNCTION);
    press(screen_of(cross));
    JunctionPrompt& prompt = *scene().junction_prompt();
    ASSERT_TRUE(prompt.is_visible_in_tree()) << said;
    EXPECT_EQ(prompt.title_text(), "Junction " + std::to_string(node.value()) + " \u00b7 Give way (auto)");
    frames(2);
    picture(prefix + "1_junction_panel");

    // Stop, and the first arrows of the northern arm's lane, each one undo
    // step.
    const std::size_t steps = scene().history.undo_count();
    press(*prompt.control_button(Kind::STOP));
    EXPECT_EQ(said, "Stop set for $300");
    EXPECT_EQ(city().junction_controls.kind_of(node), Kind::STOP);
    knotwork::SegmentId north{};
    for (const knotwork::SegmentId s : city().node_segments(node)) {
        const auto seg = city().network.get_segment(s);
        const knotwork::NodeId other = seg->a == node ? seg->b : seg->a;
        if (city().node_position(other).y > cross.y + 1.0) north = s;
    }
    ASSERT_TRUE(north);
    ASSERT_EQ(prompt.lane_buttons(north).size(), 1u);
    press(*prompt.lane_buttons(north)[0]);
    EXPECT_EQ(city().junction_controls.lane_arrows(node, north), std::vector<std::string>{"LS"});
    EXPECT_EQ(scene().history.undo_count(), steps + 2);
    frames(2);
    picture(prefix + "2_stop_and_arrows");

    // The designer, once the traffic is in: the city hidden, the design as
    // it stands.
    press(*prompt.redesign_button());
    EXPECT_TRUE(prompt.busy() || scene().editor_open());
    frames_until_designer();
    ASSERT_FALSE(HasFatalFailure());
    knotwork::TrafficJunctionEditor& editor = *scene().editor();
    EXPECT_EQ(editor.layout().control, LayoutControl::STOP);
    EXPECT_EQ(editor.layout().arms[0].arrows, std::vector<std::string>{"LS"});
    const std::int64_t money = city().money;
    picture(prefix + "3_designer");

    // A lane more into the junction from the north, then signals: the
    // estimate moves with each.
    const std::string as_built = editor.estimate_text();
    press_in_designer(*editor.lane_button(0, true, 1));
    ASSERT_EQ(editor.layout().arms[0].in, 2);
    const std::string wider = editor.estimate_text();
    EXPECT_NE(wider, as_built);
    picture(prefix + "4_lane_added");
    press_in_designer(*editor.control_button(LayoutControl::SIGNALS));
    ASSERT_EQ(editor.layout().control, LayoutControl::SIGNALS);
    EXPECT_NE(editor.estimate_text(), wider);
    frames(2);
    picture(prefix + "5_signals");
    const std::int64_t cost = editor.quote().cost;
    EXPECT_EQ(cost, editor.quote().cost);
    ASSERT_FALSE(editor.confirm_button()->disabled()) << editor.price_text();
    press(*editor.confirm_button());
    EXPECT_FALSE(scene().editor_open());
    EXPECT_EQ(said, "Junction rebuilt for $" + UiKit::thousands(cost));
    EXPECT_EQ(city().money, money - cost);
    EXPECT_EQ(city().junction_controls.kind_of(node), Kind::SIGNALS);
    EXPECT_EQ(scene().history.undo_count(), steps + 3);
    frames(3);
    picture(prefix + "6_built");

    // Reopened, the stored design comes back; cancelled, nothing changes.
    const std::string graph = city().network.to_json();
    press(screen_of(cross));
    ASSERT_TRUE(prompt.is_visible_in_tree()) << said;
    frames(2);
    press(*prompt.redesign_button());
    EXPECT_TRUE(prompt.busy() || scene().editor_open());
    frames_until_designer();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(editor.layout().to_json(node), city().junction_designs.at(std::to_string(node.value())));
    picture(prefix + "7_reopened");
    press(*editor.cancel_button());
    EXPECT_FALSE(scene().editor_open());
    EXPECT_EQ(city().network.to_json(), graph);
    EXPECT_EQ(city().money, money - cost);
    EXPECT_EQ(scene().history.undo_count(), steps + 3);
    frames(3);
    picture(prefix + "8_cancelled");
}

TEST_F(MainPlay, AJunctionRedesignedAndReopened) { junction_play("40_junction_"); }

TEST_F(PhonePlay, AJunctionRedesignedAndReopenedByFinger) { junction_play("phone_10_junction_"); }

// The budget and the statistics of a town grown for a year, played by the
// player's hands: the money opens the budget, a tax goes up and a loan is
// taken; the gauges open the statistics, a drag across the graph reads the
// past, and a second topic is chosen. Fingers on the phone, the mouse on
// the desktop; every step keeps its picture.
class EconomyPlay : public MainPlay {
protected:
    static glm::vec2 centre(const engine::ui::Control& c) { return c.global_rect().position + c.global_rect().size * 0.5f; }
    void tap(const engine::ui::Control& c) {
        if (fingers_) {
            touch_tap(centre(c));
        } else {
            click(centre(c));
        }
    }
    void drag(glm::vec2 from, glm::vec2 to, int steps = 8) {
        if (!fingers_) return mouse_drag(from, to, steps);
        finger(SDL_FINGERDOWN, from);
        frames(1);
        glm::vec2 at = from;
        for (int i = 1; i <= steps; ++i) {
            const glm::vec2 next = from + (to - from) * (float(i) / float(steps));
            finger(SDL_FINGERMOTION, next, next - at);
            at = next;
            frames(1);
        }
        finger(SDL_FINGERUP, to);
        frames(1);
    }
    // Drags the sheet's content up or down until c shows whole in it.
    void scroll_to(const engine::ui::Control& c, const engine::ui::ScrollContainer& scroll) {
        for (int i = 0; i < 12; ++i) {
            const engine::Rect2 view = scroll.global_rect();
            const engine::Rect2 r = c.global_rect();
            float shift = 0.0f;  // how far the content must move down
            if (r.end().y > view.end().y) shift = view.end().y - r.end().y - 4.0f;
            if (r.position.y < view.position.y) shift = view.position.y - r.position.y + 4.0f;
            if (shift == 0.0f) return;
            shift = std::clamp(shift, -0.7f * view.size.y, 0.7f * view.size.y);
            // Along the right edge, off the graph (whose drags pick samples).
            const float x = view.end().x - 3.0f;
            const float y = shift < 0.0f ? view.end().y - 8.0f : view.position.y + 8.0f;
            drag({x, y}, {x, y + shift});
            frames(2);
        }
        ADD_FAILURE() << c.name() << " stays hidden in its sheet";
    }

    void play(const std::string& prefix) {
        grow_city(2400);
        ASSERT_FALSE(HasFatalFailure());
        if (scene().sim.speed != 0) key(SDLK_SPACE);
        ASSERT_EQ(scene().sim.speed, 0);
        ASSERT_GE(city().stats.count(), 48) << "a year of history";
        frames(2);

        // The money opens the budget.
        tap(*strip().money_cell());
        BudgetPanel& budget = *scene().budget_panel();
        ASSERT_TRUE(budget.is_visible_in_tree());
        frames(2);
        picture(prefix + "budget");
        // A tax point more on homes.
        const std::int32_t tax = city().budget.tax_rate(Zone::RESIDENTIAL);
        scroll_to(*budget.tax_plus(Zone::RESIDENTIAL), *budget.scroll());
        tap(*budget.tax_plus(Zone::RESIDENTIAL));
        EXPECT_EQ(city().budget.tax_rate(Zone::RESIDENTIAL), tax + 1);
        EXPECT_EQ(budget.tax_label(Zone::RESIDENTIAL)->text(), std::to_string(tax + 1) + "%");
        // The first loan, taken.
        const std::int64_t money = city().money;
        ASSERT_FALSE(city().budget.has_loan(0));
        scroll_to(*budget.loan_button(0), *budget.scroll());
        tap(*budget.loan_button(0));
        EXPECT_TRUE(city().budget.has_loan(0));
        EXPECT_EQ(city().money, money + 25'000);
        EXPECT_EQ(budget.loan_label(0)->text(), "Owe 25,000: 1,097 a month, 24 months left");
        EXPECT_EQ(budget.loan_button(0)->text(), "Repay");
        frames(2);
        EXPECT_EQ(strip().money()->text(), TopStrip::money_text(city().money));
        picture(prefix + "budget_loan");

        // The gauges open the statistics over the budget.
        tap(*strip().gauge_cell());
        StatsPanel& stats = *scene().stats_panel();
        ASSERT_TRUE(stats.is_visible_in_tree());
        EXPECT_FALSE(budget.is_visible_in_tree());
        StatsGraph& graph = *stats.graph_control();
        EXPECT_EQ(graph.samples(), 48);
        EXPECT_EQ(stats.when_label()->text(), "Now");
        frames(2);
        picture(prefix + "stats_people");
        // A drag from the newest sample back across half the graph.
        scroll_to(graph, *stats.scroll());
        const float scrolled = stats.scroll()->scroll_vertical();
        const engine::Rect2 plot = graph.plot_rect();
        const glm::vec2 at = graph.global_position() + plot.position;
        drag(at + glm::vec2(plot.size.x - 1.0f, plot.size.y * 0.5f), at + glm::vec2(plot.size.x * 0.5f, plot.size.y * 0.6f));
        EXPECT_NEAR(graph.pick(), 24, 1);
        EXPECT_EQ(stats.scroll()->scroll_vertical(), scrolled);
        EXPECT_EQ(stats.when_label()->text(), "6 months ago");
        ASSERT_GE(graph.pick(), 0);
        EXPECT_EQ(stats.legend_value(0)->text(),
                  StatsPanel::format_value(graph.lines()[0].values[static_cast<std::size_t>(graph.pick())],
                                           StatsPanel::Unit::COUNT));
        frames(2);
        picture(prefix + "stats_drag");
        // A second topic: the treasury.
        scroll_to(*stats.topic_chip(2), *stats.scroll());
        tap(*stats.topic_chip(2));
        EXPECT_EQ(stats.graph(), 2);
        EXPECT_EQ(graph.pick(), -1);
        EXPECT_EQ(stats.legend_name(0)->text(), "Treasury");
        frames(2);
        picture(prefix + "stats_treasury");
    }

    bool fingers_ = false;
};

class PhoneEconomyPlay : public EconomyPlay {
protected:
    PhoneEconomyPlay() {
        size_ = {390, 844};
        fingers_ = true;
    }
};

TEST_F(EconomyPlay, BudgetAndStatisticsWithTheMouse) { play("30_desktop_"); }

TEST_F(PhoneEconomyPlay, BudgetAndStatisticsWithFingers) { play("31_phone_"); }

}  // namespace
}  // namespace quarrow
