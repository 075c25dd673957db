// The save as the proof of the game: a city grown in the main scene, saved
// and loaded into a fresh game, saves the same bytes and runs on exactly as
// the original; and the same seed with the same edits saves the same bytes
// whether the traffic is solved on one thread or on every core.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/city/save/city_save.hpp"
#include "engine/core/stable_hash.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/ui/gui.hpp"
#include "knotwork/city_traffic.hpp"
#include "tests/app/city/growing_city.hpp"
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

// A game's whole state as one number: what the state hash of the growth tests
// reads, the save (at a fixed moment) and the traffic's flows, which the save
// does not hold.
std::uint64_t game_state(MainScene& s) {
    engine::StableHasher h;
    add_city_state(h, s.city, s.sim);
    h.add(CitySave::to_text(s.city, &s.sim, std::nullopt, SAVED_AT));
    h.add(s.city.traffic ? s.city.traffic->get_flow_hash() : 0);
    return h.digest();
}

TEST_F(MainSceneTest, AGrownCitySavedAndLoadedIntoAFreshGameSavesTheSameBytesAndRunsOnAsTheOriginal) {
    open();
    // The assignments run on the main thread in both games, so that they are
    // adopted at the same ticks (a worker's is adopted when it is found done).
    scene_->flows.threaded = false;
    GrownScene grown(*scene_);
    grown.grow(4000);
    ASSERT_FALSE(HasFatalFailure());
    City& city = scene_->city;

    // The city holds a little of everything a save carries.
    std::set<std::string> types;
    bool raised = false, tunnel = false;
    for (const knotwork::SegmentId id : city.segment_ids()) {
        types.insert(city.segment_type(id).id);
        raised = raised || city.segment_grade(id)[1] > 0.0;
        tunnel = tunnel || city.segment_grade(id)[2] > 0.0;
    }
    EXPECT_EQ(types, (std::set<std::string>{"footpath", "highway", "motorway", "oneway2", "ramp", "road2", "road4", "road6"}));
    EXPECT_TRUE(raised && tunnel);
    std::set<int> levels(city.buildings.level.begin(), city.buildings.level.end());
    EXPECT_EQ(levels, (std::set<int>{1, 2, 3}));
    EXPECT_GT(city.population(), 0);
    EXPECT_EQ(city.power.totals().unpowered, 0);
    EXPECT_FALSE(city.move_ins.vans.empty());
    EXPECT_GT(city.construction.count(), 0);
    EXPECT_FALSE(city.budget.loans.empty());
    EXPECT_GT(city.progression.reached_count(), 0u);
    EXPECT_FALSE(city.junction_controls.to_dict().at("nodes").empty());
    EXPECT_EQ(city.lines.lines.size(), 1u);
    EXPECT_GT(city.stats.to_dict().at("count").get<int>(), 0);

    const SaveCamera camera{12.5, -40.25, 0.5, 0.75, 300.0};
    const std::string text = CitySave::to_text(city, &scene_->sim, camera, SAVED_AT);

    OtherGame fresh(2);
    MainScene& other = *fresh.scene;
    other.flows.threaded = false;
    other.city.lines.set_garages(&grown.garage);
    const CitySave::LoadResult r = CitySave::apply(text, other.city, &other.sim);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.camera, camera);
    const std::string again = CitySave::to_text(other.city, &other.sim, r.camera, SAVED_AT);
    EXPECT_EQ(difference(again, text), "");

    // A save holds the city, not what is worked out from it again: the
    // traffic's assignment (with the walkers and bus riders it leaves) and the
    // goods deliveries start afresh on a load, the first tick collecting
    // before the first assignment. The original takes its own save back too,
    // so both go on from a load; from there they run the same.
    ASSERT_TRUE(CitySave::apply(text, city, &scene_->sim).ok);
    EXPECT_EQ(difference(CitySave::to_text(city, &scene_->sim, camera, SAVED_AT), text), "");
    grown.run(2000);
    GrownScene(other).run(2000);
    EXPECT_EQ(other.city.tick_count, city.tick_count);
    EXPECT_EQ(game_state(other), game_state(*scene_));
    EXPECT_EQ(difference(CitySave::to_text(other.city, &other.sim, camera, SAVED_AT),
                         CitySave::to_text(city, &scene_->sim, camera, SAVED_AT)), "");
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
