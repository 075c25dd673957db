// The city as the main scene runs it: the demand it shows, and the traffic
// through its own undo.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/main/main_scene.hpp"
#include "app/stats/city_stats.hpp"
#include "app/traffic/city_parking.hpp"
#include "app/ui/demand_bars.hpp"
#include "app/ui/top_strip.hpp"
#include "tests/app/main/main_scene_fixture.hpp"

namespace quarrow {
namespace {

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

}  // namespace
}  // namespace quarrow
