#include "app/utilities/city_garbage.hpp"

#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/city/save/save_migrations.hpp"
#include "app/fields/city_field_sources.hpp"
#include "app/fields/city_fields.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "support/damaged_sections.hpp"
#include "tests/app/city/growing_city.hpp"
#include "engine/core/log_capture.hpp"

namespace quarrow {
namespace {

// Both saves of a round trip carry this time of saving: written a second
// apart with the clock's, they would differ in it.
constexpr std::int64_t GARBAGE_SAVED_AT = 1234;

using Json = CityGarbage::Json;

// Two kinds: a small tip (collect 100, capacity 1000, burn 20) that reaches
// far, and a "pit" that burns nothing.
Json garbage_data() {
    return Json::parse(R"({
      "format": "tollmere.quarrow.garbage", "version": 1,
      "per_home": 10, "per_job": 8, "full_ticks": 240, "cap_ticks": 720,
      "kinds": [
        {"id": "tip", "name": "Tip", "size": [20, 16], "height": 3, "cost": 100, "upkeep": 0.5, "range": 1000,
         "collect": 100, "capacity": 1000, "burn": 20, "air": 10, "ground": 20, "noise": 30},
        {"id": "pit", "name": "Pit", "short": "P", "size": [20, 16], "height": 3, "cost": 100, "upkeep": 0.25,
         "range": 1000, "collect": 100000, "capacity": 1000, "burn": 0, "air": 0, "ground": 0, "noise": 0,
         "color": "102030", "unlock": "garbage.landfill"}
      ]})");
}

constexpr std::int32_t TIP = 0;
constexpr std::int32_t PIT = 1;

// A street 400 m long with one building of `homes` homes near its west end,
// the garbage store given the small data and the service switched on.
struct WasteStreet {
    City city;
    BuildingId home;
    explicit WasteStreet(std::int32_t homes = 4, bool unlocked = true) {
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-200.0, 0.0}, {200.0, 0.0}}).ok);
        city.garbage.set_data(garbage_data());
        if (unlocked) {
            EXPECT_TRUE(city.progression.mark_reached("village"));
        }
        EXPECT_EQ(city.garbage.active(city), unlocked);
        const std::int32_t plot = city.plots->within({-150.0, 0.0}, 40.0).front();
        const std::int32_t one[] = {plot};
        (void)city.paint_zone(one, City::RESIDENTIAL);
        City::BuildingOrder order;
        order.homes = 1;
        home = city.add_building(plot, order);
        EXPECT_TRUE(home);
        set_homes(homes);
    }
    std::size_t row() const { return static_cast<std::size_t>(city.buildings.row(home)); }
    void set_homes(std::int32_t homes) { city.buildings.homes[row()] = homes; }
    // One tick of the garbage phase (one building: every tick visits it).
    void step(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            ++city.tick_count;
            city.garbage.step(city);
        }
    }
    knotwork::NodeId node() { return city.building_node(home); }
    // A site by the street's east end, far from the building's node.
    std::int64_t east(std::int32_t kind, std::int64_t units = 0) {
        return city.garbage.add(kind, {180.0, 20.0}, {0.0, -1.0}, units);
    }
};

TEST(CityGarbageWaste, FourHomesMakeFortyUnitsATickUntilTheCap) {
    WasteStreet s;
    EXPECT_EQ(s.city.garbage.output(s.city, static_cast<std::int32_t>(s.row())), 40);
    s.step();
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 40);
    s.step(238);  // 239 ticks: 9,560 units, under the full mark of 40 x 240
    EXPECT_TRUE(s.city.garbage.has(s.city, s.home));
    EXPECT_FALSE(s.city.utilities.lacks(s.city, s.home, Utility::GARBAGE));
    s.step();
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 40 * 240);
    EXPECT_FALSE(s.city.garbage.has(s.city, s.home));
    EXPECT_TRUE(s.city.utilities.lacks(s.city, s.home, Utility::GARBAGE));
    EXPECT_DOUBLE_EQ(s.city.garbage.level(s.city, s.home), 1.0);
    s.step(480);
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 40 * 720);
    s.step(5);
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 40 * 720);
    EXPECT_EQ(s.city.garbage.uncollected(), 40 * 720);
}

TEST(CityGarbageWaste, BeforeTheLandfillUnlockNothingIsHeldAndNoTruckDrives) {
    WasteStreet s(4, false);
    (void)s.east(TIP);
    s.city.garbage.waste[s.home] = 5000;
    s.step(300);
    EXPECT_TRUE(s.city.garbage.waste.empty());
    EXPECT_TRUE(s.city.garbage.has(s.city, s.home));
    EXPECT_TRUE(s.city.garbage.trips(s.city).empty());
    EXPECT_EQ(s.city.garbage.collected, 0);
}

TEST(CityGarbageCollect, StoredNineFiftyBurnsTwentyAndTakesSeventy) {
    WasteStreet s(40);  // 400 units a tick
    const std::int64_t tip = s.east(TIP, 950);
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 70);
    EXPECT_EQ(s.city.garbage.stored[static_cast<std::size_t>(s.city.garbage.row(tip))], 1000);
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 400 - 70);
    EXPECT_TRUE(s.city.garbage.is_full(s.city.garbage.row(tip)));
    EXPECT_DOUBLE_EQ(s.city.garbage.fill(s.city.garbage.row(tip)), 1.0);
    // Full, it takes nothing; the building is no longer covered.
    EXPECT_FALSE(s.city.garbage.covered(s.city, s.home));
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 20);
}

TEST(CityGarbageCollect, AtEqualRoadDistanceTheLowerIdIsTriedFirst) {
    WasteStreet s;
    // Two sites side by side at the east end, put back in descending id order.
    s.city.garbage.restore_record(Json{{"next_id", 9},
                                       {"rows", Json::array({Json::array({7, "tip", 170.0, 20.0, 0.0, -1.0}),
                                                             Json::array({3, "tip", 190.0, 20.0, 0.0, -1.0})})}});
    ASSERT_EQ(s.city.garbage.ids, (std::vector<std::int64_t>{7, 3}));
    EXPECT_EQ(s.city.garbage.serving(s.city, s.node()), (std::vector<std::int64_t>{3, 7}));
    s.set_homes(15);  // 150 units: 100 go to site 3, 50 to site 7
    s.step();
    EXPECT_EQ(s.city.garbage.stored[static_cast<std::size_t>(s.city.garbage.row(3))], 100);
    EXPECT_EQ(s.city.garbage.stored[static_cast<std::size_t>(s.city.garbage.row(7))], 50);
    EXPECT_EQ(s.city.garbage.next_id, 9);
}

// The step walks the waste beside the rows: the entries of buildings gone
// since the last visit lie between the rows' ids, more of them than the walk
// steps over, and change nothing the rows get.
TEST(CityGarbageCollect, TheWasteOfGoneBuildingsBetweenTheRowsChangesNothingTheRowsGet) {
    WasteStreet s;  // the home, 40 units a tick
    std::vector<BuildingId> more;
    for (int i = 0; i < 13; ++i) {
        more.push_back(s.city.buildings.add({.centre = {-140.0 + 10.0 * i, -14.0},
                                             .front = {0.0, 1.0},
                                             .size = {8.0, 8.0},
                                             .height = 5.0,
                                             .zone = City::RESIDENTIAL,
                                             .homes = 4}));
    }
    s.city.buildings_changed.emit();
    const std::vector<BuildingId> gone(more.begin() + 1, more.begin() + 11);
    s.city.remove_buildings(gone);
    ASSERT_EQ(s.city.buildings.count(), 4u);
    for (const BuildingId id : gone) s.city.garbage.waste[id] = 50;
    s.city.garbage.waste[more[0]] = 500;
    s.city.garbage.waste[more[12]] = 300;
    (void)s.east(TIP);  // takes 100 a tick
    s.step();
    // The home's 40 all go, 60 of the next row's 540; the rest keep theirs.
    EXPECT_EQ(s.city.garbage.collected, 100);
    EXPECT_EQ(s.city.garbage.waste, (std::map<BuildingId, std::int64_t>{{more[0], 480}, {more[11], 40}, {more[12], 340}}));
}

// Each step collects by the sites of that moment: placed, removed, placed
// again (a new id at the same row and road node), and after a road change.
TEST(CityGarbageCollect, EachStepCollectsByTheSitesAndRoadsOfThatMoment) {
    WasteStreet s(10);  // 100 units a tick
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 0);
    const std::int64_t tip = s.east(TIP);
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 100);
    ASSERT_TRUE(s.city.garbage.remove(tip));
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 0);
    (void)s.east(PIT);
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 300);  // with what the ticks without a site left
    // A street across the building's road ends the building's link at a new
    // junction: the pit still serves it from the next step on.
    ASSERT_TRUE(s.city.add_road(std::vector<glm::dvec2>{{-150.0, -60.0}, {-150.0, 60.0}}).ok);
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 100);
    EXPECT_FALSE(s.city.garbage.serving(s.city, s.node()).empty());
}

TEST(CityGarbageCollect, AFullSiteTakesNothingButItsTrucksStillDrive) {
    WasteStreet s(10);
    const std::int64_t pit = s.east(PIT, 1000);
    s.step();
    EXPECT_EQ(s.city.garbage.collected, 0);
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 100);
    const std::vector<CityGarbage::TripRow> rows = s.city.garbage.trips(s.city);
    ASSERT_EQ(rows.size(), 2u);
    const knotwork::NodeId base = s.city.garbage.serving(s.city, s.node()).front() == pit
                                      ? rows[0].origin
                                      : knotwork::NodeId::none();
    EXPECT_TRUE(base);
    EXPECT_EQ(rows[0].destination, s.node());
    EXPECT_DOUBLE_EQ(rows[0].per_hour, 100 * CityGarbage::TRUCKS_PER_UNIT);
    EXPECT_EQ(rows[0].vehicle, knotwork::VehicleClass::SERVICE);
    EXPECT_EQ(rows[1].origin, s.node());
    EXPECT_EQ(rows[1].destination, base);
    EXPECT_DOUBLE_EQ(rows[1].per_hour, rows[0].per_hour);
    // The trip table takes them between the goods and the parking rows.
    const TrafficDemand::Parts parts = TrafficDemand::parts(s.city);
    int trucks = 0;
    for (const auto& r : parts.rest) trucks += r.vehicle == knotwork::VehicleClass::SERVICE ? 1 : 0;
    EXPECT_EQ(trucks, 2);
}

TEST(CityGarbageCollect, ABuildingWithoutWastePassesOnlyWhileAnOpenSiteServesIt) {
    WasteStreet s(0);
    EXPECT_FALSE(s.city.garbage.has(s.city, s.home));  // no site at all
    EXPECT_TRUE(s.city.garbage.has(s.city, BuildingId{999}));  // no such building: nothing lacking
    const std::int64_t pit = s.east(PIT, 999);
    EXPECT_TRUE(s.city.garbage.has(s.city, s.home));
    s.city.garbage.stored[static_cast<std::size_t>(s.city.garbage.row(pit))] = 1000;
    EXPECT_FALSE(s.city.garbage.has(s.city, s.home));
    EXPECT_EQ(s.city.garbage.level(s.city, s.home), 0.0);
    s.step(3);
    EXPECT_TRUE(s.city.garbage.waste.empty());
}

TEST(CityGarbageCollect, WasteOfDemolishedBuildingsIsDroppedAtTheCycleStart) {
    WasteStreet s;
    s.city.garbage.waste[BuildingId{999}] = 50;
    s.step();
    EXPECT_EQ(s.city.garbage.waste_of(BuildingId{999}), 0);
    EXPECT_EQ(s.city.garbage.waste_of(s.home), 40);
}

// The cycle start drops the waste of every id the table does not hold, below,
// between and above its ids, whether they lie close together or far apart.
TEST(CityGarbageCollect, TheCycleStartDropsTheWasteOfEveryIdNotHeld) {
    for (const std::int64_t far : {std::int64_t{1}, std::int64_t{1} << 20}) {
        SCOPED_TRACE(far);
        WasteStreet s;  // the home, 40 units a tick
        s.city.buildings.next_id += far;
        const BuildingId last = s.city.buildings.add({.centre = {-120.0, -14.0},
                                                      .front = {0.0, 1.0},
                                                      .size = {8.0, 8.0},
                                                      .height = 5.0,
                                                      .zone = City::RESIDENTIAL,
                                                      .homes = 1});
        s.city.buildings_changed.emit();
        const BuildingId between{s.home.value() + 1};
        const BuildingId above{last.value() + 1};
        for (const BuildingId id : {BuildingId{-3}, between, above}) s.city.garbage.waste[id] = 50;
        s.step();
        EXPECT_EQ(s.city.garbage.waste, (std::map<BuildingId, std::int64_t>{{s.home, 40}, {last, 10}}));
    }
}

// The field shows waste from a quarter of the full mark: a cone of 375 at
// exactly 0.25, nothing just under it, twice the full mark at most.
TEST(CityGarbageField, AQuarterOfTheFullMarkDrawsThreeHundredSeventyFive) {
    struct Case {
        std::int64_t waste;
        std::int32_t strength;
    };
    const Case cases[] = {{2399, 0}, {2400, 375}, {9600, 1500}, {40 * 720, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waste);
        WasteStreet s;
        const int field = s.city.fields.index("garbage");
        s.city.garbage.waste[s.home] = c.waste;
        s.city.garbage.redraw_field(s.city);
        const glm::dvec2 at = s.city.buildings.centre[s.row()];
        const double d = glm::length(CityFields::cell_centre(CityFields::cell_of(at)) - at);
        EXPECT_EQ(s.city.fields.value(field, at), std::lround(c.strength * (1.0 - d / CityGarbage::FIELD_RADIUS)));
    }
}

TEST(CityGarbageField, TheRedrawWaitsForTheSixteenthTickAndShowsOnlyWhenDone) {
    WasteStreet s;
    const int field = s.city.fields.index("garbage");
    const glm::dvec2 at = s.city.buildings.centre[s.row()];
    s.step();  // tick 1: a new city's field is drawn whole at once (empty here)
    s.city.garbage.waste[s.home] = 40 * 240 - 40;  // the next tick crosses into the fifth band
    s.step();                                      // tick 2: dirty, but no redraw yet
    EXPECT_EQ(s.city.fields.value(field, at), 0);
    EXPECT_FALSE(s.city.garbage.drawing());
    while (s.city.tick_count % CityGarbage::FIELD_EVERY != CityGarbage::FIELD_EVERY - 1) s.step();
    EXPECT_EQ(s.city.fields.value(field, at), 0);
    s.step();  // tick 16: one building, drawn and shown at once
    EXPECT_FALSE(s.city.garbage.drawing());
    EXPECT_GT(s.city.fields.value(field, at), 0);
}

// After a load the field follows from the loaded waste alone: the first
// step draws it whole, whatever the city showed before.
TEST(CityGarbageField, ALoadedCityDrawsItsWasteAtTheFirstStep) {
    WasteStreet saved;
    const int field = saved.city.fields.index("garbage");
    const glm::dvec2 at = saved.city.buildings.centre[saved.row()];
    saved.city.garbage.waste[saved.home] = 9600;
    saved.city.garbage.redraw_field(saved.city);
    const std::int32_t full = saved.city.fields.value(field, at);
    WasteStreet other;
    other.city.garbage.waste[other.home] = 2400;
    other.city.garbage.redraw_field(other.city);
    ASSERT_LT(other.city.fields.value(field, at), full);
    ASSERT_TRUE(CitySave::apply(CitySave::to_text(saved.city), other.city).ok);
    EXPECT_EQ(other.city.garbage.waste_of(other.home), 9600);
    other.city.garbage.step(other.city);
    EXPECT_EQ(other.city.fields.value(field, at), full);
}

TEST(CityGarbageField, ALongListIsDrawnSixHundredFortyBuildingsATick) {
    WasteStreet s;
    const int field = s.city.fields.index("garbage");
    s.city.tick_count = 14;
    s.step();  // tick 15: the new city's whole drawing, of nothing
    // 1,300 buildings in all, each holding its full mark.
    for (int i = 0; i < 1299; ++i) {
        CityBuildings::Building b;
        b.centre = {-900.0 + (i % 40) * 40.0, 200.0 + (i / 40) * 20.0};
        b.front = {0.0, -1.0};
        b.size = {10.0, 10.0};
        b.zone = Zone::RESIDENTIAL;
        b.homes = 4;
        s.city.garbage.waste[s.city.buildings.add(b)] = 9600;
    }
    s.city.garbage.waste[s.home] = 9600;
    const glm::dvec2 last = s.city.buildings.centre.back();
    s.city.garbage.restore_record(s.city.garbage.snapshot_record());  // marks the field for a redraw
    s.step();  // tick 16: the drawing starts with the first 640
    EXPECT_TRUE(s.city.garbage.drawing());
    s.step();  // 1,280
    EXPECT_TRUE(s.city.garbage.drawing());
    EXPECT_EQ(s.city.fields.value(field, last), 0);
    s.step();  // the last 20, and the field shows them all
    EXPECT_FALSE(s.city.garbage.drawing());
    EXPECT_GT(s.city.fields.value(field, last), 0);
    EXPECT_GT(s.city.fields.value(field, s.city.buildings.centre[s.row()]), 0);
}

TEST(CityGarbageData, EveryDamageIsNamed) {
    struct Case {
        const char* what;
        void (*edit)(Json&);
        const char* reason;
    };
    const Case cases[] = {
        {"good", [](Json&) {}, ""},
        {"another format", [](Json& d) { d["format"] = "x"; }, "unknown format"},
        {"version 2", [](Json& d) { d["version"] = 2; }, "unknown format"},
        {"no per_home", [](Json& d) { d.erase("per_home"); }, "bad per_home"},
        {"per_job as text", [](Json& d) { d["per_job"] = "8"; }, "bad per_job"},
        {"negative full_ticks", [](Json& d) { d["full_ticks"] = -1; }, "bad full_ticks"},
        {"no cap_ticks", [](Json& d) { d.erase("cap_ticks"); }, "bad cap_ticks"},
        {"full_ticks 0", [](Json& d) { d["full_ticks"] = 0; }, "cap_ticks must be at least full_ticks"},
        {"cap under full", [](Json& d) { d["cap_ticks"] = 239; }, "cap_ticks must be at least full_ticks"},
        {"kinds not a list", [](Json& d) { d["kinds"] = Json::object(); }, "bad kinds"},
        {"256 kinds",
         [](Json& d) {
             Json kinds = Json::array();
             for (int i = 0; i < 256; ++i) {
                 Json k = d["kinds"][0];
                 k["id"] = "k" + std::to_string(i);
                 kinds.push_back(k);
             }
             d["kinds"] = kinds;
         },
         "bad kinds"},
        {"a kind that is a number", [](Json& d) { d["kinds"][0] = 3; }, "bad kind"},
        {"no name", [](Json& d) { d["kinds"][0].erase("name"); }, "bad kind"},
        {"an id twice", [](Json& d) { d["kinds"][1]["id"] = "tip"; }, "bad kind"},
        {"a size of three", [](Json& d) { d["kinds"][0]["size"].push_back(1); }, "bad kind"},
        {"no cost", [](Json& d) { d["kinds"][0].erase("cost"); }, "bad cost in tip"},
        {"negative range", [](Json& d) { d["kinds"][0]["range"] = -1; }, "bad range in tip"},
        {"range 0", [](Json& d) { d["kinds"][0]["range"] = 0; }, ""},
        {"burn as text", [](Json& d) { d["kinds"][0]["burn"] = "lots"; }, "bad burn in tip"},
        {"no noise", [](Json& d) { d["kinds"][1].erase("noise"); }, "bad noise in pit"},
        {"negative height", [](Json& d) { d["kinds"][1]["height"] = -3; }, "bad height in pit"},
        // What a site holds is saved as a 32-bit number: a larger capacity
        // would let the game make a save it then refuses.
        {"capacity at the 32-bit limit", [](Json& d) { d["kinds"][0]["capacity"] = 2147483647; }, ""},
        {"capacity past it", [](Json& d) { d["kinds"][0]["capacity"] = 2147483648.0; }, "bad capacity in tip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json d = garbage_data();
        c.edit(d);
        EXPECT_EQ(CityGarbage::check_data(d), c.reason);
        // Damaged data leaves the default rules and no kinds, never half of them.
        const CityGarbage model(d);
        EXPECT_EQ(model.defs.size(), std::string(c.reason).empty() ? 2u : 0u);
        if (!std::string(c.reason).empty()) {
            EXPECT_EQ(model.full_ticks, CityGarbage::FULL_TICKS);
        }
    }
    EXPECT_EQ(CityGarbage::check_data(Json::array()), "not JSON");
    engine::LogCapture log;
    EXPECT_EQ(CityGarbage::parse_data("[]", "data/garbage.json"), CityGarbage::empty_data());
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "data/garbage.json is damaged: not JSON"));
    const CityGarbage model(garbage_data());
    EXPECT_EQ(model.kind_index("garbage.pit"), PIT);
    EXPECT_EQ(model.kind_index("pit"), PIT);
    EXPECT_EQ(model.kind_index("service.pit"), -1);
    const std::vector<FacilityKind> kinds = model.kinds();
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].id, "garbage.tip");
    EXPECT_EQ(kinds[0].short_name, "Tip");
    EXPECT_EQ(kinds[0].color, CityGarbage::DEFAULT_COLOR);
    EXPECT_EQ(kinds[1].short_name, "P");
    EXPECT_EQ(kinds[1].unlock, "garbage.landfill");
    EXPECT_EQ(kinds[1].color, 0x102030u);
}

// The shipped file, and the city as the game builds it: the store, the
// check, the budget line, the clock's phase, the trip table and the field
// sources all reach the garbage model.
TEST(CityGarbageGame, TheCityWiresTheShippedGarbage) {
    City::load_data_files();
    EXPECT_EQ(CityGarbage::check_data(CityGarbage::default_data()), "");
    City city;
    ASSERT_EQ(city.utilities.store("garbage"), &city.garbage);
    ASSERT_TRUE(city.utilities.registered(Utility::GARBAGE));
    for (const char* id : {"garbage.landfill", "garbage.incinerator"}) {
        const std::optional<FacilityKind> k = city.utilities.kind(id);
        ASSERT_TRUE(k) << id;
        EXPECT_EQ(k->unlock, id);
    }
    // The expense line follows the buses', water's and sewage's, ahead of the services'.
    const std::vector<std::string> lines = city.budget.expense_lines();
    const auto at = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_EQ(at("garbage"), at("buses") + 3);
    EXPECT_LT(at("garbage"), at("health"));

    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    const std::int32_t plot = city.plots->within({-250.0, 0.0}, 40.0).front();
    const std::int32_t one[] = {plot};
    (void)city.paint_zone(one, City::RESIDENTIAL);
    City::BuildingOrder order;
    order.homes = 4;
    const BuildingId home = city.add_building(plot, order);
    ASSERT_TRUE(home);
    ASSERT_TRUE(city.progression.mark_reached("village"));
    const FacilityStore::Placed placed = city.utilities.place(city, "garbage.landfill", {250.0, 30.0});
    ASSERT_TRUE(placed.ok) << placed.error;
    EXPECT_EQ(city.garbage.count(), 1u);

    CitySim sim(city);
    for (int i = 0; i < 20; ++i) sim.tick();
    EXPECT_GT(city.garbage.collected, 0);
    EXPECT_EQ(city.garbage.waste_of(home), 0);
    double dollars = 0.0;
    for (const auto& [line, d] : city.budget.lines(city)) {
        if (line == "garbage") dollars = d;
    }
    EXPECT_DOUBLE_EQ(dollars, city.garbage.defs[0].upkeep);
    int trucks = 0;
    for (const auto& r : TrafficDemand::parts(city).rest) trucks += r.vehicle == knotwork::VehicleClass::SERVICE;
    EXPECT_EQ(trucks, 2);
    // The site's ground pollution reaches the field sources.
    CityFieldSources::rebuild(city);
    const int ground = city.fields.index("ground_pollution");
    EXPECT_EQ(city.fields.sources(ground)[static_cast<std::size_t>(
                  CityFields::at(CityFields::cell_of(city.garbage.centre[0])))],
              city.garbage.defs[0].ground);
    // Undo keeps what a site holds under its id.
    city.garbage.stored[0] = 1234;
    const CityUtilities::Snapshot snap = city.utilities.snapshot();
    city.utilities.restore(CityUtilities::Snapshot{});
    EXPECT_EQ(city.garbage.count(), 0u);
    city.utilities.restore(snap);
    EXPECT_EQ(city.garbage.stored[0], 0);  // it was not there before the restore
    EXPECT_EQ(city.garbage.next_id, 2);

    city.clear();
    EXPECT_EQ(city.garbage.count(), 0u);
    EXPECT_TRUE(city.garbage.waste.empty());
    EXPECT_EQ(city.garbage.next_id, 1);
}

// A loaded city searches the roads from its facilities while it loads, as a
// new one does when the clock starts it: its first tick and its first
// traffic job build none of it (tens of milliseconds in a large city).
TEST(CityGarbageGame, ALoadedOrNewCitySearchesItsFacilitiesRoadsBeforeItsFirstTick) {
    City::load_data_files();
    City city;
    ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
    (void)city.garbage.add(city.garbage.kind_index("landfill"), {0.0, 30.0}, {0.0, -1.0});
    (void)city.services.add(0, {-150.0, 30.0}, {0.0, -1.0});
    const std::string text = CitySave::to_text(city);
    for (const bool load : {true, false}) {
        City other;
        CitySim sim(other);
        if (load) {
            ASSERT_TRUE(CitySave::apply(text, other, &sim).ok);
        } else {
            ASSERT_TRUE(other.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
            (void)other.garbage.add(other.garbage.kind_index("landfill"), {0.0, 30.0}, {0.0, -1.0});
            (void)other.services.add(0, {-150.0, 30.0}, {0.0, -1.0});
            ASSERT_TRUE(other.garbage.cover_stale());
            ASSERT_FALSE(other.services.reach_kept());
            sim.reset();
        }
        EXPECT_FALSE(other.garbage.cover_stale()) << load;
        EXPECT_TRUE(other.services.reach_kept()) << load;
        // The cover built ahead is the one the city builds on first use.
        ASSERT_EQ(other.node_ids(), city.node_ids());
        for (const knotwork::NodeId n : city.node_ids()) {
            EXPECT_EQ(other.garbage.serving(other, n), city.garbage.serving(city, n)) << n.value();
        }
    }
}

// The cover kept through road edits, undos and redos (brought up to date
// only at the nodes where a site's reach moved) equals the one a load of
// the same city builds afresh: a growing city with three sites of ranges
// its edits move the edges of, one to three edits between looks, every
// node's sites checked after each.
TEST(CityGarbageRoads, KeptCoverEqualsAFreshLoadThroughRoadEditsAndUndos) {
    GrowingCity g(20260103);
    City& city = g.city;
    Json data = CityGarbage::default_data();
    for (std::size_t k = 0; k < data["kinds"].size(); ++k) data["kinds"][k]["range"] = 180 + 90 * static_cast<int>(k);
    city.garbage.set_data(data);
    (void)city.garbage.add(city.garbage.kind_index("landfill"), {-150.0, -278.0}, {0.0, 1.0});
    (void)city.garbage.add(city.garbage.kind_index("incinerator"), {150.0, 268.0}, {0.0, -1.0});
    (void)city.garbage.add(city.garbage.kind_index("landfill"), {278.0, 50.0}, {-1.0, 0.0});
    CityHistory history(city);
    engine::Rng rng(46);
    g.run(300);
    std::size_t served = 0;
    for (int step = 0; step < 40; ++step) {
        edit_roads_at_random(city, history, rng);
        g.run(static_cast<int>(rng.range(0, 1)));
        City other;
        CitySim sim(other);
        ASSERT_TRUE(CitySave::apply(CitySave::to_text(city), other, &sim).ok);
        other.garbage.set_data(data);
        ASSERT_EQ(other.node_ids(), city.node_ids()) << "step " << step;
        for (const knotwork::NodeId node : city.node_ids()) {
            const std::vector<std::int64_t> sites = city.garbage.serving(city, node);
            ASSERT_EQ(sites, other.garbage.serving(other, node)) << "step " << step << ", node " << node.value();
            served += sites.size();
        }
    }
    EXPECT_GT(served, 0U);
    EXPECT_GT(history.undo_count() + history.redo_count(), 0U);
}

// The "garbage" save section: its round trip and every damage refused.
struct GarbageSaved {
    City city;
    std::string text;
    BuildingId home;
    GarbageSaved() {
        City::load_data_files();
        EXPECT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {300.0, 0.0}}).ok);
        (void)city.garbage.add(city.garbage.kind_index("landfill"), {0.3, 30.1}, {0.0, -1.0}, 17);
        (void)city.garbage.add(city.garbage.kind_index("incinerator"), {-80.0, -30.0}, {0.0, 1.0}, 5);
        (void)city.garbage.add(city.garbage.kind_index("landfill"), {90.0, -30.0}, {0.0, 1.0},
                               CityGarbage::MAX_UNITS);
        (void)city.garbage.remove(1);
        city.garbage.waste[BuildingId{12}] = 40;
        city.garbage.waste[BuildingId{4}] = CityGarbage::MAX_UNITS;
        text = CitySave::to_text(city, nullptr, {}, GARBAGE_SAVED_AT);
    }
};

TEST(CityGarbageSave, TheSectionRoundTripsByteForByte) {
    GarbageSaved s;
    City other;
    const CitySave::LoadResult r = CitySave::apply(s.text, other);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(other.garbage.ids, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(other.garbage.next_id, 4);
    // The most a site may hold comes back as it was held.
    EXPECT_EQ(other.garbage.stored, (std::vector<std::int64_t>{5, CityGarbage::MAX_UNITS}));
    EXPECT_EQ(other.garbage.waste, s.city.garbage.waste);
    EXPECT_EQ(other.garbage.to_dict().dump(), s.city.garbage.to_dict().dump());
    EXPECT_EQ(CitySave::to_text(other, nullptr, {}, GARBAGE_SAVED_AT), s.text);
    // A new city's section is the empty one the migrations give older saves,
    // its waste columns there and empty.
    const Json migrated = SaveMigrations::v7_to_v8(Json{{"sections", Json::object()}});
    const Json empty = City().garbage.to_dict();
    EXPECT_EQ(empty, migrated["sections"]["garbage"]);
    EXPECT_TRUE(empty.contains("waste_ids"));
    EXPECT_TRUE(empty.contains("waste"));
}

TEST(CityGarbageSave, EveryDamagedSectionIsRefusedAndChangesNothing) {
    GarbageSaved s;
    testing::expect_each_damage_refused(
        s.text, "garbage",
        {
            {"layout 2", [](Json& d) { d["layout"] = 2; }},
            {"no layout", [](Json& d) { d.erase("layout"); }},
            {"kinds not a list", [](Json& d) { d["kinds"] = "landfill"; }},
            {"no count", [](Json& d) { d.erase("count"); }},
            {"a count below 0", [](Json& d) { d["count"] = -1; }},
            {"ids that do not unpack", [](Json& d) { d["ids"] = "x"; }},
            {"stored as reals", [](Json& d) { d["stored"] = Json::array({0.5, 1}); }},
            {"ids not of count entries", [](Json& d) { d["count"] = 3; }},
            {"stored not of count entries", [](Json& d) { d["stored"] = Json::array({1}); }},
            {"pos not of 4 x count", [](Json& d) { d["pos"] = Json::array({1, 2, 3, 4}); }},
            {"waste longer than its ids", [](Json& d) { d["waste"] = Json::array({1, 2, 3}); }},
            {"no waste_ids", [](Json& d) { d.erase("waste_ids"); }},
            {"no waste", [](Json& d) { d.erase("waste"); }},
            {"ids 3 then 3", [](Json& d) { d["ids"] = Json::array({3, 3}); }},
            {"a kind index past the kinds", [](Json& d) { d["kind"] = Json::array({0, 9}); }},
            {"a negative stored amount", [](Json& d) { d["stored"] = Json::array({1, -1}); }},
            {"waste ids falling", [](Json& d) { d["waste_ids"] = Json::array({12, 4}); }},
            {"a waste of 0", [](Json& d) { d["waste"] = Json::array({0, 40}); }},
        },
        "The save's garbage is damaged.",
        [&](const std::string& text) {
            const CitySave::LoadResult r = CitySave::apply(text, s.city);
            return r.ok ? std::string() : r.error;
        },
        [&] { return s.city.garbage.to_dict().dump(); });
    // A kind the data no longer has is left out with a warning; the next id
    // stays above it.
    Json file = Json::parse(s.text);
    file["sections"]["garbage"]["kinds"][0] = "gone";
    engine::LogCapture log;
    ASSERT_TRUE(CitySave::apply(file.dump(), s.city).ok);
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "gone"));
    EXPECT_EQ(s.city.garbage.count(), 1u);
    EXPECT_EQ(s.city.garbage.next_id, 4);
    EXPECT_EQ(s.city.garbage.waste.size(), 2u);
}

}  // namespace
}  // namespace quarrow
