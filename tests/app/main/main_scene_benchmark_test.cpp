// The debug menu's way to the benchmark screen and Back to the map, as the
// game's own start-up wires it.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/bench/bench_scene.hpp"
#include "app/city/save/city_autosave.hpp"
#include "app/main/main_app.hpp"
#include "engine/core/user_data.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/menu_button.hpp"
#include "engine/scene/ui/popup_menu.hpp"
#include "tests/app/main/offscreen_game.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

TEST(MainSceneBenchmark, TheDebugMenuOpensTheBenchmarkAndBackReturnsToTheMap) {
    auto made = testing::open_offscreen_game({960, 600});
    ASSERT_TRUE(made.app) << made.error;
    MainApp& app = *made.app;
    for (int i = 0; i < 3; ++i) app.step(1.0 / 30.0);
    ASSERT_NE(app.scene().debug_button(), nullptr);

    app.scene().debug_button()->popup().id_pressed.emit(MainScene::BENCHMARK);
    // The player's city is written before the screen changes.
    EXPECT_TRUE(std::filesystem::exists(engine::UserData::dir() / CityAutosave::FILE_NAME));
    app.step(1.0 / 30.0);
    BenchScene* bench = app.bench_scene();
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(bench->options().sizes, (std::vector<std::int64_t>{25000, 50000, 100000}));
    EXPECT_FALSE(bench->options().vsync);
    EXPECT_FALSE(bench->options().device.adapter.empty());

    bench->back();
    app.step(1.0 / 30.0);
    EXPECT_EQ(app.bench_scene(), nullptr);
    auto* map = dynamic_cast<MainScene*>(app.tree().current_scene());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(&app.scene(), map);
    app.step(1.0 / 30.0);
    EXPECT_TRUE(map->started());
    // The map's debug menu leads to the benchmark again.
    EXPECT_NE(map->debug_button(), nullptr);
}

}  // namespace
}  // namespace quarrow
