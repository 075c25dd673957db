/*
 * Builds save containers by hand, sends them through SaveMigrations and compares what comes out
 * with trees written out in full. container() makes the input from a sections text, and stepped()
 * runs a single step and unwraps its result. The tests of single steps cover what one version
 * changes, and those of run cover the chain of steps, the version number it sets and the errors it
 * passes on. Expected blob columns are either packed by the same SaveChunks code through expand()
 * or checked by unpacking the output. The number 16 is written out in several places, so raising
 * LATEST means going through these tests too.
 */
#include "app/city/save/save_migrations.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/city/city_move_ins.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_construction.hpp"
#include "app/utilities/city_decline.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/progression/city_progression.hpp"
#include "app/stats/city_stats.hpp"
#include "app/transit/city_lines.hpp"

namespace quarrow {
namespace {

using Json = SaveMigrations::Json;
using ::testing::ElementsAre;

// The JSON text with every "@i32" and "@u8" turned into the empty blob of
// that type, so the tables below read as the sections they stand for.
Json expand(const Json& v) {
    // Packing an empty span gives the very blob a step should write for an empty column, so the
    // tables need not repeat how a blob is laid out.
    if (v == "@i32") return SaveChunks::pack(std::span<const int32_t>(), "i32");
    if (v == "@u8") return SaveChunks::pack(std::span<const uint8_t>(), "u8");
    // Works on a copy because the input is const. The items of the copy are references, so
    // assigning to one replaces the value in place and leaves the keys and their order alone,
    // which the text comparison below depends on.
    Json out = v;
    if (v.is_structured())
        for (auto& [key, item] : out.items()) item = expand(item);
    return out;
}

// The sections are given as text and parsed here, so a malformed literal throws and fails the test
// instead of reaching a step. The version is put in as given, with no check against the sections.
Json container(int64_t version, const std::string& sections) {
    return Json{{"format", "tollmere.quarrow.save"},
                {"version", version},
                {"fixed_bits", 16},
                {"sections", Json::parse(sections)}};
}

// EXPECT is used because ASSERT needs a function that returns void. After a failed step the caller
// gets a null value, so its own comparisons fail as well and nothing reads the value of a failed
// result.
Json stepped(const Json& input, int64_t v) {
    engine::Result<Json> r = SaveMigrations::step(input, v);
    EXPECT_TRUE(r.ok()) << "step " << v << ": " << r.error();
    return r.ok() ? std::move(r).value() : Json();
}

// A step that adds a section: what it adds, and an existing section of that
// name left as it is.
TEST(SaveMigrations, StepsAddTheSectionsOfAnEmptyCity) {
    struct Case {
        int64_t v;
        const char* added;  // the sections the step adds, in order
    };
    // Versions 1, 2 and 4 are not here because their steps add no section. Version 12 is, since
    // without a network its step still adds an empty list of controls. Version 7 is the one row
    // that adds two sections, garbage before decline.
    const Case cases[] = {
        {3, R"({"progression": {"layout": 1, "reached": []}})"},
        {5, R"({"water": {"layout": 1, "next_id": 1, "facilities": [], "pipes": [], "dirty": []}})"},
        {6, R"({"stats": {"layout": 1, "every": 60, "count": 0, "last": 0, "series": {}}})"},
        {7, R"({"garbage": {"layout": 1, "kinds": [], "count": 0, "next_id": 1, "ids": "@i32", "kind": "@u8",
                            "pos": "@i32", "stored": "@i32", "waste_ids": "@i32", "waste": "@i32"},
                "decline": {"layout": 1, "missing_ids": "@i32", "missing_ticks": "@i32",
                            "abandoned_ids": "@i32", "abandoned": "@i32", "totals": [0, 0, 0]}})"},
        {8, R"({"power": {"layout": 1, "next_id": 1, "plants": [], "lines": []}})"},
        {9, R"({"services": {"layout": 1, "kinds": [], "count": 0, "next_id": 1, "ids": "@i32", "kind": "@u8",
                             "pos": "@i32"}})"},
        {10, R"({"fire": {"layout": 1, "burning_ids": "@i32", "burning": "@i32", "ruin_ids": "@i32",
                          "ruins": "@i32", "scorched_ids": "@i32", "scorched": "@i32", "last_start": 0,
                          "totals": [0, 0, 0, 0, 0, 0]}})"},
        {11, R"({"health": {"layout": 1, "deaths": 0, "dead": "@i32", "held": "@i32"}})"},
        {12, R"({"junction_controls": {"layout": 1, "nodes": []}})"},
        {13, R"({"transit": {"layout": 1, "next_id": 1, "lines": []}})"},
        {14, R"({"construction": {"layout": 1, "ids": "@i32", "sites": "@i32", "built": 0}})"},
        {15, R"({"move_ins": {"layout": 1, "next_id": 1, "vans": "@i32"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // A section that is already there must stay first and unchanged, with the new ones after
        // it: for version 7 the order is meta, garbage, decline.
        const Json sections = Json::parse(R"({"meta": {"name": "Ashby"}})");
        Json expected = sections;
        const Json added = expand(Json::parse(c.added));
        for (const auto& [name, section] : added.items()) expected[name] = section;
        const Json out = stepped(container(c.v, sections.dump()), c.v);
        EXPECT_EQ(out["sections"].dump(), expected.dump());  // text: the key order counts
        EXPECT_EQ(out["version"], c.v);                      // run, not step, sets the version

        // A section already there is never changed (nor is its neighbour added
        // twice).
        Json kept = Json::object();
        for (const auto& [name, section] : added.items()) kept[name] = Json{{"mine", true}};
        EXPECT_EQ(stepped(container(c.v, kept.dump()), c.v)["sections"], kept);
    }
}

// One input has no sections at all, the other has an array in their place. Neither is an error for
// a step: each of the steps 1 to 15 hands the input back, and a whole run changes nothing but the
// version.
TEST(SaveMigrations, StepsLeaveAContainerWithoutSectionsAsItIs) {
    for (const Json& input : {Json{{"format", "tollmere.quarrow.save"}, {"version", 1}},
                              Json{{"version", 1}, {"sections", Json::array({1})}}}) {
        for (int64_t v = 1; v < SaveMigrations::LATEST; ++v) EXPECT_EQ(stepped(input, v), input) << v;
        const engine::Result<Json> run = SaveMigrations::run(input, 1, SaveMigrations::LATEST);
        ASSERT_TRUE(run.ok()) << run.error();
        Json expected = input;
        // Written as a number while the run above goes to LATEST, so this line fails as soon as
        // LATEST is raised.
        expected["version"] = 16;
        EXPECT_EQ(run.value(), expected);
    }
}

// The lists of version 1 become blobs, and the count, which the input does not have, comes from
// the length of ids: two ids give 2.
TEST(SaveMigrations, StepOneToTwoPacksPlainListsAsBlobs) {
    const Json out = stepped(container(1, R"({
        "buildings": {"next_id": 9, "ids": [3, 8.0], "centre": [1, 2, 3, 4], "front": [0, 65536, 0, 65536],
                      "size": [5, 6, 7, 8], "height": [9, 10], "homes": [1.5, 2], "jobs": [0, 0],
                      "zone": [1, 256], "style": [0, 1]},
        "zones": {"cell": 262144, "cells": [1, 2, 1]}})"),
                                   1);
    const Json& b = out["sections"]["buildings"];
    EXPECT_EQ(b["count"], 2);
    // The second id was written as 8.0. A real with a whole value counts as an integer and is
    // packed as 8.
    EXPECT_THAT(SaveChunks::unpack_i32(b["ids"]).value(), ElementsAre(3, 8));
    EXPECT_THAT(SaveChunks::unpack_i32(b["front"]).value(), ElementsAre(0, 65536, 0, 65536));
    for (const char* key : {"ids", "centre", "front", "size", "height", "jobs"})
        EXPECT_EQ(b[key]["blob"], "i32") << key;
    EXPECT_EQ(b["style"]["blob"], "u8");
    // Lists that are no plain list of the type stay for the loader to refuse.
    EXPECT_EQ(b["homes"], Json::array({1.5, 2}));
    // 256 is one more than a u8 can hold. The 1 beside it would fit, but a list is packed whole or
    // not at all, so no number is cut down to size.
    EXPECT_EQ(b["zone"], Json::array({1, 256}));
    EXPECT_THAT(SaveChunks::unpack_i32(out["sections"]["zones"]["cells"]).value(), ElementsAre(1, 2, 1));

    // Ids already packed give their count; ids that are no list give none.
    const Json packed = SaveChunks::pack(std::span<const int32_t>(std::vector<int32_t>{4, 5, 6}), "i32");
    // The count of 0 is wrong on purpose: the three packed ids must replace it with 3.
    Json in = container(1, R"({"buildings": {"count": 0}})");
    in["sections"]["buildings"]["ids"] = packed;
    EXPECT_EQ(stepped(in, 1)["sections"]["buildings"]["count"], 3);
    // With ids as a string there is nothing to count, so the 0 stays, and zones as an array is
    // passed over. The whole container must come back equal.
    const Json odd = container(1, R"({"buildings": {"count": 0, "ids": "3,8"}, "zones": [1]})");
    EXPECT_EQ(stepped(odd, 1), odd);
}

// The count of 2.0 is whole and no larger than the two ids, so it is taken as 2 and sizes both new
// columns. A density that is already there does not survive: [2, 2] becomes two zeros.
TEST(SaveMigrations, StepFourToFiveGivesEveryBuildingLowDensityAndLevelOne) {
    const Json out = stepped(container(4, R"({"buildings": {"count": 2.0, "ids": [3, 8], "density": [2, 2]}})"), 4);
    const Json& b = out["sections"]["buildings"];
    EXPECT_THAT(SaveChunks::unpack_u8(b["density"]).value(), ElementsAre(0, 0));
    EXPECT_THAT(SaveChunks::unpack_u8(b["level"]).value(), ElementsAre(1, 1));
    EXPECT_EQ(b["count"], 2.0);

    // A count that is no number of at least 0 is left for the loader.
    for (const char* sections : {R"({"buildings": {"count": -1, "ids": []}})", R"({"buildings": {"count": "2"}})",
                                 R"({"buildings": {"ids": [3]}})", R"({"buildings": [2]})"}) {
        // These steps succeed and change nothing. The next test has the other outcome, where a
        // count that is a number of at least 0 fails a further check and ends the step with an
        // error.
        const Json in = container(4, sections);
        EXPECT_EQ(stepped(in, 4), in) << sections;
    }
}

// The count decides how long the density and level columns become, so it has to be whole and
// covered by ids that can be unpacked before anything is made from it.
TEST(SaveMigrations, StepFourToFiveRefusesACountItCannotTrust) {
    for (const char* buildings : {
             R"({"count": 2.5, "ids": [3, 8, 9]})",  // not whole
             R"({"count": 3, "ids": [3, 8]})",       // more than the ids
             R"({"count": 1e18, "ids": [3, 8]})",    // would be a huge column
             R"({"count": 1})",                      // no ids to bound it
             R"({"count": 1, "ids": [1.5]})",        // ids that do not unpack
         }) {
        const Json in = container(4, std::string(R"({"buildings": )") + buildings + "}");
        const engine::Result<Json> r = SaveMigrations::step(in, 4);
        // ASSERT, because the error read next is there only when the step has failed.
        ASSERT_FALSE(r.ok()) << buildings;
        // The same sentence that the section table gives for damaged buildings, so the player
        // reads one message whether the step or the loader finds the damage.
        EXPECT_EQ(r.error(), "The save's buildings are damaged.");
        // A run stops at the failing step and passes its error on word for word.
        const engine::Result<Json> run = SaveMigrations::run(in, 4, SaveMigrations::LATEST);
        EXPECT_EQ(run.error(), "The save's buildings are damaged.");
    }
}

// For priority nodes the lowest bit of flags decides: 5 is binary 101 and gives stop, while 4 is
// 100 and gives give_way, as do missing flags. Signals and roundabouts keep their kind whatever
// the flags, as node 4 shows. Nodes with control "none", no control, a control that is no text, or
// an id that is missing or no number get no entry, and neither does an entry that is no object.
TEST(SaveMigrations, StepTwelveToThirteenTakesTheControlsOutOfTheNetwork) {
    const Json out = stepped(container(12, R"({"network": {"nodes": [
        {"id": 1, "control": "priority", "flags": 5},
        {"id": 2, "control": "priority", "flags": 4},
        {"id": 3.0, "control": "priority"},
        {"id": 4, "control": "signals", "flags": 1},
        {"id": 5, "control": "roundabout"},
        {"id": 6, "control": "none", "flags": 1},
        {"id": 7},
        {"id": "8", "control": "signals"},
        {"control": "signals"},
        {"id": 10, "control": 1},
        {"id": 11.5, "control": "signals"},
        [12, "signals"]]}})"),
                             12);
    const Json expected = Json::parse(R"({"layout": 1, "nodes": [
        {"node": 1, "kind": "stop"}, {"node": 2, "kind": "give_way"}, {"node": 3, "kind": "give_way"},
        {"node": 4, "kind": "signals"}, {"node": 5, "kind": "roundabout"},
        {"node": 11.5, "kind": "signals"}]})");
    // Compared as text so that the key order counts and the id 3.0 has to come out as 3; as values
    // the two would be equal.
    EXPECT_EQ(out["sections"]["junction_controls"].dump(), expected.dump());
    EXPECT_TRUE(out["sections"]["junction_controls"]["nodes"][2]["node"].is_number_integer());
    // The network itself is not changed.
    EXPECT_EQ(out["sections"]["network"]["nodes"].size(), 12u);
    // A section the controls' reader takes; the odd id is refused there.
    Json readable = out["sections"]["junction_controls"];
    // Index 5 is the entry with node 11.5. The reader takes the section without it and refuses it
    // with it, so that id alone is the cause.
    readable["nodes"].erase(5);
    EXPECT_NE(CityJunctionControls::from_dict(readable), nullptr);
    EXPECT_EQ(CityJunctionControls::from_dict(out["sections"]["junction_controls"]), nullptr);
}

TEST(SaveMigrations, StepsWithoutWorkOrWithoutAVersion) {
    // Version 2 has a step, but one without work; it succeeds and returns its input.
    const Json in = container(2, R"({"buildings": {"count": 0}})");
    EXPECT_EQ(stepped(in, 2), in);
    // Steps exist for 1 to 15. Version 16 is the current one and has nothing to step to, so asking
    // for its step is the same error as asking for 0 or 17.
    for (const int64_t v : {int64_t{0}, int64_t{-3}, int64_t{16}, int64_t{17}}) {
        const engine::Result<Json> r = SaveMigrations::step(in, v);
        EXPECT_EQ(r.error(), "This save's format (version " + std::to_string(v) + ") can no longer be read.");
    }
}

// The whole range is checked before the first step. From 3 to 17 the message names 3, the version
// of the save, and not 16, where the missing step is.
TEST(SaveMigrations, RunRefusesVersionsWithoutAStep) {
    const Json in = container(1, "{}");
    const struct {
        int64_t from, to;
        const char* error;
    } cases[] = {
        {0, 16, "This save's format (version 0) can no longer be read."},
        {-5, 16, "This save's format (version -5) can no longer be read."},
        {3, 17, "This save's format (version 3) can no longer be read."},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveMigrations::run(in, c.from, c.to).error(), c.error) << c.from;
    // A container that is no object is refused with the same sentence, even though the versions
    // given are in range.
    EXPECT_EQ(SaveMigrations::run(Json::array(), 1, 16).error(), "This save's format (version 1) can no longer be read.");
    EXPECT_EQ(SaveMigrations::run(Json("x"), 1, 16).error(), "This save's format (version 1) can no longer be read.");
}

// A file of the first version, two buildings in plain lists, becomes a whole
// file of the current version that the models' own readers take.
TEST(SaveMigrations, RunTakesAFirstVersionFileToTheCurrentOne) {
    const Json v1 = container(1, R"({
        "network": {"nodes": [{"id": 1, "control": "priority", "flags": 1}], "segments": []},
        "zones": {"cell": 262144, "cells": [0, 0, 1]},
        "buildings": {"next_id": 3, "ids": [1, 2], "centre": [0, 0, 655360, 0], "front": [0, 65536, 0, 65536],
                      "size": [917504, 1179648, 917504, 1179648], "height": [393216, 393216], "homes": [4, 0],
                      "jobs": [0, 6], "zone": [1, 2], "style": [0, 3]},
        "economy": {"money": 50000},
        "sim": {"seed": 7, "tick": 120}})");
    // A deep copy, taken before the run, to compare the input with afterwards.
    const Json before = v1;
    const engine::Result<Json> r = SaveMigrations::run(v1, 1, SaveMigrations::LATEST);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(v1, before);  // the caller's container is untouched
    const Json& out = r.value();
    EXPECT_EQ(out["version"], 16);
    EXPECT_EQ(out["format"], "tollmere.quarrow.save");
    // The five sections of the file keep their places and the new ones follow in the order of the
    // steps that add them. Moving an addition to another step changes this list.
    std::vector<std::string> names;
    for (const auto& [name, section] : out["sections"].items()) names.push_back(name);
    EXPECT_THAT(names, ElementsAre("network", "zones", "buildings", "economy", "sim", "progression", "water",
                                   "stats", "garbage", "decline", "power", "services", "fire", "health",
                                   "junction_controls", "transit", "construction", "move_ins"));

    const Json& b = out["sections"]["buildings"];
    EXPECT_EQ(b["count"], 2);
    // One number per building in these columns, and a pair per building in those of the next line:
    // 2 and 4 for the two buildings.
    for (const char* key : {"ids", "homes", "jobs", "height"}) EXPECT_EQ(SaveChunks::unpack_i32(b[key])->size(), 2u);
    for (const char* key : {"centre", "front", "size"}) EXPECT_EQ(SaveChunks::unpack_i32(b[key])->size(), 4u);
    EXPECT_THAT(SaveChunks::unpack_u8(b["zone"]).value(), ElementsAre(1, 2));
    EXPECT_THAT(SaveChunks::unpack_u8(b["density"]).value(), ElementsAre(0, 0));
    EXPECT_THAT(SaveChunks::unpack_u8(b["level"]).value(), ElementsAre(1, 1));
    EXPECT_EQ(out["sections"]["junction_controls"]["nodes"], Json::parse(R"([{"node": 1, "kind": "stop"}])"));

    // The sections whose models are built read what the steps wrote.
    const Json& s = out["sections"];
    // A reader answers null for a section it refuses, so a pointer that is not null means the
    // section was taken.
    EXPECT_NE(CityProgression::from_dict(s["progression"]), nullptr);
    EXPECT_NE(CityStats::from_dict(s["stats"]), nullptr);
    EXPECT_NE(CityJunctionControls::from_dict(s["junction_controls"]), nullptr);
    EXPECT_NE(CityLines::from_dict(s["transit"]), nullptr);
    EXPECT_NE(CityConstruction::from_dict(s["construction"]), nullptr);
    EXPECT_NE(CityDecline::from_dict(s["decline"]), nullptr);
    EXPECT_NE(CityMoveIns::from_dict(s["move_ins"]), nullptr);
}

// The starting version is the argument and is not read from the container. The last call shows it:
// it passes 16 for a container that says 15, and gets it back still saying 15, since no step ran.
TEST(SaveMigrations, RunFromLaterVersions) {
    // Version 12: the junction figures.
    for (const auto& [flags, kind] : {std::pair{5, "stop"}, std::pair{4, "give_way"}}) {
        Json v12 = container(12, R"({"network": {"nodes": []}})");
        // The node is pushed as a value because flags changes from round to round: 5 must end as
        // stop and 4 as give_way after all the later steps as well.
        v12["sections"]["network"]["nodes"].push_back(Json{{"id", 9}, {"control", "priority"}, {"flags", flags}});
        const engine::Result<Json> r = SaveMigrations::run(v12, 12, 16);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value()["sections"]["junction_controls"]["nodes"][0]["kind"], kind);
        EXPECT_EQ(r.value()["version"], 16);
    }
    // Version 15 with its own moving vans keeps them.
    const Json v15 = container(15, R"({"move_ins": {"layout": 1, "next_id": 4, "vans": [1, 2, 1, 0, 30]}})");
    const engine::Result<Json> r = SaveMigrations::run(v15, 15, 16);
    ASSERT_TRUE(r.ok()) << r.error();
    // All sections are compared, not just the vans, so the run must not have added anything beside
    // them either.
    EXPECT_EQ(r.value()["sections"], v15["sections"]);
    // Nothing to do: the copy as it is.
    EXPECT_EQ(SaveMigrations::run(v15, 16, 16).value(), v15);
}

}  // namespace
}  // namespace quarrow
