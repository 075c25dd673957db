// The city as the main scene runs it: the demand it shows, and the traffic
// through its own undo.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/stats/city_stats.hpp"
#include "app/traffic/city_flows.hpp"
#include "app/traffic/city_parking.hpp"
#include "app/ui/demand_bars.hpp"
#include "app/ui/top_strip.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

using engine::Key;
using quarrow::testing::MainSceneTest;

// One 10-job shop of medium density on a street without kerb parking: 6.5 of
// its jobs are lost to parking, so growth wants 12 shop jobs fewer (bar
// -0.600); the top strip and the statistics show that same demand.
TEST_F(MainSceneTest, TheTopStripAndTheStatisticsShowTheDemandGrowthUses) {
    open();
    City& city = scene_->city;
    ASSERT_TRUE(scene_->history.run([&] { return city.add_road(std::vector<glm::dvec2>{{-50.0, 0.0}, {50.0, 0.0}}, "road6"); }).ok);
    city.buildings.add({.centre = {0.0, 20.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 10, .density = City::MEDIUM});
    city.buildings_changed.emit();
    // The parking is recomputed once its areas are old enough.
    for (int i = 0; i < CityParking::EVERY; ++i) scene_->sim.tick();
    scene_->update_stats();

    const std::size_t shops = quarrow::slot(City::COMMERCIAL);
    EXPECT_EQ(scene_->sim.demand()[shops], -12);
    EXPECT_FLOAT_EQ(scene_->top_strip()->demand().values()[shops], -0.6F);
    EXPECT_EQ(CityStats::measure(city)[static_cast<std::size_t>(CityStats::index("demand_c"))], -600);
}

// The scene's own clock paints the fields from what the player builds: a
// road and a shop (beside the stub to the outside) feed noise and land value
// within one round of the diffusing fields, the shop's jobs at its cell.
TEST_F(MainSceneTest, TheScenesClockPaintsLandValueAndNoiseFromWhatIsBuilt) {
    open();
    City& city = scene_->city;
    ASSERT_TRUE(scene_->history.run([&] { return city.add_road(std::vector<glm::dvec2>{{-50.0, 0.0}, {50.0, 0.0}}); }).ok);
    city.buildings.add({.centre = {0.0, 20.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .jobs = 10});
    city.buildings_changed.emit();
    const auto sources = [&](const char* name) {
        std::int64_t s = 0;
        for (const std::int32_t v : city.fields.sources(city.fields.index(name))) s += v;
        return s;
    };
    const std::int64_t before = sources("land_value");
    for (std::size_t i = 0; i < city.fields.diffusing().size(); ++i) scene_->sim.tick();
    EXPECT_EQ(before, 0);
    EXPECT_GE(sources("noise"), 100 * 40);
    EXPECT_GE(sources("land_value"), 100 * 8 + 10 * 80);
    const int land = city.fields.index("land_value");
    EXPECT_EQ(city.fields.sources(land)[static_cast<std::size_t>(CityFields::at(CityFields::cell_of({0.0, 20.0})))], 10 * 80);
    EXPECT_GT(city.fields.value(land, {0.0, 20.0}), 0);
}

// The scene gives its simulation its budget of each frame and no more while
// it keeps pace: with every read of the clock 1 ms on (a tick far past the
// budget), a tick at speed 1 is spread over the frames until the next one is
// due, none running more than a few of its phases, and the ticks keep to
// game time.
TEST_F(MainSceneTest, ADearTickIsSpreadOverTheFramesUntilTheNextIsDue) {
    std::int64_t usec = 0;
    MainScene::Options o;
    o.sim_clock = [&usec] { return usec += 1000; };  // each read 1 ms on
    open(std::move(o));
    const City& city = scene_->city;
    scene_->set_speed(1);
    // Where the clock stands in its run of phases.
    const auto position = [&] {
        const int p = scene_->sim.ticking() ? scene_->sim.phase() : 0;
        return p == 0 ? city.tick_count * CitySim::PHASES : (city.tick_count - 1) * CitySim::PHASES + p;
    };
    constexpr double FRAME = 1.0 / 60.0;
    constexpr int FRAMES_A_TICK = 15;
    // The phase estimates learn the clock's times first.
    for (int i = 0; i < 10 * FRAMES_A_TICK; ++i) frame(FRAME);
    const std::int64_t ticks = city.tick_count;
    std::int64_t most = 0;
    for (int i = 0; i < 20 * FRAMES_A_TICK; ++i) {
        const std::int64_t before = position();
        frame(FRAME);
        most = std::max(most, position() - before);
    }
    EXPECT_LE(most, 3);
    EXPECT_NEAR(static_cast<double>(city.tick_count - ticks), 20.0, 1.0);
}

// Homes on a west street, jobs on an east one, and the link between them
// built through the undo history, the last step there, so that every
// commute drives it; assigned at once.
struct MainSceneTrafficTest : MainSceneTest {
    knotwork::SegmentId link;

    void start() {
        open();
        City& city = scene_->city;
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{-300.0, 0.0}, {-100.0, 0.0}}).ok);
        ASSERT_TRUE(city.add_road(std::vector<glm::dvec2>{{100.0, 0.0}, {300.0, 0.0}}).ok);
        // Zoned, the buildings stay through the checks of an undo.
        std::vector<std::int32_t> plots[2];
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            plots[city.plots->centre[i].x < 0.0 ? 0 : 1].push_back(static_cast<std::int32_t>(i));
        }
        ASSERT_TRUE(city.paint_zone(plots[0], City::RESIDENTIAL).ok);
        ASSERT_TRUE(city.paint_zone(plots[1], City::COMMERCIAL).ok);
        const auto r = scene_->history.run([&] { return city.add_road(std::vector<glm::dvec2>{{-100.0, 0.0}, {100.0, 0.0}}); });
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.segments.size(), 1u);
        link = r.segments.front();
        for (int i = 0; i < 4; ++i) {
            const double x = 190.0 + 30.0 * i;
            city.buildings.add({.centre = {-x, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = 20, .jobs = 0});
            city.buildings.add({.centre = {x, -12.0}, .front = {0.0, 1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 60});
        }
        city.buildings_changed.emit();
        CityHouseholds& h = city.households;
        h.ensure();
        for (BuildingId id : h.home_ids()) h.arrive(id, city.homes(id));
        h.match_all();
        scene_->flows.ensure_fresh();
    }
    // The live vehicles on the link's line, after a moment's driving around
    // a camera looking at `centre`.
    int on_the_links_line(glm::dvec2 centre) {
        CityFlows& flows = scene_->flows;
        (void)flows.follow_camera(centre, 100.0);
        (void)flows.advance(2.0);
        return static_cast<int>(std::count_if(flows.state.positions.begin(), flows.state.positions.end(), [](const glm::dvec3& p) {
            return std::abs(p.y) < 10.0 && std::abs(p.x) < 90.0;
        }));
    }
    // A lone street built after the undo: it is handed the link's id.
    void lone_street() {
        ASSERT_TRUE(road({-100.0, 200.0}, {100.0, 200.0}));
        const std::vector<knotwork::SegmentId>& ids = scene_->city.segment_ids();
        ASSERT_NE(std::find(ids.begin(), ids.end(), link), ids.end());
        EXPECT_DOUBLE_EQ(scene_->city.segment_line(link).front().y, 200.0);
    }
    double flow_on(knotwork::SegmentId id) const {
        const auto& traffic = scene_->city.traffic;
        if (!traffic || !traffic->is_assigned()) return 0.0;
        const auto f = traffic->get_segment_flow(id);
        return f ? f->forward.flow + f->backward.flow : 0.0;
    }
};

TEST_F(MainSceneTrafficTest, AnUndoTakesTheLiveVehiclesOffTheRemovedRoadAtOnce) {
    start();
    CityFlows& flows = scene_->flows;
    ASSERT_GT(flow_on(link), 0.0);
    ASSERT_GT(on_the_links_line({0.0, 0.0}), 0);

    press(Key::Z, {.ctrl = true});
    EXPECT_EQ(scene_->city.segment_count(), 3u);  // the outside connection and the two streets
    EXPECT_EQ(scene_->city.buildings.count(), 8u);  // buildings are not undone
    EXPECT_EQ(on_the_links_line({0.0, 0.0}), 0);
    lone_street();
    EXPECT_EQ(on_the_links_line({0.0, 200.0}), 0);
    // The next assignment is of the roads there are.
    flows.ensure_fresh();
    EXPECT_EQ(flow_on(link), 0.0);
    EXPECT_EQ(on_the_links_line({0.0, 200.0}), 0);
}

TEST_F(MainSceneTrafficTest, AJobBegunBeforeAnUndoIsDroppedNeverAdopted) {
    start();
    CityFlows& flows = scene_->flows;
    ASSERT_GT(flow_on(link), 0.0);
    const std::int64_t assigns = flows.assigns;
    // A mark: the next job starts within ASSIGN_EVERY ticks.
    scene_->city.households.changed.emit();
    for (int i = 0; i < CityFlows::ASSIGN_EVERY && !flows.assigning(); ++i) (void)flows.tick();
    ASSERT_TRUE(flows.assigning());

    press(Key::Z, {.ctrl = true});
    lone_street();
    bool adopted = false;
    for (int i = 0; i < CityFlows::ADOPT_MAX_TICKS && flows.assigning(); ++i) adopted = flows.tick();
    ASSERT_FALSE(flows.assigning());
    EXPECT_FALSE(adopted);
    EXPECT_EQ(flows.assigns, assigns);
    EXPECT_EQ(flow_on(link), 0.0);
    EXPECT_EQ(on_the_links_line({0.0, 200.0}), 0);

    // The next job is of the roads there are, and is adopted.
    for (int i = 0; i < CityFlows::ASSIGN_EVERY && !flows.assigning(); ++i) (void)flows.tick();
    ASSERT_TRUE(flows.assigning());
    for (int i = 0; i < CityFlows::ADOPT_MAX_TICKS && flows.assigning(); ++i) adopted = flows.tick();
    EXPECT_TRUE(adopted);
    EXPECT_EQ(flows.assigns, assigns + 1);
    ASSERT_NE(scene_->city.traffic, nullptr);
    EXPECT_EQ(flow_on(link), 0.0);
    EXPECT_EQ(on_the_links_line({0.0, 200.0}), 0);
}

}  // namespace
}  // namespace quarrow
