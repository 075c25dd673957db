/*
 * Writes whole cities as save text or files and checks them byte by byte or section by section.
 * CitySave::prepare captures a city at one moment; join turns that capture into one text, while
 * write_prepared and the background job put the same bytes into a file by way of a temporary
 * beside it. The failure cases check that an existing save survives a refused or failed write. The
 * background case holds the pool's single worker back with a promise, so the city is sure to
 * change between capture and writing.
 */
#include <cmath>
#include <ctime>
#include <functional>
#include <future>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_migrations.hpp"
#include "app/city/save/save_sections.hpp"
#include "engine/core/files.hpp"
#include "engine/core/worker_pool.hpp"
#include "tests/app/city/growing_city.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

using Json = CitySave::Json;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The exact opening of a save. Comparing it as text fixes the order of the leading keys, the
// absence of spaces, and "network" as the first section, which a comparison of parsed JSON would
// not show in full.
constexpr std::string_view HEAD = R"({"format":"tollmere.quarrow.save","version":16,"fixed_bits":16,"sections":{"network":)";

// A failed read gives its error in angle brackets instead of stopping, so a comparison with the
// expected content fails and prints the reason.
std::string file_text(const std::filesystem::path& path) {
    auto read = engine::Files::read_text(path);
    return read.text.value_or("<" + read.error + ">");
}

// The names come out in file order because Json keeps the order of its keys.
std::vector<std::string> section_names(const std::string& text) {
    std::vector<std::string> out;
    const Json data = Json::parse(text);
    for (const auto& [name, section] : data["sections"].items()) out.push_back(name);
    return out;
}

// Two saves of one city may fall in different seconds. Setting the time to 0 in both texts leaves
// only real differences.
std::string without_time(const std::string& text) {
    return std::regex_replace(text, std::regex(R"("saved_unix":\d+)"), R"("saved_unix":0)");
}

// The city a new game starts with, as the main scene makes it: a generated
// hilly map joined to the outside.
struct StartedCity {
    // The member is constructed before the constructor's body runs, so City's own constructor
    // finishes before the data files are loaded.
    City city;
    StartedCity() {
        City::load_data_files();
        city.set_terrain(CityTerrain::generate(20260101));
        (void)city.add_outside_connection();
    }
};

TEST(CitySaveWrite, AStartedCityWritesEverySectionInOrder) {
    StartedCity started;
    // A field with something in it, so that every optional section is due.
    started.city.fields.add_source(0, {10.0, 10.0}, 1000);
    started.city.fields.step(0, true);
    // The simulation is null here, and the tick is expected as 0 further down. The fixed time 1234
    // makes the "meta" section predictable.
    const std::string text = CitySave::to_text(started.city, nullptr, SaveCamera{1.5, -2.0, 0.25, 0.5, 300.0}, 1234);
    ASSERT_TRUE(text.starts_with(HEAD)) << text.substr(0, 120);
    EXPECT_TRUE(text.ends_with("}}\n"));
    // The first space or line feed must be the last character, which proves there is none earlier.
    EXPECT_EQ(text.find_first_of(" \n"), text.size() - 1) << "compact: no spaces, one line feed";

    std::vector<std::string> all;
    for (const SaveSections::Row* row : SaveSections::write_order()) all.emplace_back(row->name);
    // The four optional sections (fields, outside, terrain and camera) are due here, on top of the
    // 22 that a bare city writes.
    ASSERT_EQ(all.size(), 26u);
    ASSERT_FALSE(started.city.fields.is_empty());
    EXPECT_THAT(section_names(text), ElementsAreArray(all));

    const Json data = Json::parse(text);
    const Json& s = data["sections"];
    // Camera numbers are stored in fixed point: 1.5 * 65536 = 98304 and 300 * 65536 = 19660800.
    // The second one, -2.0, is expected as 131072, which is +2.0, so its sign is turned on the way
    // into the save.
    EXPECT_EQ(s["camera"], Json::parse(R"({"x":98304,"y":131072,"yaw":16384,"pitch":32768,"dist":19660800})"));
    EXPECT_EQ(s["meta"], (Json{{"app", "Quarrow"}, {"app_version", CitySave::app_version()}, {"saved_unix", 1234}}));
    EXPECT_EQ(s["sim"], (Json{{"seed", started.city.growth_seed}, {"tick", 0}}));
    EXPECT_EQ(s["economy"], (Json{{"money", City::START_MONEY}, {"carry", 0}}));
    // A zone cell of 4.0 in fixed point: 4 * 65536 = 262144.
    EXPECT_EQ(s["zones"]["cell"], 262144);
    EXPECT_EQ(s["terrain"], started.city.terrain.to_save());
    // A new city's water works are what an older save's are migrated to.
    EXPECT_EQ(s["water"], SaveMigrations::v5_to_v6(Json{{"sections", Json::object()}})["sections"]["water"]);
    // The network is the road graph's own text, unchanged.
    EXPECT_NE(text.find(R"("network":)" + started.city.network.to_json() + ","), std::string::npos);
}

TEST(CitySaveWrite, AFlatCityWithoutBuildingsWritesTheAlwaysSections) {
    City city;
    const std::string text = CitySave::to_text(city);
    ASSERT_TRUE(text.starts_with(HEAD));
    const std::vector<std::string> names = section_names(text);
    // One less or more here means that a section changed between being written unconditionally and
    // being optional.
    EXPECT_EQ(names.size(), 22u);
    for (const char* optional : {"fields", "outside", "terrain", "camera"}) {
        EXPECT_THAT(names, ::testing::Not(::testing::Contains(optional)));
    }

    // Taken by value, because the parsed document is a temporary that is gone after this
    // statement.
    const Json b = Json::parse(text)["sections"]["buildings"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : b.items()) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAreArray({"count", "next_id", "ids", "centre", "front", "size", "height", "zone",
                                        "style", "density", "level", "homes", "jobs"}));
    EXPECT_EQ(b["count"], 0);
    EXPECT_EQ(b["next_id"], 1);
    for (const auto& [key, value] : b.items()) {
        // "count" and "next_id" are plain numbers; the other entries are packed columns, each an
        // object with its own count.
        if (!value.is_object()) continue;
        EXPECT_EQ(value["count"], 0) << key;
        EXPECT_EQ(value["codec"], "raw") << key;
        EXPECT_EQ(value["chunks"], Json::array()) << key;
    }
    // No time was passed to to_text, so the current one is expected, with a minute's slack for a
    // slow machine.
    const auto saved = std::stoll(Json::parse(text)["sections"]["meta"]["saved_unix"].dump());
    EXPECT_NEAR(static_cast<double>(saved), static_cast<double>(std::time(nullptr)), 60.0);
}

TEST(CitySaveWrite, NumbersAsTheSaveWritesThem) {
    // Reals are written with up to 17 significant digits, enough to restore any double exactly,
    // which is why 0.1 becomes 0.10000000000000001. A whole real such as 2.0 loses its point. The
    // smallest int64_t is spelled as a subtraction because its positive digits do not fit a long
    // long literal.
    const std::vector<std::pair<Json, std::string>> cases{
        {Json(4), "4"},
        {Json(-9223372036854775807LL - 1), "-9223372036854775808"},
        {Json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {Json(2.0), "2"},
        {Json(0.1), "0.10000000000000001"},
        {Json(-1.0 / 3.0), "-0.33333333333333331"},
        {Json(1e300), "1.0000000000000001e+300"},
        {Json::parse(R"({"b":[1,2.5,true,null],"a":{"q\"":"é\n"}})"), R"({"b":[1,2.5,true,null],"a":{"q\"":"é\n"}})"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(CitySave::stringify(value), text);
        // Json compares numbers by value, so the integer 2 read back still equals the real 2.0.
        EXPECT_EQ(Json::parse(CitySave::stringify(value)), value);
    }
}

// The city keeps growing after prepare; the job writes it as it was then,
// streaming the late sections into the file, byte for byte what join gives
// and what save writes.
TEST(CitySaveWrite, ABackgroundSaveWritesTheCityAsPrepared) {
    GrowingCity g(20260101);
    g.grow_past(200, 6000);
    ASSERT_GT(g.city.building_count(), 10u);
    testing::TempDir dir;
    const auto path = dir.path() / "city.json";
    // This file is the reference: it is written before the city moves on, from the same state that
    // the background save captures below.
    ASSERT_TRUE(CitySave::save(path, g.city, &g.sim).ok());
    const std::string saved = file_text(path);
    const Json households = Json::parse(saved)["sections"]["households"];
    // The households go as plain columns and come out as their section.
    EXPECT_NE(saved.find(R"("households":)" + CitySave::stringify(g.city.households.to_dict()) + ","),
              std::string::npos);

    // The pool's one worker is held up until the city has moved on.
    engine::WorkerPool pool(1);
    // Declared after the pool and so destroyed before it. If an ASSERT returns early, the broken
    // promise makes wait() return, and the worker is not left held while the pool is destroyed.
    std::promise<void> moved_on;
    // The first task occupies the only worker, so the save queued behind it cannot start. The
    // future is shared because a plain one cannot be copied, and the lambda would then be
    // move-only.
    pool.add("hold", [held = moved_on.get_future().share()] { held.wait(); });
    const auto background = dir.path() / "background.json";
    auto job = CitySave::save_in_background(background, g.city, &g.sim, std::nullopt, pool);
    g.run(400);
    // If the households had stayed the same, a job that wrote the live city instead of the
    // captured one would pass unnoticed.
    EXPECT_NE(g.city.households.to_dict(), households) << "the test needs a changing city";
    // The zone cells go to the worker shared: a paint after prepare copies them.
    const std::vector<std::int32_t> zones = g.city.zones_array();
    const std::vector<std::int32_t> vacant = g.city.vacant_plots();
    ASSERT_FALSE(vacant.empty());
    EXPECT_TRUE(g.city.paint_zone(vacant, Zone::INDUSTRIAL).ok);
    EXPECT_NE(g.city.zones_array(), zones) << "the test needs painted zones";
    // The worker is still held, so a finished job here would mean that the save did not wait for
    // the pool.
    EXPECT_FALSE(job->done());
    // The worker is released only after the growth and the painting, so the file is written while
    // the live city differs from the captured one.
    moved_on.set_value();
    EXPECT_TRUE(job->finish().ok()) << job->error.error;
    EXPECT_TRUE(job->done());
    EXPECT_EQ(without_time(file_text(background)), without_time(saved));

    // With the time fixed at 77 and a single capture used for both ways of writing, the bytes can
    // be compared without masking the time.
    const CitySave::Prepared prepared = CitySave::prepare(g.city, &g.sim, std::nullopt, 77);
    ASSERT_TRUE(CitySave::write_prepared(background, prepared).ok());
    EXPECT_EQ(file_text(background), CitySave::join(prepared));
    EXPECT_FALSE(engine::Files::exists(engine::Files::temp_path_for(background)));
}

TEST(CitySaveWrite, AFailedWriteKeepsTheOldSaveAndLeavesNoTemporary) {
    City city;
    // Each setup puts an obstacle in a fresh folder and returns the path to save to. The flag
    // tells whether the obstacle also stops root.
    struct Case {
        const char* what;
        bool stops_root;
        std::function<std::filesystem::path(const std::filesystem::path&)> setup;
    };
    const std::vector<Case> cases{
        {"a folder that is not there", true, [](const std::filesystem::path& d) { return d / "gone" / "city.json"; }},
        {"a folder in the temporary file's place", true,
         [](const std::filesystem::path& d) {
             // The directory has the name that the temporary file would get, so no file can be
             // opened there.
             std::filesystem::create_directory(d / "city.json.tmp");
             return d / "city.json";
         }},
        {"a folder that cannot be written", false,
         [](const std::filesystem::path& d) {
             ::chmod(d.c_str(), 0555);
             return d / "city.json";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stops_root && ::geteuid() == 0) continue;  // permission bits do not stop root
        // A new folder for each case keeps the obstacle of one from affecting the next.
        testing::TempDir dir;
        const auto old = dir.path() / "city.json";
        // The old save is written before setup, because a folder without write permission would
        // refuse it.
        ASSERT_TRUE(engine::Files::write_text_atomic(old, "old save").ok());
        const auto path = c.setup(dir.path());
        const engine::FileStatus written = CitySave::save(path, city);
        engine::WorkerPool pool(1);
        // finish() waits for the job, so both attempts are over before the permissions are
        // restored. They must be restored, since files cannot be removed from a folder without
        // write permission.
        const engine::FileStatus background = CitySave::save_in_background(path, city, nullptr, {}, pool)->finish();
        ::chmod(dir.path().c_str(), 0755);
        for (const auto& status : {written, background}) {
            EXPECT_THAT(status.error, HasSubstr("Can't create " + engine::Files::temp_path_for(path).string()));
        }
        EXPECT_EQ(file_text(old), "old save");
        // A check for mere existence would fail in the second case, where a directory rightly
        // still stands under this name.
        EXPECT_FALSE(std::filesystem::is_regular_file(engine::Files::temp_path_for(path)));
    }
}

// A number without a JSON form stops the save before the file is touched.
TEST(CitySaveWrite, ANumberThatIsNotFiniteIsRefused) {
    testing::TempDir dir;
    const auto path = dir.path() / "city.json";
    ASSERT_TRUE(engine::Files::write_text_atomic(path, "old save").ok());

    City city;
    // The NaN is the second entry of "arms", so the error gives the path /designs/5/arms/1,
    // counted from the top of the "junctions" section.
    city.junction_designs["5"] = Json{{"arms", Json::array({1.0, std::nan("")})}};
    const CitySave::Prepared prepared = CitySave::prepare(city);
    EXPECT_EQ(prepared.error,
              "The city was not saved: its \"junctions\" section holds a number that is not finite (at /designs/5/arms/1).");
    // A capture with an error joins to an empty text, and save reports the same error.
    EXPECT_EQ(CitySave::join(prepared), "");
    EXPECT_EQ(CitySave::save(path, city).error, prepared.error);

    // A late section is checked on the writer's side, before the file opens.
    CitySave::Prepared late;
    // The capture is put together by hand, so prepare never sees the bad numbers and the writing
    // side has to find them.
    late.sections.emplace_back("network", std::string("{}"));
    SaveLate households;
    households.add("layout", 1);
    households.add_column("age", std::vector<uint8_t>{1, 2});
    SaveLate field;
    field.add("default", std::numeric_limits<double>::infinity());
    households.add_object("fields", std::move(field));
    late.sections.emplace_back("households", std::move(households));
    // Two sections are now bad. The message names "households", the first in order, and "zones"
    // shows up only once that one is removed.
    late.sections.emplace_back("zones", Json{{"cells", {1, 2, std::nan("")}}});
    EXPECT_THAT(CitySave::write_prepared(path, late).error, HasSubstr("\"households\" section"));
    engine::WorkerPool pool(1);
    // The job gets its own copy, because the capture is changed and used again below.
    CitySave::SaveJob job(path, CitySave::Prepared(late), pool);
    EXPECT_THAT(job.finish().error, HasSubstr("(at /fields/default)"));
    // Index 1 is "households"; "network" at index 0 stays.
    late.sections.erase(late.sections.begin() + 1);
    EXPECT_EQ(CitySave::write_prepared(path, late).error,
              "The city was not saved: its \"zones\" section holds a number that is not finite (at /cells/2).");
    EXPECT_EQ(CitySave::join(late), "");

    EXPECT_EQ(file_text(path), "old save");
    EXPECT_FALSE(engine::Files::exists(engine::Files::temp_path_for(path)));
}

}  // namespace
}  // namespace quarrow
