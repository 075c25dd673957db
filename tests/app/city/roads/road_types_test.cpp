/*
 * Checks how road types are read from JSON, how unusable rows are dropped, and how a type is found
 * by id, code, flag word or lane counts. Tests that need a particular table build it from inline
 * text through parse(), while others ask the static RoadTypes calls. Damage has two outcomes: a
 * faulty row or setting leaves a problem message and the good rows stand, while text that cannot
 * be read or yields no type gives a one-type fallback table whose default is "road2". A type's
 * code travels in bits 8 to 15 of a flag word, written by flags_with and read back by of, and
 * several tests make that round trip.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/city/roads/road_type_table.hpp"
#include "app/city/roads/road_types.hpp"
#include "support/test_paths.hpp"

namespace quarrow {
namespace {

using RoadType = RoadTypes::RoadType;

// No file is opened here: "roads.json" is only the name that the problem messages quote, so
// expected messages must start with or contain it.
RoadTypeTable parse(const std::string& text) { return RoadTypeTable::parse(text, "roads.json"); }

// Matches a part of a message, so a test can name the telling words without fixing the whole text
// or the number of problems.
bool mentions(const RoadTypeTable& t, const std::string& words) {
    for (const auto& p : t.problems()) {
        if (p.find(words) != std::string::npos) return true;
    }
    return false;
}

TEST(RoadTypes, ShippedFileReadsCleanAndHoldsTheHighway) {
    const RoadTypeTable& t = RoadTypes::table();
    EXPECT_TRUE(t.clean()) << (t.problems().empty() ? "" : t.problems().front());
    EXPECT_FALSE(t.fallback());
    // An ASSERT, because the next line dereferences the pointer and a null would crash the test
    // program instead of failing one test.
    ASSERT_NE(RoadTypes::get_type("highway"), nullptr);
    EXPECT_FALSE(RoadTypes::get_type("highway")->buildable);
    EXPECT_EQ(RoadTypes::default_id(), "road2");
    EXPECT_DOUBLE_EQ(RoadTypes::default_type().full_width(), 11.0);
    for (const RoadType* type : RoadTypes::all()) {
        EXPECT_GE(type->code, 1);
        EXPECT_LE(type->code, 255);
        // Comparing pointers also proves the codes unique: if two types shared a code, by_code
        // could return only one of them and the other would fail here.
        EXPECT_EQ(RoadTypes::by_code(type->code), type) << type->id;
    }
    for (const RoadType* type : RoadTypes::buildable()) EXPECT_TRUE(type->buildable);
    EXPECT_EQ(RoadTypes::by_code(0), nullptr);
    EXPECT_GE(RoadTypes::max_width(), 21.0);
}

TEST(RoadTypes, RowDefaults) {
    // The first row gives only the two required keys, so what is read from it below is a default.
    // The other two rows give fractions and a null to show how those are taken.
    const auto t = parse(R"({"types": [
        {"id": "a", "code": 1},
        {"id": "oneway", "code": 2.7, "forward": 2, "backward": 0, "unlock": null},
        {"id": "wide", "code": 3, "forward": 3.9, "backward": 3, "name": "Wide", "unlock": "road.six_lane"}]})");
    EXPECT_TRUE(t.clean());
    ASSERT_EQ(t.all().size(), 3u);
    const RoadType& a = *t.get_type("a");
    // Names fall back in a chain: the short name takes the name, and the name takes the id. Row
    // "a" ends with its id in both, while "wide" below gets "Wide" as its short name.
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.short_name, "a");
    EXPECT_EQ(a.forward, 1);
    EXPECT_EQ(a.backward, 1);
    EXPECT_DOUBLE_EQ(a.speed, 13.9);
    EXPECT_DOUBLE_EQ(a.lane_capacity, 1800.0);
    // A width that is not given follows from the lanes at 3.5 m each: 1+1 gives 7 here, 2+0 also
    // gives 7 for "oneway", and 3+3 gives 21 for "wide".
    EXPECT_DOUBLE_EQ(a.width, 7.0);
    EXPECT_DOUBLE_EQ(a.cost, 8.0);
    EXPECT_DOUBLE_EQ(a.upkeep, 0.002);
    EXPECT_DOUBLE_EQ(a.kerb_parking, 0.0);
    EXPECT_TRUE(a.unlock.empty());
    EXPECT_TRUE(a.buildable);
    EXPECT_FALSE(a.highway || a.ramp || a.footpath);

    const RoadType& oneway = *t.get_type("oneway");
    EXPECT_EQ(oneway.code, 2);  // cut to a whole number
    EXPECT_TRUE(oneway.one_way());
    EXPECT_DOUBLE_EQ(oneway.width, 7.0);
    EXPECT_TRUE(oneway.unlock.empty());  // null counts as open from the start

    const RoadType& wide = *t.get_type("wide");
    // 3.9 is cut to 3, not rounded to 4; rounding would make 7 lanes and a width of 24.5.
    EXPECT_EQ(wide.forward, 3);
    EXPECT_EQ(wide.lanes(), 6);
    EXPECT_DOUBLE_EQ(wide.width, 21.0);
    EXPECT_EQ(wide.short_name, "Wide");
    EXPECT_EQ(wide.unlock, "road.six_lane");
    EXPECT_EQ(t.default_id(), "a");  // no "default": the first type

    const RoadType loose;  // a record made outside the loader
    EXPECT_TRUE(loose.id.empty());
    EXPECT_DOUBLE_EQ(loose.width, 7.0);
    // The full width is 4 m more than the 7 m width.
    EXPECT_DOUBLE_EQ(loose.full_width(), 11.0);
}

// The first row to claim an id or a code keeps it. A row that is left out claims nothing, so in
// the "id twice" case code 2 of the second "a" stays free and "c" can take it.
TEST(RoadTypes, ARowGivingAnIdOrACodeTwiceIsLeftOut) {
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> ids;       // the table's types, in order
        std::vector<std::string> problems;  // all of them, in order
    } cases[] = {
        {"code twice", R"({"types": [{"id": "road2", "code": 1},
                                     {"id": "road4", "code": 1, "forward": 2, "backward": 2}]})",
         {"road2"},
         {"roads.json: road type 1 (\"road4\") has code 1, which \"road2\" has already; left out"}},
        {"id twice", R"({"types": [{"id": "a", "code": 1, "name": "first"}, {"id": "a", "code": 2, "name": "second"},
                                   {"id": "b", "code": 1}, {"id": "c", "code": 2}]})",
         {"a", "c"},
         {"roads.json: road type 1 (\"a\") repeats the id of an earlier type; left out",
          "roads.json: road type 2 (\"b\") has code 1, which \"a\" has already; left out"}},
        {"an id written as a number", R"({"types": [{"id": "7", "code": 1}, {"id": 7, "code": 2}]})",
         {"7"},
         {"roads.json: road type 1 (\"7\") repeats the id of an earlier type; left out"}},
        // A row left out for another fault takes neither its id nor its code.
        {"after a left-out row", R"({"types": [{"id": "a", "code": 300}, {"id": "b", "code": 1, "forward": 9},
                                               {"id": "a", "code": 1}, {"id": "b", "code": 2}]})",
         {"a", "b"},
         {"roads.json: road type 0 (\"a\") has code 300, outside 1..255; left out",
          "roads.json: road type 1 (\"b\") has \"forward\" outside 0..8; left out"}},
    };
    for (const auto& c : cases) {
        const auto t = parse(c.text);
        std::vector<std::string> ids;
        for (const RoadType* type : t.all()) ids.push_back(type->id);
        // Whole lists are compared, so an extra type, an extra message or a changed order fails
        // too.
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(t.problems(), c.problems) << c.what;
        // Leaving rows out is not a reason for the fallback as long as one usable type remains.
        EXPECT_FALSE(t.fallback()) << c.what;
        // Each id and each code names one type, the first row's.
        for (const RoadType* type : t.all()) {
            EXPECT_EQ(t.get_type(type->id), type) << c.what;
            EXPECT_EQ(t.by_code(type->code), type) << c.what;
            // A round trip through the flag word: flags_with stores the code, and of must return a
            // reference to the very same record in the table, not to an equal one.
            EXPECT_EQ(&t.of(RoadTypes::flags_with(0, *type), type->forward, type->backward), type) << c.what;
        }
    }
    const auto first = parse(cases[1].text);
    EXPECT_EQ(first.get_type("a")->name, "first");
    // A road2 built on the first file reads back as a road2, never as the road4 that repeated its code.
    const auto two = parse(cases[0].text);
    EXPECT_EQ(two.of(RoadTypes::flags_with(0, *two.get_type("road2")), 1, 1).id, "road2");
    // Code 1 comes with the 2+2 lanes of the dropped "road4". The code is looked up before the
    // lanes, so the answer is still "road2".
    EXPECT_EQ(two.of(1 << RoadTypes::SHIFT, 2, 2).id, "road2");
}

// One damaged text and the table that must come out of it. The good row in these texts is called
// "a", so the default id tells whether that row survived or the fallback took over.
struct DamagedCase {
    const char* label;
    const char* text;
    const char* problem;       // words one of the problems holds
    std::size_t types;         // types left in the table
    const char* default_id;
};

class RoadTypesDamaged : public ::testing::TestWithParam<DamagedCase> {};

// Whatever the damage, the table must list at least its default type, and the default id must lead
// to a real record, so callers can use default_type() without a check.
TEST_P(RoadTypesDamaged, KeepsAUsableTableAndSaysWhy) {
    const DamagedCase& c = GetParam();
    const auto t = parse(c.text);
    EXPECT_FALSE(t.clean());
    EXPECT_TRUE(mentions(t, c.problem)) << (t.problems().empty() ? "no problem" : t.problems().front());
    EXPECT_EQ(t.all().size(), c.types);
    EXPECT_EQ(t.default_id(), c.default_id);
    EXPECT_EQ(t.fallback(), std::string(c.default_id) == "road2");  // only the fallback is "road2" here
    EXPECT_NE(t.get_type(t.default_id()), nullptr);
    for (const RoadType* type : t.all()) {
        EXPECT_GE(type->code, 1);
        EXPECT_LE(type->code, 255);
    }
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores. Faults in the file as a whole end in the fallback. A bad id, code or lane count
// costs only its own row, and a bad width, grade or default is reported while the row "a" stays.
INSTANTIATE_TEST_SUITE_P(
    Files, RoadTypesDamaged,
    ::testing::Values(
        DamagedCase{"not_json", "{types", "RoadTypes: cannot read roads.json", 1, "road2"},
        DamagedCase{"empty", "", "RoadTypes: cannot read roads.json", 1, "road2"},
        DamagedCase{"a_list", "[1, 2]", "RoadTypes: cannot read roads.json", 1, "road2"},
        DamagedCase{"key_twice", R"({"types": [{"id": "a", "code": 1}], "types": []})",
                    "RoadTypes: cannot read roads.json: the key \"types\" appears twice in one object", 1, "road2"},
        DamagedCase{"no_types", "{}", "no usable road type", 1, "road2"},
        DamagedCase{"types_not_list", R"({"types": 5})", "\"types\" is not a list", 1, "road2"},
        DamagedCase{"code_zero", R"({"types": [{"id": "z", "code": 0}, {"id": "a", "code": 1}]})",
                    "code 0, outside 1..255", 1, "a"},
        DamagedCase{"code_256", R"({"types": [{"id": "a", "code": 1}, {"id": "big", "code": 256}]})",
                    "code 256, outside 1..255", 1, "a"},
        DamagedCase{"code_negative", R"({"types": [{"id": "a", "code": 1}, {"id": "n", "code": -3}]})",
                    "code -3, outside 1..255", 1, "a"},
        DamagedCase{"code_huge", R"({"types": [{"id": "a", "code": 1}, {"id": "h", "code": 1e300}]})",
                    "code that is not a number", 1, "a"},
        DamagedCase{"code_text", R"({"types": [{"id": "a", "code": 1}, {"id": "t", "code": "2"}]})",
                    "code that is not a number", 1, "a"},
        DamagedCase{"no_code", R"({"types": [{"id": "a", "code": 1}, {"id": "c"}]})", "has no code", 1, "a"},
        DamagedCase{"no_id", R"({"types": [{"code": 2}, {"id": "a", "code": 1}]})", "has no id", 1, "a"},
        DamagedCase{"row_not_object", R"({"types": [3, {"id": "a", "code": 1}]})", "is not an object", 1, "a"},
        DamagedCase{"negative_lanes", R"({"types": [{"id": "a", "code": 1}, {"id": "n", "code": 2, "backward": -1}]})",
                    "\"backward\" outside 0..8", 1, "a"},
        DamagedCase{"huge_lanes", R"({"types": [{"id": "a", "code": 1}, {"id": "n", "code": 2, "forward": 1e9}]})",
                    "\"forward\" outside 0..8", 1, "a"},
        DamagedCase{"no_lanes", R"({"types": [{"id": "a", "code": 1}, {"id": "n", "code": 2, "forward": 0, "backward": 0}]})",
                    "has no lanes", 1, "a"},
        DamagedCase{"unknown_default", R"({"default": "x", "types": [{"id": "a", "code": 1}]})",
                    "default road type \"x\" does not exist", 1, "a"},
        DamagedCase{"width_text", R"({"types": [{"id": "a", "code": 1, "width": "wide"}]})",
                    "unusable \"width\"", 1, "a"},
        DamagedCase{"grade_not_object", R"({"types": [{"id": "a", "code": 1}], "grade": 2})",
                    "\"grade\" is not an object", 1, "a"}),
    [](const auto& info) { return std::string(info.param.label); });

// Too much nesting refuses the whole file, even where the row "a" is good by itself, so the
// outcome is the fallback and not a table with one setting missing.
TEST(RoadTypes, DeeplyNestedValuesAreRefusedWhole) {
    // Nested far past any reader's limit in each place a value is copied or
    // written out: the grade settings, a row's id, the default.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    for (const std::string& text : {R"({"types": [{"id": "a", "code": 1}], "grade": {"levels": )" + deep + "}}",
                                    R"({"types": [{"id": )" + deep + R"(, "code": 1}]})",
                                    R"({"types": [{"id": "a", "code": 1}], "default": )" + deep + "}"}) {
        const auto t = parse(text);
        EXPECT_TRUE(t.fallback());
        EXPECT_TRUE(mentions(t, "RoadTypes: cannot read roads.json: nested more than 512 levels deep"));
    }
}

TEST(RoadTypes, MissingFileGivesTheFallbackTable) {
    quarrow::testing::TempDir dir;
    // The folder is new and empty, so the path names a file that does not exist. load must report
    // this as a problem and still return a usable table.
    const auto t = RoadTypeTable::load((dir.path() / "roads.json").string());
    EXPECT_TRUE(mentions(t, "RoadTypes: cannot read"));
    EXPECT_TRUE(t.fallback());
    ASSERT_EQ(t.all().size(), 1u);
    EXPECT_EQ(t.default_type().id, "road2");
    EXPECT_EQ(t.default_type().code, 1);
    EXPECT_EQ(t.default_type().lanes(), 2);
    EXPECT_DOUBLE_EQ(t.grade_cost(true), 1.0);
}

TEST(RoadTypes, FileInAResourceFolderIsRead) {
    quarrow::testing::TempDir dir;
    {
        // The inner block closes the stream, which flushes the text to disk before load opens the
        // file.
        std::ofstream out(dir.path() / "roads.json");
        out << R"({"default": "b", "types": [{"id": "a", "code": 1}, {"id": "b", "code": 9}]})";
    }
    const auto t = RoadTypeTable::load((dir.path() / "roads.json").string());
    EXPECT_TRUE(t.clean());
    // The default is the second row on purpose: code 9 shows that the "default" key was followed,
    // since the first type would give code 1.
    EXPECT_EQ(t.default_type().code, 9);
}

TEST(RoadTypes, TypingByFlagsAndLanes) {
    // "highway" stands before "road4" with the same 2+2 lanes, so a lane search that took the
    // first match without looking at buildable would return the wrong type.
    const auto t = parse(R"({"default": "road2", "types": [
        {"id": "road2", "code": 1},
        {"id": "highway", "code": 2, "forward": 2, "backward": 2, "buildable": false, "highway": true},
        {"id": "road4", "code": 3, "forward": 2, "backward": 2},
        {"id": "oneway", "code": 4, "forward": 1, "backward": 0}]})");
    struct Case {
        std::int64_t flags;
        int forward, backward;
        const char* id;
    };
    // In the second case 0x10007 sets bits 0 to 2 and 16, all outside bits 8 to 15, so the code is
    // still 4 and the 2+2 lanes do not turn the answer into "road4".
    const Case cases[] = {
        {2 << 8, 1, 1, "highway"},           // the code wins over the lanes
        {(4 << 8) | 0x10007, 2, 2, "oneway"},  // other bits do not matter
        {0, 2, 2, "road4"},                  // code 0: by lanes, never the unbuildable highway
        {0, 1, 0, "oneway"},
        {77 << 8, 1, 0, "oneway"},           // a code no type has: by lanes
        {0, 3, 1, "road2"},                  // no lane match: the default
        {0, 0, 0, "road2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.of(c.flags, c.forward, c.backward).id, c.id) << c.flags << " " << c.forward << "+" << c.backward;
    }
    EXPECT_EQ(t.by_code(0), nullptr);
}

TEST(RoadTypes, FlagsWithRewritesOnlyTheTypeBits) {
    RoadType plain;
    plain.code = 3;
    RoadType highway;
    highway.code = 200;
    highway.highway = true;
    RoadType ramp;
    ramp.code = 7;
    ramp.ramp = true;
    RoadType path;
    path.code = 5;
    path.footpath = true;

    // Bits that must come through untouched: 0, 1, 4 to 7, 16 and 40. Bit 40 would be lost if the
    // word passed through a 32-bit integer.
    const std::int64_t others = 0x1 | 0x2 | 0xF0 | (std::int64_t{1} << 16) | (std::int64_t{1} << 40);
    // A word that already carries another type: code 0xAB and both type flags. Giving it a plain
    // type must clear all three, or a former highway would keep NO_BUILD after the change.
    const std::int64_t word = others | RoadTypes::NO_BUILD | RoadTypes::RAMP | (0xAB << 8);
    EXPECT_EQ(RoadTypes::flags_with(word, plain), others | (3 << 8));
    EXPECT_EQ(RoadTypes::flags_with(0, highway), (200 << 8) | RoadTypes::NO_BUILD);
    EXPECT_EQ(RoadTypes::flags_with(0, ramp), (7 << 8) | RoadTypes::RAMP);
    // A footpath sets NO_BUILD just as a highway does, while a ramp sets only RAMP.
    EXPECT_EQ(RoadTypes::flags_with(others, path), others | (5 << 8) | RoadTypes::NO_BUILD);
    // 65280 is 255 << 8, the eight bits that hold a code, which is why codes above 255 are refused
    // when a file is read.
    EXPECT_EQ(RoadTypes::MASK, 65280);
}

TEST(RoadTypes, GradeSettings) {
    // The text leaves out the tunnel upkeep and level 2 on purpose, to show that a missing setting
    // gets its own default while its neighbours are kept.
    const auto with = parse(R"({"types": [{"id": "a", "code": 1}],
        "grade": {"raised_cost": 3, "tunnel_cost": 5.5, "raised_upkeep": 2, "levels": {"0": 9, "1": 6.5, "-1": -9}}})");
    EXPECT_DOUBLE_EQ(with.grade_cost(true), 3.0);
    EXPECT_DOUBLE_EQ(with.grade_cost(false), 5.5);
    EXPECT_DOUBLE_EQ(with.grade_upkeep(true), 2.0);
    EXPECT_DOUBLE_EQ(with.grade_upkeep(false), 1.0);
    EXPECT_DOUBLE_EQ(with.level_height(0), 0.0);  // whatever the file says
    EXPECT_DOUBLE_EQ(with.level_height(1), 6.5);
    EXPECT_DOUBLE_EQ(with.level_height(-1), -9.0);
    // Not in the file, so it falls back to 7 m per level: 2 * 7 = 14. The 6.5 given for level 1
    // does not change that step.
    EXPECT_DOUBLE_EQ(with.level_height(2), 14.0);

    const auto without = parse(R"({"types": [{"id": "a", "code": 1}]})");
    EXPECT_DOUBLE_EQ(without.level_height(-1), -7.0);
    EXPECT_DOUBLE_EQ(without.level_height(2), 14.0);
    EXPECT_DOUBLE_EQ(without.grade_cost(false), 1.0);
    EXPECT_DOUBLE_EQ(without.grade_upkeep(true), 1.0);
    // This goes by the width of 7, not by the full width of 11.
    EXPECT_DOUBLE_EQ(without.max_width(), 7.0);

    EXPECT_EQ(RoadTypes::level_name(RoadLevel{-1}), "Tunnel");
    EXPECT_EQ(RoadTypes::level_name(RoadLevel{0}), "Ground");
    EXPECT_EQ(RoadTypes::level_name(RoadLevel{1}), "Raised");
    EXPECT_EQ(RoadTypes::level_name(RoadLevel{2}), "High");
    // Levels outside -1..2 have no name of their own and read as "Ground".
    EXPECT_EQ(RoadTypes::level_name(RoadLevel{3}), "Ground");
    EXPECT_EQ(RoadTypes::level_name(RoadLevel{-2}), "Ground");
}

TEST(RoadTypes, LaneRowsOfAFreshSegment) {
    const RoadType& road4 = *RoadTypes::get_type("road4");
    // Not const, since the test edits this copy below to see whether the change reaches rows
    // handed out by other calls.
    auto first = RoadTypes::lanes_dict(road4);
    const auto second = RoadTypes::lanes_dict(road4);
    ASSERT_TRUE(first.is_array());
    ASSERT_EQ(first.size(), 4u);
    int forward = 0;
    for (const auto& row : first) forward += row.at("dir") == "forward" ? 1 : 0;
    EXPECT_EQ(forward, 2);
    first[0]["dir"] = "edited";
    EXPECT_EQ(second, RoadTypes::lanes_dict(road4));  // every call hands out its own copy
    EXPECT_NE(first, second);

    RoadType one_way;
    one_way.forward = 3;
    one_way.backward = 0;
    const auto plain = RoadTypes::lanes_dict(one_way);
    // With the second argument true, the rows are those of the same road seen from its other end:
    // directions swapped and order reversed.
    const auto flipped = RoadTypes::lanes_dict(one_way, true);
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(flipped.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plain[i].at("dir"), "forward");
        EXPECT_EQ(flipped[i].at("dir"), "backward");
        // Row i is paired with its mirror, so 0 goes with 2 and 1 with itself. The direction is
        // set back on a copy, and equality then shows that nothing else in the row differs.
        nlohmann::ordered_json back = flipped[2 - i];
        back["dir"] = "forward";
        EXPECT_EQ(back, plain[i]);  // the rows come back in reverse order
    }
}

}  // namespace
}  // namespace quarrow
