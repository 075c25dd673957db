#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/save/city_autosave.hpp"
#include "app/city/view/city_camera_rig.hpp"
#include "app/main/main_app.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/files.hpp"
#include "engine/scene/ui/confirmation_dialog.hpp"
#include "engine/scene/scene_tree.hpp"
#include "main_scene_fixture.hpp"

namespace quarrow {
namespace {

using engine::Files;

// The game as its start-up builds it, offscreen: a road is built, the
// system pauses the app or the window is closed, and the next start has the
// city back, the camera where it was.
TEST(MainSceneSave, ACityBuiltIsThereAtTheNextStart) {
    const struct {
        const char* what;
        Uint32 event;
    } cases[] = {{"closed", SDL_QUIT}, {"sent to the background", SDL_APP_WILLENTERBACKGROUND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Files::remove(CityAutosave::path()).ok());
        auto open = [] {
            MainApp::Options o;
            o.size = {640, 400};
            o.offscreen = true;
            o.vsync = false;
            o.scene.seeds = [] { return std::int64_t{7}; };
            return MainApp::open(std::move(o));
        };
        auto first = open();
        ASSERT_TRUE(first.app) << first.error;
        first.app->step(1.0 / 30.0);
        MainScene& scene = first.app->scene();
        const auto built = scene.history.run([&] {
            return scene.city.add_road(std::vector<glm::dvec2>{{-60.0, 40.0}, {60.0, 40.0}});
        });
        ASSERT_TRUE(built.ok) << built.error;
        const std::size_t segments = scene.city.segment_count();
        const std::int64_t money = scene.city.money;
        auto* orbit = scene.rig()->orbit();
        // Past the flat map's reach, within the hilly one's.
        orbit->target = {1200.0, -900.0, 0.25, 0.8, 250.0};
        const auto pose = orbit->target;
        EXPECT_FALSE(Files::exists(CityAutosave::path()));

        SDL_Event e{};
        e.type = c.event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        first.app->step(1.0 / 30.0);
        EXPECT_TRUE(Files::exists(CityAutosave::path()));
        first.app.reset();

        auto second = open();
        ASSERT_TRUE(second.app) << second.error;
        second.app->step(1.0 / 30.0);
        const MainScene& again = second.app->scene();
        EXPECT_EQ(again.city.segment_count(), segments);
        EXPECT_EQ(again.city.money, money);
        EXPECT_FALSE(again.city.terrain.flat());
        EXPECT_EQ(again.hud().status_text(), "");
        const auto& restored = again.rig()->orbit()->target;
        EXPECT_NEAR(restored.x, pose.x, 1e-4);
        EXPECT_NEAR(restored.z, pose.z, 1e-4);
        EXPECT_NEAR(restored.yaw, pose.yaw, 1e-4);
        EXPECT_NEAR(restored.dist, pose.dist, 1e-4);
    }
}

using MainSceneSaveTest = quarrow::testing::MainSceneTest;

// The clock of the autosave is real time: it runs on while the game is paused.
TEST_F(MainSceneSaveTest, FramesAtSpeedZeroSaveOnceAMinute) {
    open();
    scene_->set_speed(0);
    for (int i = 0; i < 119; ++i) frame(0.5);
    scene_->autosave().finish();
    EXPECT_FALSE(Files::exists(CityAutosave::path()));
    frame(0.5);
    scene_->autosave().finish();
    EXPECT_TRUE(Files::exists(CityAutosave::path()));
}

TEST_F(MainSceneSaveTest, ANewCityReplacesTheOldOneOnDiskAtOnce) {
    open();
    ASSERT_TRUE(road({-50.0, 40.0}, {50.0, 40.0}));
    ASSERT_TRUE(scene_->autosave().save_now().ok());
    scene_->confirm_new()->confirmed.emit();
    City saved;
    ASSERT_TRUE(CitySave::load_file(CityAutosave::path(), saved).ok);
    EXPECT_EQ(saved.segment_count(), scene_->city.segment_count());
    EXPECT_EQ(saved.growth_seed, scene_->city.growth_seed);
}

TEST_F(MainSceneSaveTest, LeavingForTheBenchmarkSavesFirst) {
    open();
    ASSERT_TRUE(road({-50.0, 40.0}, {50.0, 40.0}));
    bool saved_before = false;
    auto c = scene_->benchmark_requested.connect_scoped([&] { saved_before = Files::exists(CityAutosave::path()); });
    scene_->open_benchmark();
    EXPECT_TRUE(saved_before);
}

// An unreadable save at start is set aside, the player told for 10 s, and
// a new city begins; nothing is written until the next save.
TEST_F(MainSceneSaveTest, AnUnreadableSaveIsSetAsideAndANewCityStarts) {
    const engine::FakeClock clock(0, 1'800'000'000);
    ASSERT_TRUE(Files::write_text_atomic(CityAutosave::path(), "{}").ok());
    open();
    EXPECT_EQ(scene_->hud().status_text(),
              "This file is not a Quarrow save. Your old save is kept as city-unread-1800000000.json. "
              "A new city was started.");
    EXPECT_DOUBLE_EQ(scene_->hud().status_time(), MainScene::DAMAGED_SAVE_SECONDS);
    EXPECT_FALSE(scene_->city.terrain.flat());
    EXPECT_NE(scene_->city.outside_node(), knotwork::NodeId::none());
    for (int i = 0; i < 10; ++i) frame(1.0 / 30.0);
    EXPECT_FALSE(Files::exists(CityAutosave::path()));
    EXPECT_EQ(Files::read_text(CityAutosave::path().parent_path() / "city-unread-1800000000.json").text, "{}");
}

// A save's camera is taken within the camera's limits, whatever the file says.
TEST_F(MainSceneSaveTest, ASavedCameraOutsideTheLimitsIsBroughtInside) {
    City saved;
    ASSERT_TRUE(saved.add_road(std::vector<glm::dvec2>{{-50.0, 40.0}, {50.0, 40.0}}).ok);
    ASSERT_TRUE(CitySave::save(CityAutosave::path(), saved, nullptr, SaveCamera{9000.0, -12000.0, 20.0, 9.0, 1e9}).ok());
    open();
    EXPECT_EQ(scene_->city.segment_count(), saved.segment_count());
    const auto* orbit = scene_->rig()->orbit();
    const auto& t = orbit->target;
    EXPECT_EQ(t.pitch, knotwork::TrafficCameraView::MAX_PITCH);
    EXPECT_EQ(t.dist, MainScene::MAX_DIST);
    EXPECT_LE(std::hypot(t.x, t.z), orbit->max_radius + 1e-9);
    EXPECT_GT(std::hypot(t.x, t.z), orbit->max_radius - 1e-6);
    EXPECT_NEAR(t.yaw, std::remainder(20.0, 2.0 * std::numbers::pi), 1e-9);
    EXPECT_EQ(orbit->view, t);
}

// The city the scene starts on is prepared before its first frame
// (CitySim::prepare): a police station's coverage at its street is known
// before the clock has run a tick.
TEST_F(MainSceneSaveTest, ALoadedCitysServicesCoverageIsKnownBeforeTheFirstTick) {
    City saved;
    ASSERT_TRUE(saved.add_road(std::vector<glm::dvec2>{{-100.0, 0.0}, {100.0, 0.0}}).ok);
    const FacilityStore::Placed placed = saved.utilities.place(saved, "service.police_station", {0.0, 20.0});
    ASSERT_TRUE(placed.ok) << placed.error;
    ASSERT_TRUE(CitySave::save(CityAutosave::path(), saved, nullptr, std::nullopt).ok());
    open();
    const City& city = scene_->city;
    ASSERT_EQ(city.services.ids.size(), 1u);
    EXPECT_EQ(city.tick_count, 0);
    const std::int32_t police = city.services.service_index("police");
    std::int32_t best = 0;
    for (const knotwork::NodeId n : city.network.get_node_ids()) best = std::max(best, city.services.node_coverage(police, n));
    EXPECT_GT(best, 0);
}

}  // namespace
}  // namespace quarrow
