#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_autosave.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/user_data.hpp"
#include "engine/core/worker_pool.hpp"
#include "tests/app/city/plots_fixtures.hpp"
#include "tests/support/test_paths.hpp"

namespace quarrow {
namespace {

namespace fs = std::filesystem;
using engine::Files;

constexpr std::int64_t NOW = 1'800'000'000;  // the Unix seconds of every test
constexpr double FRAME = 0.125;              // s, a whole number of them makes a whole second

// A city with a street, its clock and its autosave in a fresh user-data folder.
class CityAutosaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::UserData::set_dir(dir_.path());
        city.set_terrain(CityTerrain());
        (void)plots_fixtures::lay_road(city, {{-100.0, 0.0}, {100.0, 0.0}});
        autosave.bind(city, &sim);
    }
    void TearDown() override {
        autosave.finish();
        engine::UserData::reset_dir();
    }

    static fs::path save() { return CityAutosave::path(); }
    static fs::path kept(const std::string& name) { return save().parent_path() / name; }
    static void put(const fs::path& path, const std::string& text) {
        ASSERT_TRUE(Files::write_text_atomic(path, text).ok());
    }
    static std::string text_of(const fs::path& path) { return Files::read_text(path).text.value_or("<none>"); }
    // What the save holds, loaded into a city of its own: its money, or -1.
    static std::int64_t saved_money() {
        City other;
        const CitySave::LoadResult r = CitySave::load_file(save(), other);
        return r.ok ? other.money : -1;
    }
    void frames(double seconds) {
        for (double t = 0.0; t + FRAME <= seconds + 1e-9; t += FRAME) autosave.step(FRAME);
    }

    quarrow::testing::TempDir dir_;
    engine::FakeClock clock_{0, NOW};
    engine::WorkerPool pool_{1};
    City city;
    CitySim sim{city};
    CityAutosave autosave{pool_};
};

TEST_F(CityAutosaveTest, SavesOnceAMinuteOfRealFramesAlsoWhilePaused) {
    sim.set_speed(0);
    frames(59.875);
    autosave.step(0.025);  // 59.9 s
    EXPECT_FALSE(autosave.saving());
    autosave.finish();
    EXPECT_FALSE(Files::exists(save()));
    EXPECT_NEAR(autosave.since_save(), 59.9, 1e-9);

    autosave.step(FRAME);  // past 60 s: one background save, the count from 0
    EXPECT_EQ(autosave.since_save(), 0.0);
    autosave.finish();
    ASSERT_TRUE(Files::exists(save()));
    EXPECT_EQ(saved_money(), city.money);

    ASSERT_TRUE(Files::remove(save()).ok());
    frames(59.875);
    autosave.finish();
    EXPECT_FALSE(Files::exists(save()));
}

// A pause while a background save is under way waits for it, then writes
// the city as it is now: the file ends up newer than the job's.
TEST_F(CityAutosaveTest, PauseWaitsForTheRunningSaveThenWritesAgain) {
    // The worker is held until a moment after the pause has begun, so the
    // background save is still queued when the pause comes.
    std::atomic<bool> held{true};
    struct Release {
        std::atomic<bool>& held;
        ~Release() { held = false; }
    } release{held};
    (void)pool_.add("hold", [&held] {
        while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    autosave.step(CityAutosave::INTERVAL);
    ASSERT_TRUE(autosave.saving());
    const std::int64_t before = city.money;
    city.money += 1234;

    std::thread later([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held = false;
    });
    autosave.app_paused();
    later.join();
    EXPECT_FALSE(autosave.saving());
    pool_.wait_all();  // a write still queued would land now
    EXPECT_EQ(saved_money(), before + 1234);
    city.money += 1;
    autosave.close_requested();
    EXPECT_EQ(saved_money(), before + 1235);
}

TEST_F(CityAutosaveTest, NoSaveIsAnEmptyAnswerAndMovesNothing) {
    EXPECT_EQ(autosave.load_latest(), "");
    const auto listed = Files::list_dir(save().parent_path());
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed.entries->empty());
}

TEST_F(CityAutosaveTest, UnreadableSaveIsSetAsideAndTheCityKept) {
    const std::size_t segments = city.segment_count();
    put(save(), "{}");
    EXPECT_EQ(autosave.load_latest(),
              "This file is not a Quarrow save. Your old save is kept as city-unread-1800000000.json. "
              "A new city was started.");
    EXPECT_FALSE(Files::exists(save()));
    EXPECT_EQ(text_of(kept("city-unread-1800000000.json")), "{}");
    EXPECT_EQ(city.segment_count(), segments);
    EXPECT_FALSE(autosave.guarding_unread());
    EXPECT_TRUE(autosave.save_now().ok());
    EXPECT_EQ(saved_money(), city.money);
}

// A second unreadable save in the same second takes a name of its own: the
// first kept file is never replaced.
TEST_F(CityAutosaveTest, TwoFailuresInOneSecondKeepBothFiles) {
    put(save(), "{}");
    (void)autosave.load_latest();
    put(save(), "[]");
    EXPECT_EQ(autosave.load_latest(),
              "The save file is damaged (not JSON: ). Your old save is kept as city-unread-1800000000-2.json. "
              "A new city was started.");
    EXPECT_EQ(text_of(kept("city-unread-1800000000.json")), "{}");
    EXPECT_EQ(text_of(kept("city-unread-1800000000-2.json")), "[]");
    EXPECT_FALSE(Files::exists(save()));
}

// When the folder will not let the unreadable save move, it stays where it
// is, the player is told, and no save writes over it until it is gone.
TEST_F(CityAutosaveTest, AnUnmovableUnreadableSaveIsNeverWrittenOver) {
    autosave.move_file = [](const fs::path&, const fs::path&) { return engine::FileStatus{"Can't move: refused"}; };
    put(save(), "{}");
    EXPECT_EQ(autosave.load_latest(),
              "This file is not a Quarrow save. Your old save could not be moved aside, so it stays as city.json "
              "and nothing is saved over it. A new city was started.");
    EXPECT_TRUE(autosave.guarding_unread());

    engine::LogCapture log;
    EXPECT_FALSE(autosave.save_now().ok());
    autosave.step(CityAutosave::INTERVAL);
    autosave.finish();
    EXPECT_EQ(text_of(save()), "{}");
    EXPECT_EQ(log.count(engine::Log::Level::WARNING), 2u);
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "City autosave failed: the unreadable save"));

    // The player took it away: saving goes on.
    ASSERT_TRUE(Files::remove(save()).ok());
    EXPECT_TRUE(autosave.save_now().ok());
    EXPECT_FALSE(autosave.guarding_unread());
    EXPECT_EQ(saved_money(), city.money);
}

TEST_F(CityAutosaveTest, TheCameraTargetGoesWithTheSave) {
    const SaveCamera pose{120.5, -64.25, 0.5, 0.75, 300.0};
    autosave.bind(city, &sim, {[&] { return pose; }, nullptr});
    ASSERT_TRUE(autosave.save_now().ok());

    City other;
    CitySim other_sim(other);
    CityAutosave again(pool_);
    std::optional<SaveCamera> restored;
    again.bind(other, &other_sim, {nullptr, [&](const SaveCamera& c) { restored = c; }});
    EXPECT_EQ(again.load_latest(), "");
    EXPECT_EQ(other.segment_count(), city.segment_count());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, pose);
}

TEST(CityAutosave, WithoutACityNothingIsWrittenNorLogged) {
    quarrow::testing::TempDir dir;
    engine::UserData::set_dir(dir.path());
    engine::WorkerPool pool(1);
    CityAutosave autosave(pool);
    engine::LogCapture log;
    EXPECT_EQ(autosave.save_now().error, CityAutosave::UNBOUND_ERROR);
    autosave.step(CityAutosave::INTERVAL);
    EXPECT_FALSE(autosave.saving());
    EXPECT_EQ(autosave.load_latest(), "");
    EXPECT_FALSE(Files::exists(CityAutosave::path()));
    EXPECT_EQ(log.entries().size(), 0u);
    engine::UserData::reset_dir();
}

}  // namespace
}  // namespace quarrow
