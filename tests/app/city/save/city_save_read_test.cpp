/*
 * Damages or edits a save container in memory, loads it back through CitySave and compares the
 * outcome with a snapshot of the city taken beforehand. The main path is a container built from a
 * city, an edit on a copy of that JSON, a dump to text, and then parse or apply on the text. A
 * refused load must give its error sentence and leave the snapshot equal, while an accepted one
 * must carry the saved values over. Later tests go in through SaveLoader with a changed row table,
 * or through load_file with real files in a temporary folder.
 */
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/city/save/save_loader.hpp"
#include "app/city/save/save_sections.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tests/app/city/growing_city.hpp"
#include "tests/app/city/save/save_fixture.hpp"

namespace quarrow {
namespace {

using Json = CitySave::Json;
using save_test::container;
using save_test::state;

// A small grown city: roads, zones, buildings, households, vans and sites.
struct Grown {
    GrowingCity g{7};
    Grown() { g.grow_past(40, 4000, 100); }
    // Hands out a reference, so loads into it act on the same city that tests pass along with
    // g.sim.
    City& city() { return g.city; }
};

std::string text(const Json& j) { return j.dump(); }

// Runs the same bad texts through parse alone and through apply, which must agree on the sentence.
TEST(CitySaveParse, ContainerChecksInOrder) {
    const Json sound = save_test::empty_container();
    // Edits a copy of the sound container, so a case holds just its own damage and none from the
    // case before it.
    const auto with = [&](const std::function<void(Json&)>& edit) {
        Json j = sound;
        edit(j);
        return text(j);
    };
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // The first two texts are valid JSON but no objects, so the brackets in their sentence stay
    // empty. Versions 16.5, 0 and "16" count as no version at all, while 17 is a valid number
    // above the 16 this app reads and gets the sentence that asks for an update.
    const Case cases[] = {
        {"a list", "[]", "The save file is damaged (not JSON: )."},
        {"a number", "3", "The save file is damaged (not JSON: )."},
        {"not the format", with([](Json& j) { j["format"] = "other.save"; }), "This file is not a Quarrow save."},
        {"no format", with([](Json& j) { j.erase("format"); }), "This file is not a Quarrow save."},
        {"version 16.5", with([](Json& j) { j["version"] = 16.5; }), "The save file has no valid format version."},
        {"version 0", with([](Json& j) { j["version"] = 0; }), "The save file has no valid format version."},
        {"version a text", with([](Json& j) { j["version"] = "16"; }), "The save file has no valid format version."},
        {"version 17", with([](Json& j) { j["version"] = 17; }),
         "This city was saved by a newer version of Quarrow (save format 17; this app reads up to 16). Update the app to open it."},
        {"no fixed_bits", with([](Json& j) { j.erase("fixed_bits"); }), "The save file uses unknown fixed-point units."},
        {"fixed_bits 8", with([](Json& j) { j["fixed_bits"] = 8; }), "The save file uses unknown fixed-point units."},
        {"sections a list", with([](Json& j) { j["sections"] = Json::array(); }), "The save file has no sections."},
        {"no zones", with([](Json& j) { j["sections"].erase("zones"); }), "The save file has no \"zones\" section."},
        {"sim a list", with([](Json& j) { j["sections"]["sim"] = Json::array(); }), "The save file has no \"sim\" section."},
        {"no network nor zones", with([](Json& j) {
             // Two sections are gone and the sentence names "network", which pins the order of the
             // checks: the first one missing is reported, not the last.
             j["sections"].erase("network");
             j["sections"].erase("zones");
         }),
         "The save file has no \"network\" section."},
    };
    Grown grown;
    // The snapshot is of a grown city, since an empty one would look the same after a load that
    // wrongly cleared it.
    const std::string before = state(grown.city());
    for (const Case& c : cases) {
        const CitySave::ParseResult r = CitySave::parse(c.text);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        const CitySave::LoadResult load = CitySave::apply(c.text, grown.city(), &grown.g.sim);
        EXPECT_EQ(load.error, c.error) << c.name;
        EXPECT_FALSE(load.ok || load.camera) << c.name;
        EXPECT_EQ(state(grown.city()), before) << c.name;
    }
    // The unedited container has to pass, or the refusals above could come from the container
    // itself and not from the edits.
    const CitySave::ParseResult ok = CitySave::parse(text(sound));
    EXPECT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.data, sound);
}

// Compares whole vectors, so a section missing from either list, an extra one or a different order
// fails. A new required row therefore needs its name at the same place in REQUIRED.
TEST(CitySaveParse, TheRequiredSectionsAreTheTablesRequiredRows) {
    std::vector<std::string_view> required;
    for (const SaveSections::Row& row : SaveSections::rows()) {
        if (row.required) required.push_back(row.name);
    }
    EXPECT_EQ(required, std::vector<std::string_view>(CitySave::REQUIRED.begin(), CitySave::REQUIRED.end()));
}

// The text breaks off after a key, so here the JSON parser itself fails and has a reason to give,
// unlike the valid texts "[]" and "3", whose brackets stay empty.
TEST(CitySaveParse, TextThatIsNoJsonSaysWhy) {
    const CitySave::ParseResult r = CitySave::parse("{\"format\":");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with("The save file is damaged (not JSON: ")) << r.error;
    // The sentence with empty brackets is the shortest possible one, so a longer error means that
    // a reason stands between them.
    EXPECT_GT(r.error.size(), std::string("The save file is damaged (not JSON: ).").size()) << r.error;
    EXPECT_EQ(r.error.find("the save:"), std::string::npos) << r.error;
}

// Every damaged section gives its own sentence and changes nothing.
TEST(CitySaveApply, DamagedSectionsLeaveTheCityAsItWas) {
    Grown grown;
    City& city = grown.city();
    // The edits below reach into rows 0 and 1, such as ids[1] and level row 1. Without those rows
    // they would write past the end of a column.
    ASSERT_GT(city.building_count(), 2u);
    const Json sound = container(city);
    // The return type has to be spelled out: a plain lambda would return a copy of the section,
    // and the edits would be lost.
    const auto b = [](Json& j) -> Json& { return j["sections"]["buildings"]; };
    // An edit of one column of the buildings, unpacked and packed again.
    const auto i32 = [&](const char* key, std::function<void(SaveChunks::I32&)> change) {
        // The returned lambda runs after this call has ended, so it copies key and change. It may
        // hold b by reference because b lives as long as the test.
        return [&b, key, change](Json& j) {
            // Dereferenced without a check, which holds because the column comes from a copy of
            // the sound container and nothing has edited it yet.
            SaveChunks::I32 v = *SaveChunks::unpack_i32(b(j)[key]);
            change(v);
            b(j)[key] = SaveChunks::pack(v, "i32");
        };
    };
    // Sets one byte of a packed column. The row must lie within the column, as the index is not
    // checked.
    const auto u8 = [&](const char* key, std::size_t row, std::uint8_t value) {
        return [&b, key, row, value](Json& j) {
            SaveChunks::U8 v = *SaveChunks::unpack_u8(b(j)[key]);
            v[row] = value;
            b(j)[key] = SaveChunks::pack(v, "u8");
        };
    };
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::string error;
    };
    const std::string buildings = "The save's buildings are damaged.";
    const std::string clock = "The save's economy or sim time is damaged.";
    // Several values sit just past a limit. A next id of 2^30 + 1 = 1073741825 still fits a signed
    // 32-bit number, so it is the table's own limit that refuses it. 2^63 is one more than a
    // signed 64-bit number holds, and 1e19 is above that too. A carry of ONE is a whole dollar and
    // is refused, as is -1. The front column has two numbers a row, so v[2] and v[3] are the pair
    // of row 1. Zone cells come in threes, which makes a list of two a partial one.
    const Case cases[] = {
        {"network no graph", [](Json& j) { j["sections"]["network"] = Json{{"nodes", 5}}; }, "The save's road network is damaged: "},
        {"zones cell 3 m", [](Json& j) { j["sections"]["zones"]["cell"] = CitySave::fx(3.0); }, "The save's zones are damaged."},
        {"zones no cell", [](Json& j) { j["sections"]["zones"].erase("cell"); }, "The save's zones are damaged."},
        {"zones code 4", [](Json& j) { j["sections"]["zones"]["cells"] = Json::array({0, 0, 4}); }, "The save's zones are damaged."},
        {"zones code 12", [](Json& j) { j["sections"]["zones"]["cells"] = Json::array({0, 0, 12}); }, "The save's zones are damaged."},
        {"zones a partial triple", [](Json& j) { j["sections"]["zones"]["cells"] = Json::array({0, 0}); }, "The save's zones are damaged."},
        {"count a fraction", [&](Json& j) { b(j)["count"] = 1.5; }, buildings},
        {"count negative", [&](Json& j) { b(j)["count"] = -1; }, buildings},
        {"count one short", [&](Json& j) { b(j)["count"] = b(j)["count"].get<int64_t>() - 1; }, buildings},
        {"next id a fraction", [&](Json& j) { b(j)["next_id"] = 9.5; }, buildings},
        {"next id negative", [&](Json& j) { b(j)["next_id"] = -1; }, buildings},
        {"next id a text", [&](Json& j) { b(j)["next_id"] = "9"; }, buildings},
        // Ids are saved as 32-bit columns: a table counting on from near their
        // end would write clashing ids, and the next save would be refused.
        {"next id past 2^30", [&](Json& j) { b(j)["next_id"] = (int64_t{1} << 30) + 1; }, buildings},
        {"next id 2^31", [&](Json& j) { b(j)["next_id"] = int64_t{1} << 31; }, buildings},
        {"id past 2^30", i32("ids", [](SaveChunks::I32& ids) { ids.back() = (1 << 30) + 5; }), buildings},
        {"ids 3, 3", i32("ids", [](SaveChunks::I32& ids) { ids[0] = ids[1] = 3; }), buildings},
        {"ids fall", i32("ids", [](SaveChunks::I32& ids) { std::swap(ids[0], ids[1]); }), buildings},
        {"id 0", i32("ids", [](SaveChunks::I32& ids) { ids[0] = 0; }), buildings},
        {"zone 4", u8("zone", 0, 4), buildings},
        {"density 3", u8("density", 0, 3), buildings},
        {"level 0", u8("level", 1, 0), buildings},
        {"negative homes", i32("homes", [](SaveChunks::I32& v) { v[0] = -1; }), buildings},
        {"negative jobs", i32("jobs", [](SaveChunks::I32& v) { v[1] = -3; }), buildings},
        {"zero front", i32("front", [](SaveChunks::I32& v) { v[2] = v[3] = 0; }), buildings},
        {"a column short", i32("centre", [](SaveChunks::I32& v) { v.pop_back(); }), buildings},
        {"no style", [&](Json& j) { b(j).erase("style"); }, buildings},
        {"money a fraction", [](Json& j) { j["sections"]["economy"]["money"] = 10.5; }, clock},
        {"money beyond 64 bits", [](Json& j) { j["sections"]["economy"]["money"] = Json(std::uint64_t{1} << 63); }, clock},
        {"money a text", [](Json& j) { j["sections"]["economy"]["money"] = "10"; }, clock},
        {"no money", [](Json& j) { j["sections"]["economy"].erase("money"); }, clock},
        {"carry one dollar", [](Json& j) { j["sections"]["economy"]["carry"] = CitySave::ONE; }, clock},
        {"carry negative", [](Json& j) { j["sections"]["economy"]["carry"] = -1; }, clock},
        {"carry a text", [](Json& j) { j["sections"]["economy"]["carry"] = "0"; }, clock},
        {"seed a fraction", [](Json& j) { j["sections"]["sim"]["seed"] = 0.25; }, clock},
        {"seed beyond 64 bits", [](Json& j) { j["sections"]["sim"]["seed"] = 1e19; }, clock},
        {"tick negative", [](Json& j) { j["sections"]["sim"]["tick"] = -1; }, clock},
        {"tick a fraction", [](Json& j) { j["sections"]["sim"]["tick"] = 2.5; }, clock},
        {"terrain a number", [](Json& j) { j["sections"]["terrain"] = 1; }, "The save's terrain is damaged."},
        {"terrain empty", [](Json& j) { j["sections"]["terrain"] = Json::object(); }, "The save's terrain is damaged."},
        {"controls a list", [](Json& j) { j["sections"]["junction_controls"] = Json::array(); }, "The save's junction controls are damaged."},
        {"fields a list", [](Json& j) { j["sections"]["fields"] = Json::array(); }, "The save's fields are damaged."},
        {"outside null", [](Json& j) { j["sections"]["outside"] = nullptr; }, "The save's outside connection is damaged."},
        {"outside node not saved", [](Json& j) { j["sections"]["outside"]["node"] = 999999; }, "The save's outside connection is damaged."},
        {"progression a list", [](Json& j) { j["sections"]["progression"] = Json::array(); }, "The save's progression is damaged."},
        {"budget a number", [](Json& j) { j["sections"]["budget"] = 3; }, "The save's budget is damaged."},
        {"stats a text", [](Json& j) { j["sections"]["stats"] = "x"; }, "The save's statistics are damaged."},
        {"transit null", [](Json& j) { j["sections"]["transit"] = nullptr; }, "The save's bus lines are damaged."},
        {"construction a list", [](Json& j) { j["sections"]["construction"] = Json::array(); }, "The save's building sites are damaged."},
        {"move_ins a number", [](Json& j) { j["sections"]["move_ins"] = 1; }, "The save's moving vans are damaged."},
        {"households a list", [](Json& j) { j["sections"]["households"] = Json::array(); }, "The save's households are damaged."},
        {"water a list", [](Json& j) { j["sections"]["water"] = Json::array(); }, "The save's water and sewage are damaged."},
        {"garbage a number", [](Json& j) { j["sections"]["garbage"] = 0; }, "The save's garbage is damaged."},
        {"decline null", [](Json& j) { j["sections"]["decline"] = nullptr; }, "The save's decline is damaged."},
        {"power a text", [](Json& j) { j["sections"]["power"] = "on"; }, "The save's power plants are damaged."},
        {"services a list", [](Json& j) { j["sections"]["services"] = Json::array(); }, "The save's city services are damaged."},
        {"fire a number", [](Json& j) { j["sections"]["fire"] = 1; }, "The save's fires are damaged."},
        {"health null", [](Json& j) { j["sections"]["health"] = nullptr; }, "The save's health care is damaged."},
    };
    const std::string before = state(city);
    // The carry belongs to the sim's clock and state() is given the city alone, so it needs a
    // check of its own.
    const double carry = grown.g.sim.settle().carry;
    engine::LogCapture log;
    // One city serves all the cases. A change that slipped through would stay in it and fail the
    // later cases too, so the first failing name is the one to look at.
    for (const Case& c : cases) {
        Json j = sound;
        c.edit(j);
        // The damaged container goes through text and back, so the loader sees a value as it would
        // come out of a file.
        const CitySave::LoadResult r = CitySave::apply(text(j), city, &grown.g.sim);
        EXPECT_EQ(grown.g.sim.settle().carry, carry) << c.name;
        EXPECT_FALSE(r.ok) << c.name;
        // Compares the start and not the whole, because the road network's sentence goes on with a
        // detail after the colon.
        EXPECT_TRUE(r.error.starts_with(c.error)) << c.name << ": " << r.error;
        EXPECT_FALSE(r.camera) << c.name;
        EXPECT_EQ(state(city), before) << c.name;
    }
}

// The sentence in the result names no more than the damaged part of the city, such as the
// buildings. The key that was wrong is found in the log, next to its section.
TEST(CitySaveApply, TheLogNamesTheMemberThatWasWrong) {
    Grown grown;
    const Json sound = container(grown.city());
    struct Case {
        const char* section;
        const char* key;
        Json value;
    };
    const Case cases[] = {
        {"buildings", "count", -2}, {"buildings", "next_id", 0.5}, {"buildings", "homes", Json::array({-1})},
        {"economy", "money", "x"},  {"economy", "carry", 65536},   {"sim", "seed", 1.5},
        {"sim", "tick", -4},
    };
    for (const Case& c : cases) {
        Json j = sound;
        j["sections"][c.section][c.key] = c.value;
        // A new capture for each case, so that a warning from an earlier one cannot satisfy this
        // one. Both "count" and "next_id" lie in the same section, for example.
        engine::LogCapture log;
        EXPECT_FALSE(CitySave::apply(text(j), grown.city()).ok) << c.key;
        EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, std::string("\"") + c.key + "\"")) << c.key;
        EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, std::string("\"") + c.section + "\" section")) << c.key;
    }
}

// A grown city saved and loaded into a new game holds what the first one
// held, and the clock takes the saved carry.
TEST(CitySaveApply, AGrownCityLoadsIntoANewGame) {
    Grown grown;
    City& city = grown.city();
    // Without residents the household data could be lost in the load and the two states would
    // still be equal.
    ASSERT_GT(city.households.population(), 0);
    Json j = container(city, SaveCamera{10.0, -20.0, 0.5, 0.875, 300.0});
    // The carry is written into the JSON, not taken from the running city. With 16 fixed bits 0.25
    // becomes 16384, which converts back exactly, so the check after the load can compare with ==.
    j["sections"]["economy"]["carry"] = CitySave::fx(0.25);
    const std::string saved = text(j);

    City fresh;
    CitySim sim{fresh, [] { return std::int64_t{0}; }};
    int buildings_changed = 0, terrain_changed = 0, facilities_changed = 0;
    // Connected after the sim is built and before the load, so the counts hold what the load
    // itself sends.
    fresh.buildings_changed.connect([&] { ++buildings_changed; });
    fresh.utilities.facilities_changed.connect([&] { ++facilities_changed; });
    fresh.terrain_changed.connect([&] { ++terrain_changed; });
    const CitySave::LoadResult r = CitySave::apply(saved, fresh, &sim);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.missing);
    EXPECT_EQ(state(fresh), state(city));
    EXPECT_EQ(fresh.building_count(), city.building_count());
    EXPECT_EQ(fresh.buildings.next_id, city.buildings.next_id);
    EXPECT_EQ(fresh.outside_node(), city.outside_node());
    EXPECT_EQ(sim.settle().carry, 0.25);
    // Exactly one signal for the whole load: none would leave listeners with the old city, and
    // more would make them do their work again.
    EXPECT_EQ(buildings_changed, 1);
    EXPECT_EQ(terrain_changed, 1);
    // Once after the stores took their sections (a snapshot without
    // "facilities" leaves them to the sections).
    EXPECT_EQ(facilities_changed, 1);
    ASSERT_TRUE(r.camera);
    EXPECT_EQ(*r.camera, (SaveCamera{10.0, -20.0, 0.5, 0.875, 300.0}));
}

// A street with two houses and a shop on zoned plots.
struct Street {
    City city;
    Street() {
        (void)city.add_road(std::vector<glm::dvec2>{{-100.0, 0.0}, {100.0, 0.0}});
        // The three plots of the new road are taken by the ids 0, 1 and 2; the first two become
        // homes and the last a shop.
        const std::vector<int32_t> plots = {0, 1, 2};
        (void)city.paint_zone(std::span(plots).first(2), City::RESIDENTIAL);
        (void)city.paint_zone(std::span(plots).last(1), City::COMMERCIAL);
        // Plots 0 and 1 get 4 homes and no jobs, plot 2 gets no homes and 6 jobs. The buildings
        // are added in plot order, so row 2 of the table is the shop. The results of the calls are
        // dropped, so a test that relies on the three buildings has to check for them.
        for (const int32_t plot : plots) {
            City::BuildingOrder wanted;
            wanted.size = {10.0, 12.0};
            wanted.homes = plot < 2 ? 4 : 0;
            wanted.jobs = plot < 2 ? 0 : 6;
            (void)city.add_building(plot, wanted);
        }
    }
};

// The households' partly lived-in homes are checked against the building
// table of the same save.
TEST(CitySaveApply, AHomeHoldsNoMoreHouseholdsThanTheSavedTableGivesIt) {
    Street street;
    const int64_t house = street.city.building_ids()[0].value();
    // This number is the limit that the two cases below are measured against.
    ASSERT_EQ(street.city.homes(BuildingId(house)), 4);
    City city;
    // 5 households in a house of 4 homes are refused, 4 are accepted. The refused case runs first,
    // while the city is still empty, so anything taken over from the street would show in its
    // state.
    for (const auto& [households, ok] : {std::pair{5, false}, {4, true}}) {
        const std::string before = state(city);
        Json j = container(street.city);
        // The list holds an id followed by its number of households; here it is replaced by a
        // single such pair.
        j["sections"]["households"]["partial"] = Json::array({house, households});
        const CitySave::LoadResult r = CitySave::apply(text(j), city);
        EXPECT_EQ(r.ok, ok) << households << ": " << r.error;
        if (!ok) {
            EXPECT_EQ(r.error, "The save's households are damaged.");
            EXPECT_EQ(state(city), before);
        }
    }
}

TEST(CitySaveApply, BuildingIdsWithAGapKeepThemAndCountOnFromTheLast) {
    Street street;
    // The ids packed below are exactly three, and a column whose length does not fit the table is
    // refused.
    ASSERT_EQ(street.city.building_count(), 3u);
    // The table counts on from the larger of the saved next id and the last id plus one. With 9 as
    // the last id, 0 and 5 both become 10, while 12 and the highest allowed value stay as they
    // are.
    for (const int64_t next : {int64_t{0}, int64_t{5}, int64_t{12}, CityBuildings::MAX_NEXT_ID}) {
        Json j = container(street.city);
        Json& b = j["sections"]["buildings"];
        b["ids"] = SaveChunks::pack(std::vector<int32_t>{3, 7, 9}, "i32");
        b["next_id"] = next;
        City city;
        const CitySave::LoadResult r = CitySave::apply(text(j), city);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(city.building_ids(), (std::vector<BuildingId>{BuildingId(3), BuildingId(7), BuildingId(9)}));
        EXPECT_EQ(city.buildings.next_id, std::max<int64_t>(next, 10)) << next;
        // The new ids go by row: 7 is now the second house with its 4 homes and 9 is the shop with
        // its 6 jobs.
        EXPECT_EQ(city.homes(BuildingId(7)), 4);
        EXPECT_EQ(city.jobs(BuildingId(9)), 6);
        EXPECT_FALSE(r.camera);
    }
}

// A file of the first format, its buildings and zones in plain lists, is
// upgraded and loads.
TEST(CitySaveApply, AFirstVersionFileLoads) {
    Street street;
    const City& source = street.city;
    const CityBuildings& t = source.buildings;
    Json b = {{"next_id", t.next_id}};
    // This format has no density and no level column, and no count either; the checks after the
    // load show what the upgrade puts in for the first two.
    for (const char* key : {"ids", "centre", "front", "size", "height", "homes", "jobs", "zone", "style"}) b[key] = Json::array();
    for (std::size_t r = 0; r < t.count(); ++r) {
        b["ids"].push_back(t.ids[r].value());
        // Each of these columns holds two fixed-point numbers a building, x and then y, so row r
        // starts at index 2r.
        for (const auto& [key, v] : {std::pair{"centre", t.centre[r]}, {"front", t.front[r]}, {"size", t.size[r]}}) {
            b[key].push_back(CitySave::fx(v.x));
            b[key].push_back(CitySave::fx(v.y));
        }
        b["height"].push_back(CitySave::fx(t.height[r]));
        b["homes"].push_back(t.homes[r]);
        b["jobs"].push_back(t.jobs[r]);
        // The zone is cast to a number, the form in which the zone code stands in the old list.
        b["zone"].push_back(static_cast<int>(t.zone[r]));
        b["style"].push_back(t.style[r]);
    }
    // Holds five sections and leaves out the rest, such as terrain and budget, and the economy has
    // no carry; the file must load all the same. The cell size 262144 is 4 m in units of 1/65536.
    const Json v1 = {{"format", "tollmere.quarrow.save"}, {"version", 1}, {"fixed_bits", 16},
                     {"sections", {{"network", source.network.to_dict()},
                                   {"zones", {{"cell", 262144}, {"cells", source.zones_array()}}},
                                   {"buildings", b},
                                   {"economy", {{"money", 50000}}},
                                   {"sim", {{"seed", 7}, {"tick", 120}}}}}};
    City city;
    const CitySave::LoadResult r = CitySave::apply(text(v1), city);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(city.building_ids(), source.building_ids());
    // Values that the file does not hold: the upgrade gives the three buildings low density and
    // level 1.
    EXPECT_EQ(city.buildings.density, std::vector<Density>(3, Density::LOW));
    EXPECT_EQ(city.buildings.level, std::vector<std::uint8_t>(3, 1));
    EXPECT_EQ(city.jobs(source.building_ids()[2]), 6);
    EXPECT_EQ(city.money, 50000);
    EXPECT_EQ(city.growth_seed, 7);
    EXPECT_EQ(city.tick_count, 120);
    EXPECT_EQ(city.zones_array(), source.zones_array());
    EXPECT_EQ(city.network.to_json(), source.network.to_json());
}

// A damaged camera does not refuse the save, unlike the damaged sections above. The city loads,
// and the result just carries no camera.
TEST(CitySaveApply, TheCameraIsGivenOnlyWhenItIsSound) {
    City city;
    const Json sound = container(city, SaveCamera{1.0, 2.0, 0.25, 0.5, 100.0});
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        bool camera;
    };
    const Case cases[] = {
        {"sound", [](Json&) {}, true},
        {"none", [](Json& j) { j["sections"].erase("camera"); }, false},
        {"a list", [](Json& j) { j["sections"]["camera"] = Json::array(); }, false},
        {"dist a text", [](Json& j) { j["sections"]["camera"]["dist"] = "far"; }, false},
        {"no yaw", [](Json& j) { j["sections"]["camera"].erase("yaw"); }, false},
    };
    for (const Case& c : cases) {
        Json j = sound;
        c.edit(j);
        const CitySave::LoadResult r = CitySave::apply(text(j), city);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.camera.has_value(), c.camera) << c.name;
    }
}

TEST(CitySaveApply, ALoadedBudgetKeepsTheExpenseLinesOfTheRunningModels) {
    City city;
    // The hook is a function of the running game and cannot be written to a save, so a load that
    // replaced the budget whole would lose it.
    ASSERT_TRUE(city.budget.set_expense_hook("garbage", [](const City&) { return 2.0; }));
    const std::vector<std::string> lines = city.budget.expense_lines();
    // The water, sewage, garbage and power lines follow the buses', then the services' (one a service of the data file).
    ASSERT_EQ(lines, (std::vector<std::string>{"roads", "imports", "buses", "water", "sewage", "garbage", "power", "health", "deathcare", "police", "fire", "primary", "secondary", "university", "parks", "transport", "loans"}));
    Json saved = container(city);
    // Three different rates, so that a rate read from the wrong place shows: the commercial one is
    // the second, 13.
    saved["sections"]["budget"]["tax"] = Json::array({12, 13, 14});
    const CitySave::LoadResult r = CitySave::apply(text(saved), city);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(city.budget.tax_rate(Zone::COMMERCIAL), 13);
    EXPECT_EQ(city.budget.expense_lines(), lines);
    // The budget refers to the goods by pointer. After a load it must point into this city, as a
    // pointer into something made just for the load would be left dangling.
    EXPECT_EQ(city.budget.goods, &city.goods);
}

// When City::restore refuses what the checks let through, the models swapped
// in before it go back: the terrain, the building table and the budget.
TEST(CitySaveApply, ARefusedRestorePutsBackWhatWasSwappedIn) {
    Grown grown;
    City& city = grown.city();
    ASSERT_TRUE(city.budget.set_expense_hook("garbage", [](const City&) { return 2.0; }));
    const std::string before = state(city);
    const std::uint64_t table = city.buildings.serial();
    const std::vector<std::string> lines = city.budget.expense_lines();

    Street street;
    Json saved = container(street.city);
    // Generated terrain is not flat while the city's own is, so terrain left behind by the failed
    // load can be told apart. The tax rates and next ids below differ from the city's in the same
    // way.
    saved["sections"]["terrain"] = CityTerrain::generate(5).to_save();
    saved["sections"]["budget"]["tax"] = Json::array({20, 21, 22});
    saved["sections"]["garbage"]["next_id"] = 40;
    saved["sections"]["services"]["next_id"] = 41;
    // The change is made to a copy of the rows, which leaves the game's own table intact for the
    // other loads.
    std::vector<SaveSections::Row> rows(SaveSections::rows().begin(), SaveSections::rows().end());
    for (SaveSections::Row& row : rows) {
        if (row.name != "network") continue;
        // Replaces the commit step of the network row alone, so its checks still pass on a sound
        // section. It then hands the restore the number 5 where a map is needed, which moves the
        // refusal to the last stage of the load.
        row.commit_fn = [](SaveStaged*, SaveCommitContext& c) -> std::unique_ptr<SaveStaged> {
            c.restore.network = Json(5);
            return nullptr;
        };
    }
    // The same save loads with the game's own rows.
    {
        // Shows that the save itself is sound, so the refusal below can come from nothing but the
        // replaced row.
        City other;
        ASSERT_TRUE(SaveLoader::load(saved["sections"], other).ok);
        ASSERT_FALSE(other.terrain.flat());
    }
    const CitySave::LoadResult r = SaveLoader::load(saved["sections"], city, &grown.g.sim, rows);
    EXPECT_FALSE(r.ok);
    // The part after the colon is the restore's own reason, passed on in the section's sentence.
    EXPECT_EQ(r.error, "The save's road network is damaged: the road network is not a map");
    EXPECT_FALSE(r.camera);
    EXPECT_TRUE(city.terrain.flat());
    EXPECT_EQ(city.buildings.serial(), table);
    EXPECT_EQ(city.budget.tax_rate(Zone::RESIDENTIAL), CityBudget::DEFAULT_TAX);
    EXPECT_EQ(city.budget.expense_lines(), lines);
    EXPECT_EQ(city.garbage.next_id, 1);
    EXPECT_EQ(city.services.next_id, 1);
    EXPECT_EQ(state(city), before);
}

// The sections that were once held as read (fires, health) are their
// models' own now: what a save holds comes back in the next save, and a
// save without them empties the models.
TEST(CitySaveApply, OnceHeldSectionsComeBackInTheNextSave) {
    City city;
    // Taken before the first load, as the pattern for what both sections look like when their
    // models hold nothing.
    const Json empty = container(city);
    Json saved = empty;
    saved["sections"]["fire"]["last_start"] = 77;
    saved["sections"]["health"]["deaths"] = 5;
    ASSERT_TRUE(CitySave::apply(text(saved), city).ok);
    EXPECT_EQ(city.fire.last_start, 77);
    for (const char* name : {"fire", "health"}) {
        // Compared before the section is erased from saved. The same loop thus prepares the save
        // without the two sections for the second load.
        EXPECT_EQ(container(city)["sections"][name], saved["sections"][name]) << name;
        saved["sections"].erase(name);
    }
    // The city still holds the 77 and the 5 at this point, so the load has to reset the two
    // models, not just skip the absent sections.
    ASSERT_TRUE(CitySave::apply(text(saved), city).ok);
    for (const char* name : {"fire", "health"}) {
        EXPECT_EQ(container(city)["sections"][name], empty["sections"][name]) << name;
    }
}

TEST(CitySaveLoadFile, MissingUnreadableAndSoundFiles) {
    testing::TempDir tmp;
    Grown grown;
    City city;
    const std::string before = state(city);

    // A file that does not exist is no error: ok is false, but the error is empty and missing is
    // set, so a caller can tell it from a file that is there and fails.
    const CitySave::LoadResult missing = CitySave::load_file(tmp.path() / "city.json", city);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.error, "");

    engine::LogCapture log;
    // The path of a folder exists but cannot be read as a file. The number in the sentence comes
    // from EISDIR, since its value belongs to the platform.
    const CitySave::LoadResult folder = CitySave::load_file(tmp.path(), city);
    EXPECT_FALSE(folder.ok);
    EXPECT_FALSE(folder.missing);
    EXPECT_EQ(folder.error, "The save could not be opened (error " + std::to_string(EISDIR) + ").");

    // An empty file is there, so it is not missing; its text is no JSON and fails in the parser.
    ASSERT_TRUE(engine::Files::write_text_atomic(tmp.path() / "empty.json", "").ok());
    const CitySave::LoadResult empty = CitySave::load_file(tmp.path() / "empty.json", city);
    EXPECT_FALSE(empty.missing);
    EXPECT_TRUE(empty.error.starts_with("The save file is damaged (not JSON: ")) << empty.error;
    EXPECT_EQ(state(city), before);

    // Written last, because the first check above needs this same path to have no file yet.
    ASSERT_TRUE(engine::Files::write_text_atomic(tmp.path() / "city.json", text(container(grown.city()))).ok());
    const CitySave::LoadResult loaded = CitySave::load_file(tmp.path() / "city.json", city);
    EXPECT_TRUE(loaded.ok) << loaded.error;
    EXPECT_FALSE(loaded.missing);
    EXPECT_EQ(state(city), state(grown.city()));
}

}  // namespace
}  // namespace quarrow
