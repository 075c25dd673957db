/*
 * Drives a CityToolbar over a real city, history and road tool, and checks that its buttons, rows
 * and chips show the tool's state. Taps mostly go straight to the bar's tap methods, which change
 * the tool or the city, or emit a text saying what is locked. Changes made elsewhere reach the bar
 * by signals that queue a single refresh for the frame, so tests run frame() before they look at
 * the result. The fixture records lock texts, tool messages and folds in vectors, and facility
 * kinds come partly from a small registry joined to the city.
 */
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "app/ui/city_toolbar.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_scroll_row.hpp"
#include "app/ui/ui_tool_button.hpp"
#include "tests/app/utilities/footprint_store.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

using engine::ui::BaseButton;

// A small facility registry: a locked power plant in the power store, and in
// the service store an open garden, a school, a kind of a service nobody
// knows and the bus garage; with the services those kinds belong to.
struct Kinds : CityFacilityKindsHook {
    // The coal plant's unlock is not reached at the start, while the last two kinds name no unlock
    // and are open. The school has no short name, so its chip has to fall back to the full one.
    Kinds() {
        power.offered = {{.name = "Coal power plant", .short_name = "Coal", .unlock = "power.coal", .id = "power.coal"}};
        service.offered = {
            {.name = "Pocket garden", .short_name = "Garden", .unlock = "parks.garden", .id = "service.garden"},
            {.name = "Primary school", .unlock = "education.primary", .id = "service.school"},
            {.name = "Odd thing", .short_name = "Odd", .id = "service.odd"},
            {.name = "Bus garage", .short_name = "Garage", .id = "service.garage"},
        };
    }
    // Puts the two stores behind the city's registry.
    void join(City& city) {
        city.utilities.add_store("power", power);
        city.utilities.add_store("service", service);
    }
    // Adds a service kind of that service.
    void add(const std::string& id, const std::string& name, const std::string& of) {
        // The two entries belong together: the store offers the kind and the map answers
        // service_of() for it. A repeated id would be offered twice but keep its first service,
        // since emplace() does not overwrite.
        service.offered.push_back({.name = name, .id = id});
        services.emplace(id, of);
    }

    quarrow::testing::FootprintStore power{"power"};
    quarrow::testing::FootprintStore service{"service"};
    // std::less<> lets find() take the string_view of service_of() without building a string
    // first.
    std::map<std::string, std::string, std::less<>> services = {
        {"service.garden", "parks"}, {"service.school", "primary"}, {"service.odd", "mystery"},
        {"service.garage", "transport"}};
    // Empty until a test fills it, which is how the bus line test first meets a city without a
    // garage.
    std::vector<std::int64_t> garages;

    std::string service_of(std::string_view id) const override {
        auto it = services.find(id);
        return it == services.end() ? "" : it->second;
    }
    std::vector<std::int64_t> service_ids() const override { return garages; }
};

// Only building 7 counts as a garage, so with service ids 3 and 7 the toolbar has to pass over 3
// to find a depot.
struct Garages : CityGarageHook {
    bool is_garage(const City&, std::int64_t building) const override { return building == 7; }
};

class Toolbar : public engine::ui::testing::UiTest {
protected:
    // The stores join the city before the bar exists, so the kinds are already there when bind()
    // is called.
    Toolbar() {
        kinds.join(city);
        bar = add<CityToolbar>();
        bar->set_anchors_and_offsets_preset(engine::ui::Preset::CenterBottom);
        bar->set_place_kinds(&kinds);
        said_ = bar->locked.connect_scoped([this](std::string t) { locks.push_back(std::move(t)); });
        told_ = tool.message.connect_scoped([this](std::string t) { messages.push_back(std::move(t)); });
        folds_ = bar->collapsed_changed.connect_scoped([this](bool on) { folds.push_back(on); });
    }
    // A test may have handed the lines a Garages object local to its body, which is gone by now,
    // so the pointer is cleared before the city is destroyed.
    ~Toolbar() override { city.lines.set_garages(nullptr); }

    // The frame settles the layout and a refresh still queued, so a refresh count read after
    // bind() is a steady baseline.
    void bind() {
        bar->bind(tool, history, &city.progression);
        frame();
    }
    // A null control counts as not pressed, and likewise as not faded and not shown below. Only a
    // true answer therefore proves that the control exists.
    bool pressed(BaseButton* b) const { return b != nullptr && b->is_pressed(); }
    // A locked item is drawn below full opacity but not disabled, so a tap on it can still say
    // what unlocks it.
    bool faded(const engine::ui::Control* c) const { return c != nullptr && c->opacity() < 1.0f; }
    bool shown(const engine::ui::Control* c) const { return c != nullptr && c->is_visible_in_tree(); }
    // The chips of the line row by node name, in order.
    std::vector<std::string> line_row() const {
        // Takes every child of the row, dividers and bus buttons included, so comparing the list
        // also checks the order and that nothing extra is left behind.
        std::vector<std::string> names;
        for (const auto& child : bar->transport_options()->row()->children()) names.push_back(child->name());
        return names;
    }

    Kinds kinds;  // its stores outlive the city that holds them
    City city;
    CityHistory history{city};
    RoadTool tool{city, history};
    CityToolbar* bar = nullptr;
    std::vector<std::string> locks;
    std::vector<std::string> messages;
    std::vector<bool> folds;

private:
    // Declared last and so destroyed first: the callbacks are disconnected before the vectors they
    // write to go away.
    engine::ScopedConnection said_;
    engine::ScopedConnection told_;
    engine::ScopedConnection folds_;
};

TEST_F(Toolbar, MainBarAndRowsFollowTheToolAtBind) {
    // Before bind: the constructed defaults.
    EXPECT_EQ(bar->road_type_button()->text(), "2-lane");
    EXPECT_EQ(bar->level_chip()->text(), "Ground");
    bind();
    // The order here is the index used by tap_group() and group_button(): 0 Road, 1 Zone, 2
    // Services, 3 Transport, 4 Bulldoze, 5 More.
    const std::vector<std::string> labels = {"Road", "Zone", "Services", "Transport", "Bulldoze", "More"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(bar->group_button(i)->name(), labels[i]);
        EXPECT_EQ(bar->find<UiToolButton>(labels[i]), bar->group_button(i));
    }
    // The tool starts in ROAD: Road lit, the road row and the undo pill shown.
    EXPECT_TRUE(pressed(bar->group_button(0)));
    EXPECT_TRUE(pressed(bar->straight_chip()));
    EXPECT_TRUE(shown(bar->road_options()));
    EXPECT_FALSE(shown(bar->zone_options()));
    EXPECT_FALSE(shown(bar->type_picker()));
    EXPECT_TRUE(shown(bar->undo_pill()));
    // Nothing has been built yet, so there is nothing to undo or redo.
    EXPECT_TRUE(bar->undo_button()->disabled());
    EXPECT_TRUE(bar->redo_button()->disabled());
    EXPECT_FALSE(bar->undo_button()->toggle_mode());
    // Locked at the start: transport, junctions, upgrade and the grade; never More.
    EXPECT_TRUE(faded(bar->transport_button()));
    EXPECT_TRUE(faded(bar->mode_button(RoadTool::JUNCTION)));
    EXPECT_TRUE(faded(bar->mode_button(RoadTool::ROUNDABOUT)));
    EXPECT_FALSE(faded(bar->mode_button(RoadTool::CURVE)));
    EXPECT_TRUE(faded(bar->upgrade_chip()));
    EXPECT_TRUE(faded(bar->level_chip()));
    EXPECT_FALSE(faded(bar->more_button()));
    EXPECT_FALSE(faded(bar->type_chip("road2")));
    EXPECT_TRUE(faded(bar->type_chip("road4")));
    EXPECT_EQ(bar->type_chip("road2")->text(), "2-lane");
    EXPECT_EQ(bar->type_chip("highway"), nullptr);  // not buildable
    EXPECT_EQ(bar->road_type_button()->icon_alignment(), engine::ui::Button::IconAlign::Right);
}

// Runs without bind(): the buttons exist from construction on. Both lower-case keys and node names
// such as "Span" are accepted, and an unknown word gives null.
TEST_F(Toolbar, ButtonsAreFoundByKeyOrName) {
    EXPECT_EQ(bar->button_for("road"), bar->group_button(0));
    EXPECT_EQ(bar->button_for("more"), bar->more_button());
    EXPECT_EQ(bar->button_for("commercial"), bar->zone_chip(City::COMMERCIAL));
    EXPECT_EQ(bar->button_for("medium"), bar->density_chip(City::MEDIUM));
    EXPECT_EQ(bar->button_for("undo"), bar->undo_button());
    EXPECT_EQ(bar->button_for("build"), bar->expand_button());
    EXPECT_EQ(bar->button_for("Span"), bar->paint_chip(RoadTool::SPAN));
    EXPECT_EQ(bar->button_for("nothing"), nullptr);
}

TEST_F(Toolbar, RealTapsOnTheMainBarPickTools) {
    bind();
    // Goes through real input at the centre of the control. The first frame lays out a row that
    // the previous tap has just opened, as its rect would otherwise be out of date; the second
    // lets the tap take effect.
    auto tap_on = [this](const engine::ui::Control* c) {
        frame();
        const engine::Rect2 r = c->global_rect();
        tap(r.position + r.size * 0.5f);
        frame();
    };
    tap_on(bar->group_button(1));
    EXPECT_EQ(tool.mode, RoadTool::ZONE);
    EXPECT_TRUE(pressed(bar->group_button(1)));
    EXPECT_FALSE(pressed(bar->group_button(0)));
    EXPECT_TRUE(shown(bar->zone_options()));
    tap_on(bar->button_for("commercial"));
    EXPECT_EQ(tool.zone, City::COMMERCIAL);
    EXPECT_TRUE(pressed(bar->zone_chip(City::COMMERCIAL)));
    EXPECT_FALSE(pressed(bar->zone_chip(City::RESIDENTIAL)));
    tap_on(bar->button_for("industrial"));
    EXPECT_EQ(tool.zone, City::INDUSTRIAL);
    // Homes come last, after industrial, so this tap has to change the zone to pass.
    tap_on(bar->button_for("residential"));
    EXPECT_EQ(tool.zone, City::RESIDENTIAL);
    tap_on(bar->group_button(0));
    EXPECT_EQ(tool.mode, RoadTool::ROAD);
    EXPECT_TRUE(shown(bar->road_options()));
}

TEST_F(Toolbar, LitRoadGroupCancelsWorkThenTurnsTheToolOff) {
    bind();
    ASSERT_FALSE(tool.tap({0.0, 0.0}).has_value());  // a draft's first point
    ASSERT_TRUE(tool.busy());
    // The lit group takes two taps to switch off: the first only drops the draft and stays in
    // ROAD, the second finds nothing in progress and sets NONE, which also hides the options and
    // the undo pill.
    bar->tap_group(0);
    EXPECT_EQ(tool.mode, RoadTool::ROAD);
    EXPECT_FALSE(tool.busy());
    bar->tap_group(0);
    EXPECT_EQ(tool.mode, RoadTool::NONE);
    EXPECT_FALSE(shown(bar->options()));
    EXPECT_FALSE(shown(bar->undo_pill()));
    EXPECT_FALSE(pressed(bar->group_button(0)));
}

TEST_F(Toolbar, LockedItemsSayWhatUnlocksThemAndChangeNothing) {
    bind();
    // Each case is one tap on something locked, with the exact text it must emit. The text joins
    // the item's name, the milestone and its population, as in "Hamlet (population 300)"; a road
    // type nobody knows is named by its raw id.
    struct Case {
        const char* what;
        std::function<void()> tap;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"junction", [&] { bar->tap_tool(RoadTool::JUNCTION); }, "Junction tool unlocks at Hamlet (population 300)"},
        {"transport", [&] { bar->tap_group(3); }, "Buses unlocks at Large village (population 2500)"},
        {"upgrade", [&] { bar->tap_upgrade(); }, "Road upgrade unlocks at Large village (population 2500)"},
        {"grade", [&] { bar->tap_level(); }, "Bridges and tunnels unlock at Busy town (population 10000)"},
        {"road type", [&] { bar->tap_road_type("road4"); },
         "Four-lane roads unlocks at Large village (population 2500)"},
        {"unknown type", [&] { bar->tap_road_type("nope"); }, "nope is not open yet"},
        {"districts", [&] { bar->tap_districts(); }, "Districts come in a later update"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that comparing the whole vector also proves the tap emitted
        // exactly one text.
        locks.clear();
        c.tap();
        EXPECT_EQ(locks, std::vector<std::string>{c.text}) << c.what;
        EXPECT_EQ(tool.mode, RoadTool::ROAD) << c.what;
        EXPECT_EQ(tool.level, RoadLevel::GROUND) << c.what;
        EXPECT_EQ(tool.road_type, "road2") << c.what;
    }
    // Leaving UPGRADE needs no unlock.
    tool.set_mode(RoadTool::UPGRADE);
    // set_mode() has put the tool in UPGRADE past the toolbar's lock, so the tap below is the way
    // out and must stay silent.
    locks.clear();
    bar->tap_upgrade();
    EXPECT_TRUE(locks.empty());
    EXPECT_EQ(tool.mode, RoadTool::ROAD);
}

TEST_F(Toolbar, OpenToolsSwitchModesLevelsAndTypes) {
    // The tool's own unlocks and the city's milestones are both opened, and before bind(), so the
    // first refresh already shows everything open.
    tool.set_unlocks(&CityUnlocksHook::neutral());
    for (const auto& m : city.progression.milestones) city.progression.mark_reached(m.id);
    bind();
    EXPECT_FALSE(faded(bar->level_chip()));
    std::vector<std::string> levels;
    // Four taps make a full round from Ground. The text is read after each tap, so the list starts
    // with Raised and ends back at Ground.
    for (int i = 0; i < 4; ++i) {
        bar->tap_level();
        levels.push_back(bar->level_chip()->text());
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"Raised", "High", "Tunnel", "Ground"}));
    // The picker opens from the type chip, a type closes it.
    bar->tap_type_chip();
    EXPECT_TRUE(shown(bar->type_picker()));
    bar->tap_road_type("road4");
    EXPECT_EQ(tool.road_type, "road4");
    EXPECT_EQ(bar->road_type_button()->text(), "4-lane");
    EXPECT_TRUE(pressed(bar->type_chip("road4")));
    EXPECT_FALSE(pressed(bar->type_chip("road2")));
    EXPECT_FALSE(shown(bar->type_picker()));
    // Upgrade hides the level chip; a second tap goes back to roads.
    bar->tap_upgrade();
    EXPECT_EQ(tool.mode, RoadTool::UPGRADE);
    EXPECT_TRUE(pressed(bar->upgrade_chip()));
    EXPECT_FALSE(shown(bar->level_chip()));
    EXPECT_TRUE(pressed(bar->group_button(0)));
    bar->tap_upgrade();
    EXPECT_EQ(tool.mode, RoadTool::ROAD);
    bar->tap_tool(RoadTool::ROUNDABOUT);
    EXPECT_EQ(tool.mode, RoadTool::ROUNDABOUT);
    EXPECT_TRUE(pressed(bar->mode_button(RoadTool::ROUNDABOUT)));
    EXPECT_FALSE(pressed(bar->straight_chip()));
    // The picker closes outside the road modes.
    bar->set_type_picker_open(true);
    // The picker is open when the bulldozer is chosen, so its closing comes from the change of
    // mode and not from picking a type.
    bar->tap_group(4);
    EXPECT_EQ(tool.mode, RoadTool::BULLDOZE);
    EXPECT_FALSE(shown(bar->type_picker()));
    EXPECT_FALSE(shown(bar->options()));
    // A type the table does not know shows as its raw id.
    tool.road_type = "nope";
    // road_type was written directly on the tool, so the bar is asked to refresh by hand.
    bar->refresh();
    EXPECT_EQ(bar->road_type_button()->text(), "nope");
}

TEST_F(Toolbar, ZoneDensityAndPaintChips) {
    bind();
    // Choosing how to paint also enters ZONE: the tool is still in ROAD before this tap.
    bar->tap_paint(RoadTool::SPAN);
    EXPECT_EQ(tool.mode, RoadTool::ZONE);
    EXPECT_TRUE(pressed(bar->paint_chip(RoadTool::SPAN)));
    bar->tap_density(City::HIGH);  // no unlock check here: the tool's own business
    EXPECT_EQ(tool.density, City::HIGH);
    EXPECT_TRUE(pressed(bar->density_chip(City::HIGH)));
    bar->tap_zone(City::INDUSTRIAL);
    EXPECT_TRUE(pressed(bar->zone_chip(City::INDUSTRIAL)));
    EXPECT_FALSE(bar->density_chip(City::LOW)->disabled());
    // NONE has no density, so the three chips are disabled, yet HIGH stays pressed: the chosen
    // density is kept and not reset.
    bar->tap_zone(City::NONE);
    EXPECT_TRUE(pressed(bar->zone_chip(City::NONE)));
    for (const City::Density d : {City::LOW, City::MEDIUM, City::HIGH}) {
        EXPECT_TRUE(bar->density_chip(d)->disabled());
        EXPECT_EQ(pressed(bar->density_chip(d)), d == City::HIGH);
    }
    EXPECT_EQ(bar->density_chip(City::MEDIUM)->tooltip_text(), "Mid density");
    EXPECT_EQ(bar->zone_chip(City::RESIDENTIAL)->name(), "Homes");
}

TEST_F(Toolbar, CollapseAndExpand) {
    bind();
    bar->set_collapsed(true);
    EXPECT_EQ(tool.mode, RoadTool::NONE);
    EXPECT_FALSE(shown(bar->bars()));
    EXPECT_TRUE(shown(bar->collapsed_line()));
    // The reported height is that of whichever bar is on show: the collapsed line here, the tools
    // panel once expanded.
    EXPECT_EQ(bar->main_bar_height(), bar->collapsed_line()->minimum_size().y);
    bar->set_collapsed(true);  // unchanged: no signal
    EXPECT_EQ(folds, std::vector<bool>{true});
    // A mode set from outside expands it at the next refresh.
    tool.set_mode(RoadTool::ZONE);
    bar->refresh();
    EXPECT_FALSE(bar->collapsed());
    EXPECT_TRUE(shown(bar->zone_options()));
    // Two entries for three changes of state asked for: the repeated collapse added nothing, and
    // the refresh that expanded the bar reported false.
    EXPECT_EQ(folds, (std::vector<bool>{true, false}));
    EXPECT_EQ(bar->main_bar_height(), bar->tools_panel()->minimum_size().y);
}

TEST_F(Toolbar, FitWidthKeepsGuttersUpToTheWidest) {
    // The gutters take 16 off the room: 400 gives 384, 700 would give 684 but stops at 560, and 10
    // would go below zero and is held at 0.
    for (auto [room, width] : {std::pair{400.0f, 384.0f}, {700.0f, 560.0f}, {10.0f, 0.0f}}) {
        bar->fit_width(room);
        EXPECT_EQ(bar->custom_minimum_size().x, width) << room;
    }
    // In the tree it fits the viewport by itself.
    frame();
    // The last call above left the width at 0, so 560 can only come from the bar fitting itself
    // during the frame.
    EXPECT_EQ(bar->custom_minimum_size().x, 560.0f);
}

TEST_F(Toolbar, ChangeSignalsRefreshOnceAFrame) {
    bind();
    const std::int64_t before = bar->refresh_count();
    // Thirty signals in one frame, from three sources, must end in one refresh. The count does not
    // move until the frame runs.
    for (int i = 0; i < 10; ++i) {
        history.changed.emit();
        city.economy_changed.emit();
        city.progression.changed.emit();
    }
    EXPECT_EQ(bar->refresh_count(), before);
    EXPECT_TRUE(bar->refresh_queued());
    frame();
    EXPECT_EQ(bar->refresh_count(), before + 1);
    frame();
    EXPECT_EQ(bar->refresh_count(), before + 1);
    // A tap's own refresh takes the queued one with it.
    city.economy_changed.emit();
    bar->tap_zone(City::COMMERCIAL);
    frame();
    // One refresh from the first frame and one from the tap. The tap refreshes at once and clears
    // the queued one; otherwise this would be before + 3.
    EXPECT_EQ(bar->refresh_count(), before + 2);
}

TEST_F(Toolbar, MoneyAloneRefreshesOnlyWhenTheToolChangedElsewhere) {
    // The city's money changes every tick: the toolbar shows nothing of it.
    bind();
    const std::int64_t before = bar->refresh_count();
    for (int i = 0; i < 3; ++i) {
        // Each money change reaches the bar, but the tool is as last shown, so no refresh follows.
        city.add_money(10);
        frame();
    }
    EXPECT_EQ(bar->refresh_count(), before);
    // A mode set elsewhere (a key) shows at the next money change.
    tool.set_mode(RoadTool::ZONE);
    // Setting the mode did not refresh the bar by itself. The money change makes it notice that
    // the tool differs from what it shows, which brings the count up by exactly one.
    city.add_money(10);
    frame();
    EXPECT_EQ(bar->refresh_count(), before + 1);
    EXPECT_TRUE(shown(bar->zone_options()));
    // A milestone's signal always refreshes.
    city.progression.changed.emit();
    frame();
    EXPECT_EQ(bar->refresh_count(), before + 2);
}

TEST_F(Toolbar, UndoAndRedoGoThroughTheHistory) {
    bind();
    ASSERT_FALSE(tool.tap({0.0, 0.0}).has_value());
    // This tool does not ask for confirmation, so the second tap builds the road at once and
    // returns its result.
    const auto r = tool.tap({100.0, 0.0});
    ASSERT_TRUE(r.has_value() && r->ok);
    const std::size_t roads = city.network.segment_count();
    frame();
    EXPECT_FALSE(bar->undo_button()->disabled());
    EXPECT_TRUE(tool.busy());  // the next draft starts at the new road's end
    bar->tap_undo();
    // The draft in progress started at the end of the road being undone, so undo has to drop it
    // together with the road.
    EXPECT_FALSE(tool.busy());
    EXPECT_LT(city.network.segment_count(), roads);
    frame();
    EXPECT_TRUE(bar->undo_button()->disabled());
    EXPECT_FALSE(bar->redo_button()->disabled());
    bar->tap_redo();
    // Redo restores the full segment count, without the test drafting the road again.
    EXPECT_EQ(city.network.segment_count(), roads);
}

TEST_F(Toolbar, MoreOpensItsRowAndClosesOnATool) {
    bind();
    bar->tap_group(5);
    EXPECT_TRUE(bar->more_open());
    // Opening More puts the tool down, which is also why the undo pill goes away.
    EXPECT_EQ(tool.mode, RoadTool::NONE);
    EXPECT_TRUE(shown(bar->more_options()));
    EXPECT_TRUE(pressed(bar->more_button()));
    EXPECT_TRUE(faded(bar->districts_chip()));
    EXPECT_FALSE(shown(bar->undo_pill()));
    bar->tap_group(1);
    EXPECT_FALSE(bar->more_open());
    EXPECT_FALSE(shown(bar->more_options()));
}

// Needs no city or toolbar: place_group() is called on the class with just a registry and an id.
TEST(CityToolbarGroups, KindsFallIntoTheirGroups) {
    Kinds kinds;
    kinds.add("service.clinic", "Clinic", "health");
    kinds.add("service.uni", "University", "university");
    // Ids starting with power, water or garbage carry their group in the id itself, garbage
    // becoming "waste". A service id is looked up in the registry: "primary" and "university" both
    // become "schools". What is left, such as an unknown service or an id like "statue", falls
    // into "other".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"power.coal", "power"},         {"power.line", "power"},     {"water.pump", "water"},
        {"water.outflow", "water"},      {"garbage.landfill", "waste"}, {"service.clinic", "health"},
        {"service.school", "schools"},   {"service.uni", "schools"},  {"service.garden", "parks"},
        {"service.garage", "transport"}, {"service.odd", "other"},    {"service.gone", "other"},
        {"statue", "other"},
    };
    for (const auto& [id, group] : cases) EXPECT_EQ(CityToolbar::place_group(kinds, id), group) << id;
    // The neutral registry knows no services, so the clinic that was "health" above is "other"
    // here.
    EXPECT_EQ(CityToolbar::place_group(CityFacilityKindsHook::neutral(), "service.clinic"), "other");
}

TEST_F(Toolbar, ServicesRowsShowTheGroupsThatHoldKinds) {
    bind();
    std::vector<std::string> groups;
    for (const auto& child : bar->groups_row()->row()->children()) groups.push_back(child->name());
    // There is no health group because no kind here belongs to it. The groups follow the bar's own
    // order, with power first.
    EXPECT_EQ(groups, (std::vector<std::string>{"Group_power", "Group_water", "Group_waste", "Group_schools", "Group_parks",
                                                "Group_transport", "Group_other"}));
    EXPECT_EQ(bar->kind_chip("service.school")->text(), "Primary school");  // no short name
    EXPECT_EQ(bar->kind_chip("power.coal")->text(), "Coal");
    // Services picks the first open kind: the coal plant is locked.
    bar->tap_group(2);
    EXPECT_EQ(tool.mode, RoadTool::PLACE);
    EXPECT_EQ(tool.place_kind, "service.garden");
    EXPECT_EQ(bar->current_place_group(), "parks");
    EXPECT_TRUE(shown(bar->service_options()));
    EXPECT_TRUE(shown(bar->kind_chip("service.garden")));
    EXPECT_FALSE(shown(bar->kind_chip("power.coal")));
    EXPECT_TRUE(pressed(bar->kind_chip("service.garden")));
    EXPECT_TRUE(pressed(bar->group_chip("parks")));
    // A group without an open kind keeps the kind.
    bar->tap_place_group("power");
    EXPECT_EQ(tool.place_kind, "service.garden");
    EXPECT_TRUE(shown(bar->kind_chip("power.coal")));
    EXPECT_TRUE(faded(bar->kind_chip("power.coal")));
    bar->tap_kind("power.coal");
    EXPECT_EQ(locks.back(), "Coal power plant unlocks at Village (population 1000)");
    EXPECT_EQ(tool.place_kind, "service.garden");
    // A group with one takes its first open kind.
    bar->tap_place_group("other");
    EXPECT_EQ(tool.place_kind, "service.odd");
    // The garage belongs to transport, not to the group that is open: a kind can be chosen
    // directly without opening its group first.
    bar->tap_kind("service.garage");
    EXPECT_EQ(tool.place_kind, "service.garage");
    EXPECT_EQ(tool.mode, RoadTool::PLACE);
}

TEST_F(Toolbar, ServicesWithoutKindsEnterTheModeEmpty) {
    // A city whose registry holds no kinds (its services', power and garbage
    // data have none, and its water works offer none).
    struct NoKinds : testing::FootprintStore {
        NoKinds() : FootprintStore("water") {}
        std::vector<FacilityKind> kinds() const override { return {}; }
    } no_water;
    // no_water is declared before the city, so the store outlives the city that refers to it.
    City bare;
    bare.services.set_data(CityServices::empty_data());
    bare.power.set_data(CityPower::empty_data());
    bare.garbage.set_data(CityGarbage::empty_data());
    bare.utilities.add_store("water", no_water);
    CityHistory bare_history{bare};
    RoadTool bare_tool{bare, bare_history};
    auto* empty = add<CityToolbar>();
    // Null is allowed here: the toolbar then works without a facility registry.
    empty->set_place_kinds(nullptr);
    empty->bind(bare_tool, bare_history, &bare.progression);
    frame();
    EXPECT_TRUE(empty->group_chips().empty());
    EXPECT_TRUE(empty->kind_chips().empty());
    empty->tap_group(2);
    // The mode is entered although there is nothing to place, so the tool must cope with PLACE and
    // no kind.
    EXPECT_EQ(bare_tool.mode, RoadTool::PLACE);
    EXPECT_TRUE(bare_tool.place_kind.empty());
    // This toolbar is bound to locals of the test. Freeing it and running a frame removes it from
    // the tree before the tool, history and city are destroyed.
    empty->queue_free();
    frame();
}

TEST_F(Toolbar, BusLinesAreAddedChangedAndRemovedFromTheRow) {
    bind();
    EXPECT_EQ(line_row(), std::vector<std::string>{"NewLine"});
    bar->tap_new_line();
    // Without a garage the tap only explains itself and adds no line. Comparing the whole vector
    // shows it spoke once.
    EXPECT_EQ(messages, std::vector<std::string>{"Build a bus garage first (Services, Transport)"});
    EXPECT_TRUE(city.lines.lines.empty());

    Garages garages;
    city.lines.set_garages(&garages);
    kinds.garages = {3, 7};
    bar->tap_new_line();
    ASSERT_EQ(city.lines.lines.size(), 1u);
    const CityLines::Line line = city.lines.lines.front();  // a copy: the list grows below
    EXPECT_EQ(line.depot, 7);
    EXPECT_EQ(tool.line_id, line.id);
    EXPECT_EQ(messages.back(), "Tap the map to add the stops of " + line.name);
    const std::string chip = "Line_" + std::to_string(line.id);
    // The divider, the bus buttons and the remove button come with a chosen line; with none chosen
    // the row is just NewLine and the line chips.
    EXPECT_EQ(line_row(), (std::vector<std::string>{"NewLine", chip, "Divider", "FewerBuses", "Buses", "MoreBuses",
                                                    "RemoveLine"}));
    EXPECT_EQ(bar->line_chip(line.id)->text(), line.name + " (0)");
    EXPECT_TRUE(pressed(bar->line_chip(line.id)));
    EXPECT_EQ(bar->buses_label()->text(), "2 buses");

    // Bus counts change on the city; the row follows at the end of the frame.
    bar->tap_buses(1);
    bar->tap_buses(1);
    // Both taps have already changed the city, but the label still shows the old count. Since the
    // frame then shows 4, the second tap counted on from the city's 3 and not from the label's 2.
    EXPECT_EQ(bar->buses_label()->text(), "2 buses");
    frame();
    EXPECT_EQ(bar->buses_label()->text(), "4 buses");
    // Five taps down from 4 would pass zero, so the count has to stop at the minimum.
    for (int i = 0; i < 5; ++i) bar->tap_buses(-1);
    frame();
    EXPECT_EQ(city.lines.lines.front().buses, knotwork::CityTransit::MIN_BUSES);

    // A second line, then the chosen one removed: only New line and the chips stay.
    bar->tap_new_line();
    ASSERT_EQ(city.lines.lines.size(), 2u);
    const std::int64_t second = city.lines.lines.back().id;
    // Goes back to the first line, so the removal below has to act on the chosen line and not on
    // the newest.
    bar->tap_line(line.id);
    EXPECT_TRUE(pressed(bar->line_chip(line.id)));
    EXPECT_FALSE(pressed(bar->line_chip(second)));
    bar->tap_remove_line();
    frame();
    // 0 stands for no chosen line. The remaining line is not chosen in its place, so the bus
    // buttons go too.
    EXPECT_EQ(tool.line_id, 0);
    EXPECT_EQ(line_row(), (std::vector<std::string>{"NewLine", "Line_" + std::to_string(second)}));
    // A chosen line that disappears elsewhere is forgotten.
    tool.line_id = second;
    // Removed on the city and not through the bar, while it is the chosen line. By the end of the
    // frame the tool must have let go of the id, or later taps would refer to a line that is gone.
    city.lines.remove_line(second);
    frame();
    EXPECT_EQ(tool.line_id, 0);
    EXPECT_EQ(line_row(), std::vector<std::string>{"NewLine"});
}

}  // namespace
}  // namespace quarrow
