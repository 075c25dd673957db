/*
 * Builds the bars of build tools and keeps them in step with the bound RoadTool, which holds the
 * chosen mode, zone, road type, facility kind and bus line. The toolbar itself holds just what is
 * open: the collapsed state, the More row, the type picker and the facility group. Most taps
 * change the tool and then call refresh, which copies its state onto the buttons and rows. Signals
 * from the history, the progression, the economy and the lines mark deferred work instead. The
 * controls exist from construction on, but handlers that need the tool do nothing until bind has
 * run.
 */
#include "app/ui/city_toolbar.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "app/city/city.hpp"
#include "app/city/hooks/hook.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/progression/city_progression.hpp"
#include "app/transit/city_lines.hpp"
#include "app/ui/ui_icons.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "app/ui/ui_tokens.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {

using engine::ui::BaseButton;
using engine::ui::Button;
using UiColor = engine::ui::Color;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using engine::ui::MouseFilter;
using engine::ui::PanelContainer;
using engine::ui::VBoxContainer;
namespace SizeFlags = engine::ui::SizeFlags;

// The order is relied on elsewhere: build_controls adds the buttons in this order, and mode_button
// and button_for pick them by position, 0 for Road to 5 for More. Moving an entry means changing
// those indices too.
const std::array<CityToolbar::Group, 6> CityToolbar::GROUPS = {{
    {RoadTool::ROAD, "Road", "road"},
    {RoadTool::ZONE, "Zone", "zone"},
    {RoadTool::PLACE, "Services", "services"},
    {RoadTool::LINE, "Transport", "transport"},
    {RoadTool::BULLDOZE, "Bulldoze", "bulldoze"},
    {GROUP_MORE, "More", "more"},
}};

// Each key is what place_group returns and also serves as the chip's icon name. The order is that
// of the chips on screen and decides which group refresh opens when no kind is chosen.
const std::array<std::pair<std::string_view, std::string_view>, 11> CityToolbar::PLACE_GROUPS = {{
    {"power", "Power"},
    {"water", "Water"},
    {"waste", "Waste"},
    {"health", "Health"},
    {"police", "Police"},
    {"fire", "Fire"},
    {"schools", "Schools"},
    {"parks", "Parks"},
    {"deathcare", "Deathcare"},
    {"transport", "Transport"},
    {"other", "Other"},
}};

// These modes light the Road group and show the road options. A new road mode left out of this
// list would hide that row while it is in use.
const std::array<int, 5> CityToolbar::ROAD_MODES = {RoadTool::ROAD, RoadTool::CURVE, RoadTool::UPGRADE,
                                                    RoadTool::JUNCTION, RoadTool::ROUNDABOUT};

namespace {

// The prefixes of the facility stores' kind ids.
constexpr std::string_view POWER_PREFIX = CityPower::PREFIX;
constexpr std::string_view WATER_PREFIX = CityWater::PREFIX;
constexpr std::string_view GARBAGE_PREFIX = CityGarbage::PREFIX;
constexpr std::string_view SERVICE_PREFIX = CityServices::PREFIX;

// Holds views, not strings. A temporary such as "Type_" + id lives to the end of the statement
// that calls add_chip, so a Chip made from one must not be kept longer.
struct Chip {
    std::string_view name;
    std::string_view text;
    std::string_view icon;
    std::string_view tip;
};

// Read by the same index as ZONE_OF_CHIP, so the two arrays must keep the same order.
constexpr std::array<Chip, 4> ZONE_CHIPS = {{
    {"Homes", "Homes", "homes", ""},
    {"Shops", "Shops", "shops", ""},
    {"Industry", "Industry", "industry", ""},
    {"Unzone", "Unzone", "unzone", ""},
}};
// By zone number of the chips above.
constexpr std::array<Zone, 4> ZONE_OF_CHIP = {City::RESIDENTIAL, City::COMMERCIAL, City::INDUSTRIAL, City::NONE};

// The index is cast to Density, so the chips must follow the order of the density numbers. The
// tips are empty because build_controls sets them from the text, as in "Low density".
constexpr std::array<Chip, 3> DENSITY_CHIPS = {{
    {"Low", "Low", "low", ""},
    {"Mid", "Mid", "medium", ""},
    {"High", "High", "high", ""},
}};

// The index is the paint number handed to set_paint and compared with the tool's paint in refresh,
// so reordering the chips would change what they choose.
constexpr std::array<Chip, 4> PAINT_CHIPS = {{
    {"Brush", "Brush", "paint_brush", "Brush: paint a plot and the plots around it, or a road's plots"},
    {"One", "One", "paint_single", "One: paint only the plot you tap"},
    {"Fill", "Fill", "paint_fill", "Fill: paint the whole connected area, or tap a road for the whole street"},
    {"Span", "Span", "paint_span", "Span: tap the first plot, then the last, to paint the plots between"},
}};

// Indices past the end wrap round: with n colours, index n gets the first one again. A colour text
// that does not parse falls back to the ink colour.
UiColor line_color(int index) {
    const std::size_t n = CityLines::COLORS.size();
    const std::string_view hex = CityLines::COLORS[static_cast<std::size_t>(index) % n];
    return UiColor::parse(hex).value_or(UiTokens::INK);
}

// Ownership passes to the parent; the returned pointer is a plain reference to the child and holds
// only while the child exists.
template <class T>
T* named(std::unique_ptr<T> control, std::string_view name, Control& parent) {
    control->set_name(std::string(name));
    return parent.add_child(std::move(control));
}

Button* add_chip(Control& parent, const Chip& c) {
    Button* b = named(UiKit::chip(std::string(c.text), c.icon), c.name, parent);
    if (!c.tip.empty()) b->set_tooltip_text(std::string(c.tip));
    return b;
}

// A chip that acts at once and keeps no pressed state.
Button* push_chip(Control& parent, std::string_view name, const std::string& text, std::string_view icon,
                  std::string_view tip) {
    Button* b = add_chip(parent, Chip{name, text, icon, tip});
    b->set_toggle_mode(false);
    return b;
}

PanelContainer* add_panel(Control& parent, std::string_view name, float radius, float pad) {
    auto* p = parent.add<PanelContainer>(std::string(name));
    p->add_theme_stylebox_override("panel", UiKit::panel_box(radius, pad));
    return p;
}

UiScrollRow* add_row(Control& parent, std::string_view name, float gap = 6.0f) {
    return named(UiKit::scroll_row(gap), name, parent);
}

// Accepts null. The pressed state is written only where it differs, and without a signal, so a
// refresh does not set off button handlers. Faded is a look for locked tools; the tap handlers
// test the unlock themselves and explain it.
void set_state(BaseButton* b, bool pressed, bool faded) {
    if (b == nullptr) return;
    if (b->is_pressed() != pressed) b->set_pressed_no_signal(pressed);
    UiKit::set_locked(*b, faded);
}

// "<head><milestone> (population <n>)", "?" and 0 without a milestone.
std::string milestone_text(const std::string& head, const CityProgression::Milestone* m) {
    return head + (m ? m->name : std::string("?")) + " (population " + std::to_string(m ? m->population : 0) + ")";
}

// Callers must also drop the chip pointers they keep for this row, as its chips are gone
// afterwards.
void clear_row(UiScrollRow& row) { row.row()->clear_children(); }

}  // namespace

CityToolbar::CityToolbar() : PanelContainer("Toolbar") {
    // No background of its own; only its panels and buttons take input.
    add_theme_stylebox_override("panel", UiTokens::box(UiColor::transparent(), 0.0f, 0.0f));
    set_mouse_filter(MouseFilter::Ignore);
    // Runs before there is a tool, so nothing in it may read tool_ directly; the handlers it
    // connects look at the tool when they are tapped.
    build_controls();
}

CityToolbar::~CityToolbar() = default;

// ---------------------------------------------------------------- tables

std::string_view CityToolbar::tool_key(int mode) {
    switch (mode) {
        case RoadTool::ROAD: return "tool.road";
        case RoadTool::CURVE: return "tool.curve";
        case RoadTool::ZONE: return "tool.zone";
        case RoadTool::BULLDOZE: return "tool.bulldoze";
        case RoadTool::JUNCTION: return "tool.junction";
        case RoadTool::UPGRADE: return RoadTool::UPGRADE_KEY;
        case RoadTool::PLACE: return "tool.services";
        // Shares the junction key, so both tools unlock together.
        case RoadTool::ROUNDABOUT: return "tool.junction";
        case RoadTool::LINE: return "transport.bus";
        // The empty key means "no lock", which tool_unlocked reads as open.
        default: return {};
    }
}

bool CityToolbar::is_road_mode(int m) {
    return std::find(ROAD_MODES.begin(), ROAD_MODES.end(), m) != ROAD_MODES.end();
}

// Tells whether a group's button stands for mode m. Road covers its whole family, so lit_in(ROAD,
// CURVE) is true, while the other tools must match exactly. More has no tool mode; refresh lights
// it from more_open_ instead.
bool CityToolbar::lit_in(int group_mode, int m) {
    if (group_mode == GROUP_MORE) return false;
    if (group_mode == RoadTool::ROAD) return is_road_mode(m);
    return m == group_mode;
}

std::string CityToolbar::place_group(const CityFacilityKindsHook& kinds, std::string_view id) {
    // An id "a.b" gives "a". Without a dot find returns npos, and the whole id is the prefix.
    const std::string_view prefix = id.substr(0, id.find('.'));
    if (prefix == POWER_PREFIX) return "power";
    if (prefix == WATER_PREFIX) return "water";
    if (prefix == GARBAGE_PREFIX) return "waste";
    if (prefix == SERVICE_PREFIX) {
        const std::string service = kinds.service_of(id);
        // Three services share one group; the others must match a key of PLACE_GROUPS exactly, and
        // those that do not end up in "other".
        if (service == "primary" || service == "secondary" || service == "university") return "schools";
        for (const auto& [group, label] : PLACE_GROUPS) {
            if (!service.empty() && group == service) return service;
        }
    }
    return "other";
}

// ---------------------------------------------------------------- controls

void CityToolbar::on_tap(BaseButton& b, std::function<void()> fn) { b.pressed.connect(std::move(fn)); }

// Creates the whole tree once, from top to bottom: the collapsed line, then the bars with the undo
// line, the type picker, the options and the main bar. The containers between them ignore the
// mouse, so the gaps do not take taps.
void CityToolbar::build_controls() {
    auto* outer = add<VBoxContainer>("Stack");
    outer->set_separation(6.0f);
    outer->set_mouse_filter(MouseFilter::Ignore);

    // 1. The line with the expand button, shown while collapsed.
    collapsed_line_ = outer->add<HBoxContainer>("Collapsed");
    collapsed_line_->set_alignment(engine::ui::BoxAlign::End);
    collapsed_line_->set_mouse_filter(MouseFilter::Ignore);
    // Either this line or bars_ is visible, not both; set_collapsed keeps it so.
    collapsed_line_->set_visible(false);
    expand_ = collapsed_line_->add<Button>("", "Build");
    UiKit::round_button(*expand_, "Show the build tools", "build");
    on_tap(*expand_, [this] { set_collapsed(false); });

    // 2. The bars.
    bars_ = outer->add<VBoxContainer>("Bars");
    bars_->set_separation(6.0f);
    bars_->set_mouse_filter(MouseFilter::Ignore);

    undo_line_ = bars_->add<HBoxContainer>("UndoLine");
    auto* undo_line = undo_line_;
    undo_line->set_mouse_filter(MouseFilter::Ignore);
    hide_ = undo_line->add<Button>("", "Hide");
    UiKit::round_button(*hide_, "Hide the build tools", "chevron_down");
    on_tap(*hide_, [this] { set_collapsed(true); });
    // The stretching gap pushes Hide to the left end and the undo pair to the right.
    auto* gap = undo_line->add<Control>("Gap");
    gap->set_mouse_filter(MouseFilter::Ignore);
    gap->set_size_flags_horizontal(SizeFlags::ExpandFill);
    undo_pill_ = add_panel(*undo_line, "UndoRedo", UiTokens::R_ROUND, 0.0f);
    auto* pill_row = undo_pill_->add<HBoxContainer>("Pair");
    pill_row->set_separation(0.0f);
    for (auto [name, icon] : {std::pair{"Undo", "undo"}, std::pair{"Redo", "redo"}}) {
        Button* b = push_chip(*pill_row, name, "", icon, name);
        const auto clear = UiTokens::box(UiColor::transparent(), UiTokens::R_ROUND, 0.0f);
        clear->content_margin = engine::ui::Sides(4.0f);
        // One clear box serves both states, so a button that is disabled for lack of steps gets no
        // background either.
        b->add_theme_stylebox_override("normal", clear);
        b->add_theme_stylebox_override("disabled", clear);
        (std::string_view(name) == "Undo" ? undo_ : redo_) = b;
    }
    on_tap(*undo_, [this] { tap_undo(); });
    on_tap(*redo_, [this] { tap_redo(); });

    picker_ = add_panel(*bars_, "TypePicker", UiTokens::R_PANEL, 6.0f);
    picker_->set_visible(false);
    types_row_ = add_row(*picker_, "Types");
    // These chips come from the road type table and need no city, so they are made here and not in
    // bind; refresh fades the locked ones later.
    for (const RoadTypes::RoadType* t : RoadTypes::buildable()) {
        Button* b = add_chip(*types_row_->row(), Chip{"Type_" + t->id, t->short_name, "", t->name});
        b->set_name("Type_" + t->id);
        // Copied into the handler, which outlives this loop.
        const std::string id = t->id;
        on_tap(*b, [this, id] { tap_road_type(id); });
        type_chips_.emplace(id, b);
    }

    options_ = add_panel(*bars_, "Options", UiTokens::R_PANEL, OPTIONS_PAD);
    auto* rows = options_->add<VBoxContainer>("Rows");
    rows->set_separation(6.0f);

    // Road options.
    road_row_ = add_row(*rows, "RoadOptions");
    HBoxContainer* r = road_row_->row();
    straight_ = add_chip(*r, {"Straight", "", "straight", "Straight road"});
    on_tap(*straight_, [this] { tap_tool(RoadTool::ROAD); });
    curve_ = add_chip(*r, {"Curve", "", "curve", "Curved road"});
    on_tap(*curve_, [this] { tap_tool(RoadTool::CURVE); });
    r->add_child(UiKit::divider());
    // The text here and the one on the Level chip stand only until the first refresh writes the
    // tool's own road type and level.
    road_type_ = push_chip(*r, "RoadType", "2-lane", "chevron_up", "Road type: tap to choose");
    road_type_->set_icon_alignment(Button::IconAlign::Right);
    on_tap(*road_type_, [this] { tap_type_chip(); });
    level_ = push_chip(*r, "Level", "Ground", "height", "Road height: ground, raised, high or tunnel");
    on_tap(*level_, [this] { tap_level(); });
    upgrade_ = add_chip(*r, {"Upgrade", "", "upgrade", "Upgrade: put the chosen road type on a road you tap"});
    on_tap(*upgrade_, [this] { tap_upgrade(); });
    r->add_child(UiKit::divider());
    junction_ = add_chip(*r, {"Junction", "", "junction", "Junction: tap a junction to see its controls or redesign it"});
    on_tap(*junction_, [this] { tap_tool(RoadTool::JUNCTION); });
    roundabout_ = add_chip(*r, {"Roundabout", "", "roundabout", "Roundabout: tap a junction to make it a roundabout"});
    on_tap(*roundabout_, [this] { tap_tool(RoadTool::ROUNDABOUT); });

    // Zone options.
    zone_row_ = add_row(*rows, "ZoneOptions", 4.0f);
    HBoxContainer* z = zone_row_->row();
    for (std::size_t i = 0; i < ZONE_CHIPS.size(); ++i) {
        const Zone zone = ZONE_OF_CHIP[i];
        Button* b = add_chip(*z, ZONE_CHIPS[i]);
        const UiColor tint = UiTokens::ZONES[slot(zone)];
        // The pressed state is not tinted here, so a chosen chip keeps the icon colour of its own
        // style.
        for (const char* state : {"icon_normal_color", "icon_hover_color", "icon_focus_color"}) {
            b->add_theme_color_override(state, tint);
        }
        UiKit::tighten(*b);
        on_tap(*b, [this, zone] { tap_zone(zone); });
        // Stored by zone number, not by place in the row: Unzone comes last on screen but sits at
        // slot(City::NONE). refresh and button_for rely on this.
        zone_chips_[slot(zone)] = b;
    }
    z->add_child(UiKit::divider());
    for (std::size_t i = 0; i < DENSITY_CHIPS.size(); ++i) {
        Button* b = add_chip(*z, DENSITY_CHIPS[i]);
        b->set_tooltip_text(std::string(DENSITY_CHIPS[i].text) + " density");
        UiKit::tighten(*b);
        const auto d = static_cast<Density>(i);
        on_tap(*b, [this, d] { tap_density(d); });
        density_chips_[i] = b;
    }
    z->add_child(UiKit::divider());
    for (std::size_t i = 0; i < PAINT_CHIPS.size(); ++i) {
        Button* b = add_chip(*z, PAINT_CHIPS[i]);
        UiKit::tighten(*b);
        const int p = static_cast<int>(i);
        on_tap(*b, [this, p] { tap_paint(p); });
        paint_chips_[i] = b;
    }

    // Service options: filled at bind.
    service_row_ = rows->add<VBoxContainer>("ServiceOptions");
    service_row_->set_separation(4.0f);
    groups_row_ = add_row(*service_row_, "Groups");
    kinds_row_ = add_row(*service_row_, "Kinds");

    // More options.
    more_row_ = add_row(*rows, "MoreOptions");
    districts_ = push_chip(*more_row_->row(), "Districts", "Districts", "districts", DISTRICTS_TEXT);
    // This lock is set once; refresh does not touch it, and a tap just emits the same text as the
    // tip.
    UiKit::set_locked(*districts_, true);
    on_tap(*districts_, [this] { tap_districts(); });

    // Transport options: built at bind.
    line_row_ = add_row(*rows, "TransportOptions");

    // The main bar.
    tools_ = add_panel(*bars_, "Tools", UiTokens::R_PANEL, 2.0f);
    // Shrinking to the centre keeps these panels at the width that fit_width gives them instead of
    // stretching them across the column.
    for (Control* c : std::initializer_list<Control*>{undo_line_, picker_, options_, tools_}) {
        c->set_size_flags_horizontal(SizeFlags::ShrinkCenter);
    }
    auto* bar = tools_->add<HBoxContainer>("Main");
    bar->set_separation(1.0f);
    for (std::size_t i = 0; i < GROUPS.size(); ++i) {
        UiToolButton* b = named(UiKit::tool_button(std::string(GROUPS[i].label), GROUPS[i].icon), GROUPS[i].label,
                                *bar);
        b->set_size_flags_horizontal(SizeFlags::ExpandFill);
        on_tap(*b, [this, i] { tap_group(i); });
        // Pushed in the order of GROUPS, which the fixed positions in mode_button and button_for
        // depend on.
        group_buttons_.push_back(b);
    }

    // Before bind: the road rows as the tool starts.
    for (Control* row : {static_cast<Control*>(zone_row_), static_cast<Control*>(service_row_),
                         static_cast<Control*>(more_row_), static_cast<Control*>(line_row_)}) {
        row->set_visible(false);
    }
}

// Keeps the pointer only, so the hook must live as long as it is in use here. Before bind there is
// no city to list kinds from; bind builds the rows then.
void CityToolbar::set_place_kinds(const CityFacilityKindsHook* kinds) {
    kinds_ = kinds;
    if (bound()) {
        build_place_rows();
        refresh();
    }
}

const CityFacilityKindsHook& CityToolbar::kinds() const {
    return hook_or_neutral(kinds_);
}

// Reads through tool_, so it may be called only once a tool is bound.
City& CityToolbar::city() const { return tool_->city; }

// Makes the facility chips and their lookup tables anew from the city's kinds. The tables are
// emptied with the rows, or they would point to chips that are gone.
void CityToolbar::build_place_rows() {
    clear_row(*kinds_row_);
    clear_row(*groups_row_);
    kind_chips_.clear();
    group_chips_.clear();
    kind_group_.clear();
    kind_order_.clear();
    for (const FacilityKind& k : city().utilities.kinds()) {
        const std::string id = k.id;
        kind_order_.push_back(id);
        const std::string& name = k.name.empty() ? id : k.name;
        // The chip shows the short name, else the full name, else the id; the tip shows the full
        // name or the id.
        const std::string text = !k.short_name.empty() ? k.short_name : name;
        Button* b = add_chip(*kinds_row_->row(), Chip{{}, text, "", name});
        b->set_name("Kind_" + id);
        on_tap(*b, [this, id] { tap_kind(id); });
        kind_chips_.emplace(id, b);
        // The group depends on the kinds hook, which is why a new hook calls for a rebuild and not
        // just a refresh.
        kind_group_.emplace(id, place_group(kinds(), id));
    }
    // A group gets a chip only if at least one kind falls into it, so empty groups do not show.
    for (const auto& [group, label] : PLACE_GROUPS) {
        const bool used = std::any_of(kind_group_.begin(), kind_group_.end(),
                                      [g = group](const auto& kv) { return kv.second == g; });
        if (!used) continue;
        Button* b = add_chip(*groups_row_->row(), Chip{{}, label, group, label});
        b->set_name("Group_" + std::string(group));
        const std::string id(group);
        on_tap(*b, [this, id] { tap_place_group(id); });
        group_chips_.emplace(id, b);
    }
}

// The tool and the history must outlive the toolbar or be replaced by another bind, since only
// pointers to them are kept. A null progression leaves the tools unlocked.
void CityToolbar::bind(RoadTool& tool, CityHistory& history, CityProgression* progression) {
    tool_ = &tool;
    history_ = &history;
    progression_ = progression;
    // Drops the connections of an earlier bind first, so that a second one does not leave the
    // toolbar listening to the old sources.
    links_.clear();
    links_.push_back(history.changed.connect_scoped([this] { queue_refresh(); }));
    if (progression != nullptr) links_.push_back(progression->changed.connect_scoped([this] { queue_refresh(); }));
    // Marks a refresh without setting refresh_forced_, unlike queue_refresh.
    links_.push_back(tool.city.economy_changed.connect_scoped([this] {
        if (bound()) refresh_due_.mark();
    }));
    // Lines have a mark of their own because a changed line can alter the number and text of
    // chips, which refresh does not do.
    links_.push_back(tool.city.lines.changed.connect_scoped([this] { lines_due_.mark(); }));
    // The rows come first, as refresh writes states onto their chips and looks up groups filled
    // here; the width is fitted last, when the contents are known.
    build_place_rows();
    rebuild_line_row();
    refresh();
    fit_to_room();
}

// ---------------------------------------------------------------- unlocks

bool CityToolbar::tool_unlocked(int mode) const {
    // Without a progression every tool is open. Facility kinds differ: kind_unlocked asks the
    // city's own progression.
    if (progression_ == nullptr) return true;
    const std::string_view key = tool_key(mode);
    return key.empty() || progression_->is_unlocked(key);
}

std::string CityToolbar::locked_text(std::string_view key) const {
    // Falls back to the city's progression so the text can name a milestone when none was bound.
    // tool_ is tested first because city() reads through it. With no milestone found the text ends
    // in "? (population 0)".
    const CityProgression* p = progression_ != nullptr ? progression_ : (tool_ ? &city().progression : nullptr);
    const CityProgression::Milestone* m = p != nullptr ? p->unlocked_by(key) : nullptr;
    return milestone_text(CityProgression::label(key) + " unlocks at ", m);
}

bool CityToolbar::kind_unlocked(std::string_view id) const {
    const auto k = city().utilities.kind(id);
    // An unknown id and a kind without an unlock key both count as open.
    return !k || k->unlock.empty() || city().progression.is_unlocked(k->unlock);
}

// Returns the first open kind in the order of the city's list; an empty group means no
// restriction. The result is empty when nothing qualifies, which callers must handle.
std::string CityToolbar::first_unlocked_kind(std::string_view group) const {
    for (const std::string& id : kind_order_) {
        if (!group.empty()) {
            auto it = kind_group_.find(id);
            if (it == kind_group_.end() || it->second != group) continue;
        }
        if (kind_unlocked(id)) return id;
    }
    return {};
}

// ---------------------------------------------------------------- taps

void CityToolbar::tap_group(std::size_t index) {
    if (!bound() || index >= GROUPS.size()) return;
    const Group& g = GROUPS[index];
    // More is a row, not a tool: opening and closing it both put the current tool away, since the
    // row shows only in mode NONE.
    if (g.mode == GROUP_MORE) {
        more_open_ = !more_open_;
        tool_->set_mode(RoadTool::NONE);
        refresh();
        return;
    }
    // A tap on the lit group steps back. With work in progress the same mode is set again, so a
    // half-drawn curve leaves the curve tool chosen; with nothing in progress the tool is put
    // away.
    if (lit_in(g.mode, tool_->mode)) {
        if (tool_->busy() || tool_->pending || tool_->removing()) {
            tool_->set_mode(tool_->mode);
        } else {
            tool_->set_mode(RoadTool::NONE);
        }
        refresh();
        return;
    }
    tap_tool(g.mode);
}

void CityToolbar::tap_tool(int mode) {
    if (!bound()) return;
    // The mode stays as it was. The refresh is still needed, because a tapped toggle chip may have
    // changed its pressed look and must go back to matching the tool.
    if (!tool_unlocked(mode)) {
        locked.emit(locked_text(tool_key(mode)));
        refresh();
        return;
    }
    // Placing needs a kind: keep the last one or take the first that is open, then open the group
    // it belongs to so its chip is visible. The kind stays empty if none is open.
    if (mode == RoadTool::PLACE) {
        if (tool_->place_kind.empty()) tool_->place_kind = first_unlocked_kind({});
        auto it = kind_group_.find(tool_->place_kind);
        if (it != kind_group_.end()) place_group_ = it->second;
    }
    more_open_ = false;
    tool_->set_mode(mode);
    refresh();
}

void CityToolbar::tap_kind(const std::string& id) {
    if (!bound()) return;
    if (!kind_unlocked(id)) {
        const auto k = city().utilities.kind(id);
        locked.emit(locked_text(k ? k->unlock : id));
        refresh();
        return;
    }
    // The kind is stored first, so that set_mode already runs with the new one.
    tool_->place_kind = id;
    tool_->set_mode(RoadTool::PLACE);
    refresh();
}

void CityToolbar::tap_place_group(const std::string& group) {
    if (!bound()) return;
    place_group_ = group;
    auto it = kind_group_.find(tool_->place_kind);
    const bool in_group = it != kind_group_.end() && it->second == group;
    // If the chosen kind is already in the group, the tool is left alone. If every kind in the
    // group is locked, the group still opens with faded chips and the tool keeps its earlier kind.
    if (!in_group) {
        const std::string first = first_unlocked_kind(group);
        if (!first.empty()) {
            tool_->place_kind = first;
            tool_->set_mode(RoadTool::PLACE);
        }
    }
    refresh();
}

void CityToolbar::tap_road_type(const std::string& id) {
    if (!bound()) return;
    if (!tool_->road_type_unlocked(id)) {
        const RoadTypes::RoadType* t = RoadTypes::get_type(id);
        // An unknown type, or one without an unlock key, has no milestone to name and gets the
        // plain text with its id.
        locked.emit(t != nullptr && !t->unlock.empty() ? locked_text(t->unlock)
                                                       : id + " is not open yet");
        refresh();
        return;
    }
    tool_->set_road_type(id);
    // The picker closes only after a successful choice; a tap on a locked type leaves it open.
    picker_open_ = false;
    refresh();
}

void CityToolbar::tap_type_chip() { set_type_picker_open(!picker_open_); }

void CityToolbar::tap_level() {
    if (!bound()) return;
    // Builds its text here because the label takes "unlock" where locked_text writes "unlocks". No
    // refresh is needed: the Level chip keeps no pressed state that would have to be put back.
    if (!tool_->grade_unlocked()) {
        const std::string_view key = RoadTool::GRADE_KEY;
        const CityProgression::Milestone* m = city().progression.unlocked_by(key);
        locked.emit(milestone_text(CityProgression::label(key) + " unlock at ", m));
        return;
    }
    tool_->set_level(tool_->next_level());
    refresh();
}

void CityToolbar::tap_upgrade() {
    if (!bound()) return;
    // The lock is tested only on the way in, so leaving the upgrade tool is always possible. It
    // leads back to ROAD, not NONE, which keeps the road options open.
    if (tool_->mode != RoadTool::UPGRADE && !tool_unlocked(RoadTool::UPGRADE)) {
        locked.emit(locked_text(RoadTool::UPGRADE_KEY));
        refresh();
        return;
    }
    tool_->set_mode(tool_->mode == RoadTool::UPGRADE ? RoadTool::ROAD : RoadTool::UPGRADE);
    refresh();
}

void CityToolbar::tap_zone(Zone zone) {
    if (!bound()) return;
    tool_->set_zone(zone);
    refresh();
}

void CityToolbar::tap_density(Density density) {
    if (!bound()) return;
    tool_->set_density(density);
    refresh();
}

void CityToolbar::tap_paint(int paint) {
    if (!bound()) return;
    tool_->set_paint(paint);
    refresh();
}

void CityToolbar::tap_districts() { locked.emit(std::string(DISTRICTS_TEXT)); }

void CityToolbar::tap_undo() {
    if (!bound()) return;
    // Unfinished work is dropped before the city changes under it. There is no refresh here; bind
    // connects the history's changed signal to queue_refresh for that.
    tool_->cancel();
    history_->undo();
}

void CityToolbar::tap_redo() {
    if (!bound()) return;
    tool_->cancel();
    history_->redo();
}

// ---------------------------------------------------------------- bus lines

void CityToolbar::tap_new_line() {
    if (!bound()) return;
    // 0 stands for "no garage"; the first service that is one becomes the depot of the new line.
    std::int64_t depot = 0;
    for (std::int64_t id : kinds().service_ids()) {
        if (CityLines::is_garage(city(), id)) {
            depot = id;
            break;
        }
    }
    if (depot == 0) {
        tool_->message.emit(std::string(NO_GARAGE));
        return;
    }
    const std::int64_t id = city().lines.add_line(city(), depot);
    if (id == 0) {
        tool_->message.emit(std::string(NO_GARAGE));
        return;
    }
    // Chosen before the rebuild, because rebuild_line_row adds the bus controls for the chosen
    // line. Rebuilding at once also clears a mark that the new line may have set.
    tool_->line_id = id;
    const CityLines::Line* line = city().lines.get_line(id);
    tool_->message.emit("Tap the map to add the stops of " + (line ? line->name : std::string()));
    rebuild_line_row();
    refresh();
}

void CityToolbar::tap_line(std::int64_t id) {
    if (!bound()) return;
    tool_->line_id = id;
    rebuild_line_row();
    refresh();
}

// Passes the new count to the city and changes no text itself; the label follows when the lines'
// changed signal has the row rebuilt.
void CityToolbar::tap_buses(int delta) {
    if (!bound()) return;
    const CityLines::Line* line = city().lines.get_line(tool_->line_id);
    if (line == nullptr) return;
    city().lines.set_buses(line->id, line->buses + delta);
}

void CityToolbar::tap_remove_line() {
    if (!bound()) return;
    const std::int64_t id = tool_->line_id;
    // The choice is cleared before the line goes, so code that runs during the removal does not
    // find a chosen line that is vanishing.
    tool_->line_id = 0;
    city().lines.remove_line(id);
}

// Makes the line chips and the bus controls anew. New chips carry no chosen state yet, so the
// callers in bind and the tap handlers refresh afterwards.
void CityToolbar::rebuild_line_row() {
    lines_due_.clear();
    if (!bound()) return;
    clear_row(*line_row_);
    line_chips_.clear();
    // These controls go with the cleared row. They stay null when no line is chosen, as the
    // function returns before making them again.
    fewer_ = more_buses_ = remove_line_ = nullptr;
    buses_ = nullptr;
    HBoxContainer* row = line_row_->row();
    new_line_ = push_chip(*row, "NewLine", "New line", "plus", "New line");
    on_tap(*new_line_, [this] { tap_new_line(); });
    CityLines& lines = city().lines;
    // The chosen line can disappear without a tap on Remove; an id the city no longer knows is
    // reset to 0.
    if (tool_->line_id != 0 && lines.index(tool_->line_id) < 0) tool_->line_id = 0;
    for (const CityLines::Line& line : lines.lines) {
        // The number is the count of stops: a line named "East" with three stops reads "East (3)".
        Button* b = add_chip(*row, Chip{{}, line.name + " (" + std::to_string(line.stops.size()) + ")", "",
                                        line.name + ": tap the map to add stops"});
        b->set_name("Line_" + std::to_string(line.id));
        const UiColor c = line_color(line.color);
        for (const char* state : {"font_color", "font_hover_color", "font_focus_color"}) {
            b->add_theme_color_override(state, c.darkened(0.25f));
        }
        // Darker than the unpressed text, so the chosen line stands out in its own colour.
        for (const char* state : {"font_pressed_color", "font_hover_pressed_color"}) {
            b->add_theme_color_override(state, c.darkened(0.4f));
        }
        const std::int64_t id = line.id;
        on_tap(*b, [this, id] { tap_line(id); });
        line_chips_.emplace(id, b);
    }
    const CityLines::Line* chosen = lines.get_line(tool_->line_id);
    if (chosen == nullptr) return;
    row->add_child(UiKit::divider());
    fewer_ = push_chip(*row, "FewerBuses", "", "minus", "One bus fewer");
    on_tap(*fewer_, [this] { tap_buses(-1); });
    buses_ = named(UiKit::label(std::to_string(chosen->buses) + (chosen->buses == 1 ? " bus" : " buses"), 13), "Buses",
                   *row);
    buses_->set_vertical_alignment(engine::ui::VAlign::Center);
    buses_->set_size_flags_vertical(SizeFlags::ShrinkCenter);
    more_buses_ = push_chip(*row, "MoreBuses", "", "plus", "One bus more");
    on_tap(*more_buses_, [this] { tap_buses(1); });
    remove_line_ = push_chip(*row, "RemoveLine", "Remove", "close", "Remove");
    on_tap(*remove_line_, [this] { tap_remove_line(); });
}

// ---------------------------------------------------------------- refresh

void CityToolbar::queue_refresh() {
    if (!bound()) return;
    refresh_forced_ = true;
    refresh_due_.mark();
}

// Copies the tool's choices and the toolbar's own open state. It reads tool_ without a test, so it
// needs a bound toolbar.
CityToolbar::Shown CityToolbar::shown() const {
    Shown s;
    s.mode = tool_->mode;
    s.road_type = tool_->road_type;
    s.level = tool_->level;
    s.zone = tool_->zone;
    s.density = tool_->density;
    s.paint = tool_->paint;
    s.place_kind = tool_->place_kind;
    s.line_id = tool_->line_id;
    s.collapsed = collapsed_;
    s.more_open = more_open_;
    s.picker_open = picker_open_;
    s.place_group = place_group_;
    return s;
}

// Writes the whole state onto the controls and may be called at any time. The pending mark is
// cleared first, so a direct call also settles a queued one.
void CityToolbar::refresh() {
    refresh_due_.clear();
    if (!bound()) return;
    const int m = tool_->mode;
    // 1. A tool chosen elsewhere shows the bars again.
    if (collapsed_ && m != RoadTool::NONE) {
        // set_collapsed calls refresh again with collapsed_ now false, so that inner call does the
        // work and this one must stop.
        set_collapsed(false);
        return;
    }
    ++refresh_count_;

    // 2. Group buttons.
    for (std::size_t i = 0; i < GROUPS.size(); ++i) {
        const int gm = GROUPS[i].mode;
        // The More button follows its own flag and is not faded, as it has no unlock.
        const bool lit = gm == GROUP_MORE ? more_open_ : lit_in(gm, m);
        set_state(group_buttons_[i], lit, gm != GROUP_MORE && !tool_unlocked(gm));
    }
    // 3. Road tool chips.
    set_state(straight_, m == RoadTool::ROAD, false);
    set_state(curve_, m == RoadTool::CURVE, !tool_unlocked(RoadTool::CURVE));
    set_state(junction_, m == RoadTool::JUNCTION, !tool_unlocked(RoadTool::JUNCTION));
    set_state(roundabout_, m == RoadTool::ROUNDABOUT, !tool_unlocked(RoadTool::ROUNDABOUT));
    // 4. Zone, density and paint chips, whatever the mode.
    for (std::size_t z = 0; z < zone_chips_.size(); ++z) set_state(zone_chips_[z], slot(tool_->zone) == z, false);
    for (std::size_t d = 0; d < density_chips_.size(); ++d) {
        set_state(density_chips_[d], slot(tool_->density) == d, false);
        // Density has no meaning while unzoning, so its chips are disabled then.
        density_chips_[d]->set_disabled(tool_->zone == City::NONE);
    }
    for (std::size_t p = 0; p < paint_chips_.size(); ++p) set_state(paint_chips_[p], tool_->paint == int(p), false);
    // 5. Rows.
    const bool road = is_road_mode(m);
    // The conditions exclude each other, so at most one option row shows. Bulldoze has none, and
    // the options panel hides with it.
    UiKit::set_shown(zone_row_, m == RoadTool::ZONE);
    UiKit::set_shown(service_row_, m == RoadTool::PLACE);
    UiKit::set_shown(more_row_, more_open_ && m == RoadTool::NONE);
    UiKit::set_shown(road_row_, road);
    UiKit::set_shown(line_row_, m == RoadTool::LINE);
    // Forgotten when a road tool is left, so the picker does not spring open on the next return.
    if (!road) picker_open_ = false;
    UiKit::set_shown(picker_, picker_open_ && road);
    UiKit::set_shown(options_, m == RoadTool::ZONE || m == RoadTool::PLACE || m == RoadTool::LINE || road ||
                            (more_open_ && m == RoadTool::NONE));
    // 6. Facility groups and kinds.
    if (place_group_.empty()) {
        auto it = kind_group_.find(tool_->place_kind);
        if (it != kind_group_.end()) place_group_ = it->second;
    }
    // Reached when the chosen kind gave no group. Walking PLACE_GROUPS instead of the chip map
    // picks the first group as it stands on screen.
    if (place_group_.empty() && !group_chips_.empty()) {
        for (const auto& [group, label] : PLACE_GROUPS) {
            if (group_chips_.contains(group)) {
                place_group_ = group;
                break;
            }
        }
    }
    for (auto& [group, chip] : group_chips_) set_state(chip, group == place_group_, false);
    for (auto& [id, chip] : kind_chips_) {
        auto it = kind_group_.find(id);
        // Kinds of every group share one row, and only those of the open group are visible.
        UiKit::set_shown(chip, it != kind_group_.end() && it->second == place_group_);
        set_state(chip, m == RoadTool::PLACE && id == tool_->place_kind, !kind_unlocked(id));
    }
    // 7. Road types.
    for (auto& [id, chip] : type_chips_) set_state(chip, tool_->road_type == id, !tool_->road_type_unlocked(id));
    const RoadTypes::RoadType* type = RoadTypes::get_type(tool_->road_type);
    // A type id missing from the table is shown as it is.
    road_type_->set_text(type != nullptr ? type->short_name : tool_->road_type);
    // 8. Level and upgrade.
    level_->set_text(RoadTypes::level_name(tool_->level));
    UiKit::set_shown(level_, m != RoadTool::UPGRADE);
    UiKit::set_locked(*level_, !tool_->grade_unlocked());
    set_state(upgrade_, m == RoadTool::UPGRADE, !tool_unlocked(RoadTool::UPGRADE));
    // 9. Lines.
    for (auto& [id, chip] : line_chips_) set_state(chip, id == tool_->line_id, false);
    // 10. Undo and redo.
    UiKit::set_shown(undo_pill_, m != RoadTool::NONE);
    undo_->set_disabled(!history_->can_undo());
    redo_->set_disabled(!history_->can_redo());
    // 11. The width for the row now shown.
    if (room_ >= 0.0f) fit_width(room_);
    // Taken at the end, because this function may itself change picker_open_ and place_group_ on
    // the way.
    shown_ = shown();
    refresh_forced_ = false;
}

void CityToolbar::set_type_picker_open(bool on) {
    picker_open_ = on;
    // Before bind, or outside the road tools, the picker stays hidden whatever was asked; refresh
    // then also resets the flag if no road tool is chosen.
    UiKit::set_shown(picker_, on && bound() && is_road_mode(tool_->mode));
    if (bound()) refresh();
}

// ---------------------------------------------------------------- collapse and size

void CityToolbar::set_collapsed(bool on) {
    // Listeners of collapsed_changed hear real changes only.
    if (on == collapsed_) return;
    collapsed_ = on;
    if (on) {
        more_open_ = false;
        // Has to come before the refresh below, which would otherwise see a tool in use and open
        // the bars again.
        if (bound()) tool_->set_mode(RoadTool::NONE);
    }
    bars_->set_visible(!on);
    collapsed_line_->set_visible(on);
    if (bound()) refresh();
    // Sent last, when the bars and buttons already show the new state.
    collapsed_changed.emit(on);
}

// Keeps room for later, as refresh fits again whenever another row may be showing. The common
// width is the room less a gutter on each side, from 0 up to MAX_WIDTH.
void CityToolbar::fit_width(float room) {
    room_ = room;
    const float w = std::clamp(room - 2.0f * UiKit::GUTTER, 0.0f, MAX_WIDTH);
    // Sizes are written only when they differ, so a fit that follows a resize and finds nothing
    // new does not set sizes again.
    if (w != custom_minimum_size().x) set_custom_minimum_size(glm::vec2(w, custom_minimum_size().y));
    // The bars keep that width, centred; a fixed option row that shows (roads,
    // zones) widens its panel to show it whole where the room allows, so no
    // option hides behind a drag.
    float options = w;
    for (const UiScrollRow* row : {road_row_, zone_row_}) {
        // Hidden rows do not count; the padding is added for both sides of the panel.
        if (row->visible()) options = std::max(options, row->row()->minimum_size().x + 2.0f * OPTIONS_PAD);
    }
    // Say w is 500, the row needs 620 and the room less gutters is 560: the options panel gets 560
    // and the other bars stay at 500. The inner max keeps the limit from falling below w in a very
    // narrow room.
    options = std::min(options, std::max(w, room - 2.0f * UiKit::GUTTER));
    for (Control* c : std::initializer_list<Control*>{undo_line_, picker_, tools_}) {
        if (c->custom_minimum_size().x != w) c->set_custom_minimum_size(glm::vec2(w, 0.0f));
    }
    if (options_->custom_minimum_size().x != options) options_->set_custom_minimum_size(glm::vec2(options, 0.0f));
}

// Uses the minimum height of whichever line is in use, not the height it was last laid out with.
float CityToolbar::main_bar_height() const {
    return collapsed_ ? collapsed_line_->minimum_size().y : tools_->minimum_size().y;
}

std::vector<engine::Rect2> CityToolbar::tap_rects() const {
    std::vector<engine::Rect2> out;
    for (const Control* c : std::initializer_list<const Control*>{hide_, expand_, undo_pill_, picker_, options_, tools_}) {
        // Visibility in the tree also counts hidden parents, so a collapsed toolbar yields just
        // the expand button.
        if (c->is_visible_in_tree()) out.push_back(c->global_rect());
    }
    return out;
}

void CityToolbar::fit_to_room() {
    // Outside the tree there is no viewport to measure; enter_tree asks again.
    if (tree() == nullptr) return;
    const Control* parent = dynamic_cast<const Control*>(this->parent());
    // The parent's width is used once it has one; a parent that is no Control or still has zero
    // width gives way to the viewport.
    const float room = parent != nullptr && parent->size().x > 0.0f ? parent->size().x : tree()->viewport_size().x;
    fit_width(room);
}

void CityToolbar::enter_tree() {
    PanelContainer::enter_tree();
    // Deferred, because the parent may not have its size yet while the tree is being entered.
    call_deferred([this] { fit_to_room(); });
}

void CityToolbar::notification(engine::Notice notice) {
    PanelContainer::notification(notice);
    if (notice == engine::Notice::Resized) fit_to_room();
}

// ---------------------------------------------------------------- lookups

BaseButton* CityToolbar::mode_button(int mode) const {
    // The numbers are positions in GROUPS. Modes not listed, UPGRADE among them, give null.
    switch (mode) {
        case RoadTool::ROAD: return group_buttons_[0];
        case RoadTool::ZONE: return group_buttons_[1];
        case RoadTool::PLACE: return group_buttons_[2];
        case RoadTool::LINE: return group_buttons_[3];
        case RoadTool::BULLDOZE: return group_buttons_[4];
        case RoadTool::CURVE: return curve_;
        case RoadTool::JUNCTION: return junction_;
        case RoadTool::ROUNDABOUT: return roundabout_;
        default: return nullptr;
    }
}

engine::ui::Control* CityToolbar::button_for(std::string_view key) const {
    // Made on each call, since line and facility chips aside these are members read at that
    // moment. The length is written out, so a new entry must raise it.
    const std::array<std::pair<std::string_view, Control*>, 21> keys = {{
        {"road", group_buttons_[0]},
        {"zone", group_buttons_[1]},
        {"services", group_buttons_[2]},
        {"transport", group_buttons_[3]},
        {"bulldoze", group_buttons_[4]},
        {"more", group_buttons_[5]},
        {"curve", curve_},
        {"junction", junction_},
        {"roundabout", roundabout_},
        {"upgrade", upgrade_},
        {"residential", zone_chips_[slot(City::RESIDENTIAL)]},
        {"commercial", zone_chips_[slot(City::COMMERCIAL)]},
        {"industrial", zone_chips_[slot(City::INDUSTRIAL)]},
        {"unzone", zone_chips_[slot(City::NONE)]},
        {"low", density_chips_[slot(City::LOW)]},
        {"medium", density_chips_[slot(City::MEDIUM)]},
        {"high", density_chips_[slot(City::HIGH)]},
        {"undo", undo_},
        {"redo", redo_},
        {"hide", hide_},
        {"build", expand_},
    }};
    for (const auto& [k, c] : keys) {
        if (k == key) return c;
    }
    // Other keys are looked up among the child controls, which is how chips named when built, such
    // as "Group_power", can be reached.
    return find<Control>(key);
}

namespace {
// Gives null for a missing key. The chip maps are searched with a string_view, so they must
// support lookup without building a std::string.
template <class Map, class Key>
Button* find_in(const Map& m, const Key& k) {
    auto it = m.find(k);
    return it == m.end() ? nullptr : it->second;
}
}  // namespace

Button* CityToolbar::type_chip(std::string_view id) const { return find_in(type_chips_, id); }
// Kind and group chips are replaced by build_place_rows, so a returned pointer must not be kept
// across a bind or a change of the kinds hook.
Button* CityToolbar::kind_chip(std::string_view id) const { return find_in(kind_chips_, id); }
Button* CityToolbar::group_chip(std::string_view id) const { return find_in(group_chips_, id); }
// Holds only until the next rebuild_line_row, which a changed line or a tap on another one brings
// about.
Button* CityToolbar::line_chip(std::int64_t id) const { return find_in(line_chips_, id); }

}  // namespace quarrow
