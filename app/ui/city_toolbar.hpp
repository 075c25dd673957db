#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/city/hooks/city_facility_kinds_hook.hpp"
#include "app/city/kinds/road_level.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

class City;
class CityHistory;
class CityProgression;
class RoadTool;
class UiScrollRow;
class UiToolButton;

// The build toolbar at the bottom of the map screen: a bar of six tool
// groups, above it one row of options for the active group, a road-type
// picker that opens above the options, and a line with the hide button and
// the undo/redo pill. Each tap sets the road tool's mode or one of its
// settings; the tool does the editing. Only the Transport row edits the city
// itself (bus lines, outside the undo history).
//
// Locked items are faded and stay tappable: a tap on one says what unlocks it
// through `locked` and changes nothing.
//
// The toolbar refreshes at once after its own taps. The change signals it
// listens to (history, progression, money, bus lines) only mark it: it
// refreshes once at the end of the frame however many of them came, and the
// line row is rebuilt once a frame the same way. A refresh only changes
// pressed, faded, disabled, visible and text states; controls are made at
// construction, at bind (facility rows) and when the lines change.
//
// Buttons are found by node name (see the accessors). Main thread only.
class CityToolbar : public engine::ui::PanelContainer {
public:
    static constexpr float MAX_WIDTH = 560.0f;
    static constexpr float OPTIONS_PAD = 6.0f;  // the options panel's margin
    // The mode column of the More group (it has no tool mode).
    static constexpr int GROUP_MORE = -2;
    static constexpr std::string_view DISTRICTS_TEXT = "Districts come in a later update";
    static constexpr std::string_view NO_GARAGE = "Build a bus garage first (Services, Transport)";

    struct Group {
        int mode;
        std::string_view label;
        std::string_view icon;
    };
    // The main bar from left to right.
    static const std::array<Group, 6> GROUPS;
    // The facility groups of the Services row (id = icon name, label).
    static const std::array<std::pair<std::string_view, std::string_view>, 11> PLACE_GROUPS;
    // The modes of the Road group.
    static const std::array<int, 5> ROAD_MODES;

    CityToolbar();
    ~CityToolbar() override;

    // The progression unlock key of a tool mode ("" for a mode without one).
    static std::string_view tool_key(int mode);
    // Whether a group's button is lit in mode m (More: never; it follows its flag).
    static bool lit_in(int group_mode, int m);
    static bool is_road_mode(int m);
    // The facility group of a kind id ("power", "water", "waste", a service's
    // group, or "other").
    static std::string place_group(const CityFacilityKindsHook& kinds, std::string_view id);

    // Who tells the service of a service kind and lists the service
    // buildings (null: nobody). The kinds themselves, with their unlocks, are
    // the city's utility registry's. Set before bind, or the facility rows
    // are built again.
    void set_place_kinds(const CityFacilityKindsHook* kinds);
    // Keeps the three, listens to their changes, builds the facility rows and
    // the line row, refreshes and fits the width.
    void bind(RoadTool& tool, CityHistory& history, CityProgression* progression = nullptr);
    bool bound() const { return tool_ != nullptr; }

    // ---- signals
    // A locked item was tapped: what unlocks it.
    engine::Signal<std::string> locked;
    engine::Signal<bool> collapsed_changed;

    // ---- operations
    void set_collapsed(bool on);
    bool collapsed() const { return collapsed_; }
    bool more_open() const { return more_open_; }
    // The full refresh, at once.
    void refresh();
    // A refresh at the end of the frame; any number of calls in one frame give one.
    void queue_refresh();
    bool refresh_queued() const { return refresh_due_.marked(); }
    // Full refreshes run so far.
    std::int64_t refresh_count() const { return refresh_count_; }
    bool tool_unlocked(int mode) const;
    void set_type_picker_open(bool on);
    // Minimum width room - 2 gutters, within 0 .. MAX_WIDTH, for the toolbar
    // and its bars; the options panel widens beyond it, up to the room, to
    // show the road or zone row whole (a desktop shows every zone and paint
    // chip without a drag). Every refresh fits again to the last room.
    void fit_width(float room);
    float main_bar_height() const;
    // The screen rectangles of the shown parts that take taps (the hide and
    // expand buttons, the undo pill, the picker, the options and the main
    // bar), for overlays that must not lie on them.
    std::vector<engine::Rect2> tap_rects() const;
    // "%s unlocks at %s (population %d)" for an unlock key.
    std::string locked_text(std::string_view key) const;
    const std::string& current_place_group() const { return place_group_; }

    // ---- taps (the buttons call these; so may the main scene)
    void tap_group(std::size_t index);
    void tap_tool(int mode);
    void tap_kind(const std::string& id);
    void tap_place_group(const std::string& group);
    void tap_road_type(const std::string& id);
    void tap_type_chip();
    void tap_level();
    void tap_upgrade();
    void tap_zone(Zone zone);
    void tap_density(Density density);
    void tap_paint(int paint);
    void tap_districts();
    void tap_undo();
    void tap_redo();
    void tap_new_line();
    void tap_line(std::int64_t id);
    void tap_buses(int delta);
    void tap_remove_line();

    // ---- read accessors
    // A control by a short key: "road", "curve", "junction", "roundabout",
    // "upgrade", "zone", "services", "transport", "bulldoze", "more",
    // "residential", "commercial", "industrial", "unzone", "low", "medium",
    // "high", "undo", "redo", "hide", "build"; else the node of that name;
    // null when none.
    engine::ui::Control* button_for(std::string_view key) const;
    // The group buttons of ROAD, ZONE, PLACE, LINE and BULLDOZE and the chips
    // of CURVE, JUNCTION and ROUNDABOUT; null for another mode.
    engine::ui::BaseButton* mode_button(int mode) const;
    UiToolButton* group_button(std::size_t index) const { return group_buttons_.at(index); }
    UiToolButton* more_button() const { return group_buttons_.back(); }
    UiToolButton* transport_button() const { return group_buttons_.at(3); }
    engine::ui::Button* straight_chip() const { return straight_; }
    engine::ui::Button* zone_chip(Zone zone) const { return zone_chips_.at(slot(zone)); }
    engine::ui::Button* density_chip(Density density) const { return density_chips_.at(slot(density)); }
    engine::ui::Button* paint_chip(int paint) const { return paint_chips_.at(paint); }
    engine::ui::Button* type_chip(std::string_view id) const;
    engine::ui::Button* kind_chip(std::string_view id) const;
    engine::ui::Button* group_chip(std::string_view id) const;
    engine::ui::Button* line_chip(std::int64_t id) const;
    const std::map<std::string, engine::ui::Button*, std::less<>>& kind_chips() const { return kind_chips_; }
    const std::map<std::string, engine::ui::Button*, std::less<>>& group_chips() const { return group_chips_; }
    engine::ui::Button* road_type_button() const { return road_type_; }
    engine::ui::Button* level_chip() const { return level_; }
    engine::ui::Button* upgrade_chip() const { return upgrade_; }
    engine::ui::Button* districts_chip() const { return districts_; }
    engine::ui::Button* new_line_chip() const { return new_line_; }
    engine::ui::Button* fewer_buses() const { return fewer_; }
    engine::ui::Button* more_buses() const { return more_buses_; }
    engine::ui::Label* buses_label() const { return buses_; }
    engine::ui::Button* remove_line_chip() const { return remove_line_; }
    engine::ui::PanelContainer* undo_pill() const { return undo_pill_; }
    engine::ui::Button* undo_button() const { return undo_; }
    engine::ui::Button* redo_button() const { return redo_; }
    engine::ui::Button* hide_button() const { return hide_; }
    engine::ui::Button* expand_button() const { return expand_; }
    engine::ui::PanelContainer* options() const { return options_; }
    engine::ui::PanelContainer* type_picker() const { return picker_; }
    engine::ui::PanelContainer* tools_panel() const { return tools_; }
    engine::ui::HBoxContainer* collapsed_line() const { return collapsed_line_; }
    engine::ui::VBoxContainer* bars() const { return bars_; }
    UiScrollRow* road_options() const { return road_row_; }
    UiScrollRow* zone_options() const { return zone_row_; }
    engine::ui::VBoxContainer* service_options() const { return service_row_; }
    UiScrollRow* more_options() const { return more_row_; }
    UiScrollRow* transport_options() const { return line_row_; }
    UiScrollRow* types_row() const { return types_row_; }
    UiScrollRow* groups_row() const { return groups_row_; }
    UiScrollRow* kinds_row() const { return kinds_row_; }

protected:
    void enter_tree() override;
    void notification(engine::Notice notice) override;

private:
    void build_controls();
    void build_place_rows();
    void rebuild_line_row();
    void fit_to_room();
    // Connects a button's tap to fn.
    void on_tap(engine::ui::BaseButton& b, std::function<void()> fn);
    bool kind_unlocked(std::string_view id) const;
    std::string first_unlocked_kind(std::string_view group) const;
    const CityFacilityKindsHook& kinds() const;
    City& city() const;

    RoadTool* tool_ = nullptr;
    CityHistory* history_ = nullptr;
    CityProgression* progression_ = nullptr;
    const CityFacilityKindsHook* kinds_ = nullptr;
    float room_ = -1.0f;  // the last room fitted to; none yet
    bool collapsed_ = false;
    bool more_open_ = false;
    bool picker_open_ = false;
    std::string place_group_;
    std::map<std::string, std::string, std::less<>> kind_group_;
    std::vector<std::string> kind_order_;
    // What a refresh shows besides the unlocks and the history: the tool's
    // settings and the toolbar's own. A refresh asked for by the city's money
    // alone (every tick) is passed over while these are as the last refresh
    // left them; the unlocks change with the progression's signal and undo
    // and redo with the history's, which always refresh.
    struct Shown {
        int mode = 0;
        std::string road_type;
        RoadLevel level = RoadLevel::GROUND;
        Zone zone = Zone::NONE;
        Density density = Density::LOW;
        int paint = 0;
        std::string place_kind;
        std::int64_t line_id = 0;
        bool collapsed = false, more_open = false, picker_open = false;
        std::string place_group;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;
    std::optional<Shown> shown_;
    bool refresh_forced_ = false;
    // The refresh and the bus-line row at the end of the frame.
    engine::DeferredRebuild refresh_due_{*this, [this] {
        if (refresh_forced_ || !shown_ || *shown_ != shown()) refresh();
    }};
    engine::DeferredRebuild lines_due_{*this, [this] {
        rebuild_line_row();
        refresh();
    }};
    std::int64_t refresh_count_ = 0;

    engine::ui::HBoxContainer* collapsed_line_ = nullptr;
    engine::ui::Button* expand_ = nullptr;
    engine::ui::VBoxContainer* bars_ = nullptr;
    engine::ui::HBoxContainer* undo_line_ = nullptr;
    engine::ui::Button* hide_ = nullptr;
    engine::ui::PanelContainer* undo_pill_ = nullptr;
    engine::ui::Button* undo_ = nullptr;
    engine::ui::Button* redo_ = nullptr;
    engine::ui::PanelContainer* picker_ = nullptr;
    UiScrollRow* types_row_ = nullptr;
    engine::ui::PanelContainer* options_ = nullptr;
    UiScrollRow* road_row_ = nullptr;
    UiScrollRow* zone_row_ = nullptr;
    engine::ui::VBoxContainer* service_row_ = nullptr;
    UiScrollRow* groups_row_ = nullptr;
    UiScrollRow* kinds_row_ = nullptr;
    UiScrollRow* more_row_ = nullptr;
    UiScrollRow* line_row_ = nullptr;
    engine::ui::PanelContainer* tools_ = nullptr;

    std::vector<UiToolButton*> group_buttons_;
    engine::ui::Button* straight_ = nullptr;
    engine::ui::Button* curve_ = nullptr;
    engine::ui::Button* road_type_ = nullptr;
    engine::ui::Button* level_ = nullptr;
    engine::ui::Button* upgrade_ = nullptr;
    engine::ui::Button* junction_ = nullptr;
    engine::ui::Button* roundabout_ = nullptr;
    std::array<engine::ui::Button*, 4> zone_chips_{};
    std::array<engine::ui::Button*, 3> density_chips_{};
    std::array<engine::ui::Button*, 4> paint_chips_{};
    engine::ui::Button* districts_ = nullptr;
    std::map<std::string, engine::ui::Button*, std::less<>> type_chips_;
    std::map<std::string, engine::ui::Button*, std::less<>> kind_chips_;
    std::map<std::string, engine::ui::Button*, std::less<>> group_chips_;
    std::map<std::int64_t, engine::ui::Button*> line_chips_;
    engine::ui::Button* new_line_ = nullptr;
    engine::ui::Button* fewer_ = nullptr;
    engine::ui::Label* buses_ = nullptr;
    engine::ui::Button* more_buses_ = nullptr;
    engine::ui::Button* remove_line_ = nullptr;

    std::vector<engine::ScopedConnection> links_;
};

}  // namespace quarrow
