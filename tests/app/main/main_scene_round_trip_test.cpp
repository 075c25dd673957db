// The save as the proof of the game: the same seed with the same edits saves
// the same bytes whether the traffic is solved on one thread or on every core.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/city/save/city_save.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"
#include "tests/app/main/grown_scene.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using quarrow::testing::GrownScene;
using quarrow::testing::MainSceneTest;

constexpr std::int64_t SAVED_AT = 1767225600;  // the time of saving, the same in every text

// A second game beside the fixture's, opened as the fixture opens its own,
// on the terrain of its own seed.
struct OtherGame {
    explicit OtherGame(std::int64_t seed) {
        engine::DisplayInfo d;
        d.size = {1280, 720};
        d.safe_area = engine::Rect2(glm::vec2(0.0f), glm::vec2(d.size));
        tree.set_display(d);
        gui = std::make_unique<engine::ui::Gui>(tree);
        MainScene::Options o;
        o.seeds = [seed] { return seed; };
        auto s = std::make_unique<MainScene>(std::move(o));
        scene = s.get();
        tree.change_scene(std::move(s));
        tree.frame(0.0);
        gui->update();
    }
    engine::SceneTree tree;
    std::unique_ptr<engine::ui::Gui> gui;
    MainScene* scene = nullptr;
};

// Where two save texts part, with a little of each around it; empty when equal.
std::string difference(std::string_view a, std::string_view b) {
    if (a == b) return {};
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const std::size_t from = at < 60 ? 0 : at - 60;
    return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ":\n  " + std::string(a.substr(from, 120)) + "\n  " + std::string(b.substr(from, 120));
}

TEST_F(MainSceneTest, TheSameSeedAndEditsSaveTheSameBytesWithTheTrafficOnOneThreadOrOnEveryCore) {
    open();
    OtherGame every_core(1);
    MainScene& other = *every_core.scene;
    for (MainScene* s : {scene_, &other}) s->flows.threaded = false;
    scene_->flows.traffic->set_threads(1);
    other.flows.traffic->set_threads(0);
    GrownScene one(*scene_), many(other);
    one.grow(4400);
    many.grow(4400);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(scene_->city.tick_count, 5000);
    ASSERT_EQ(other.city.tick_count, 5000);
    EXPECT_GT(scene_->city.population(), 0);
    EXPECT_GT(scene_->flows.assigns, 0);
    EXPECT_EQ(difference(CitySave::to_text(other.city, &other.sim, std::nullopt, SAVED_AT),
                         CitySave::to_text(scene_->city, &scene_->sim, std::nullopt, SAVED_AT)), "");
}

}  // namespace
}  // namespace quarrow
