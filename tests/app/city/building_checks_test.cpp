#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_occupancy.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "engine/core/rng.hpp"
#include "plots_fixtures.hpp"

namespace quarrow {
namespace {

using namespace plots_fixtures;

// A house with its door `door` metres from the centre line of the road its
// plot lines (plot 0 of a road along the x axis, whose front edge stands half
// the road's width plus 3 m from the line).
BuildingId house_with_door_at(City& city, std::int32_t plot, double road_width, double door) {
    const std::int32_t one[] = {plot};
    (void)city.paint_zone(one, City::RESIDENTIAL);
    City::BuildingOrder wanted = house();
    wanted.yard = door - (road_width / 2.0 + CityPlots::PAVE + CityPlots::SETBACK);
    return city.add_building(plot, wanted);
}

TEST(BuildingChecks, DoorReachDependsOnTheWidestRoadType) {
    for (const char* type : {"road2", "road4"}) {
        City city;
        lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}}, type);
        const double w = RoadTypes::get_type(type)->width;
        const double limit = w / 2.0 + 2.0 + 1.0 + 3.0 + (RoadTypes::max_width() - w) / 2.0;
        const BuildingId in = house_with_door_at(city, 0, w, limit - 0.1);
        const BuildingId out = house_with_door_at(city, 4, w, limit + 0.1);
        ASSERT_NE(in.value(), 0);
        ASSERT_NE(out.value(), 0);
        // A whole re-index checks every building (a paint checks only those
        // over the cells it painted).
        ASSERT_TRUE(city.restore(city.snapshot())) << city.restore_error();
        EXPECT_NE(city.buildings.row(in), -1) << type;
        EXPECT_EQ(city.buildings.row(out), -1) << type;
    }
}

TEST(BuildingChecks, ARoadOverTheBoxRemovesTheBuilding) {
    City city;
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const BuildingId id = house_on(city, 0);
    int changes = 0;
    city.buildings_changed.connect([&] { ++changes; });
    // A dead end reaching into the house: its door still reaches the street.
    lay_road(city, {{-42.0, 60.0}, {-42.0, 18.0}});
    EXPECT_EQ(city.buildings.row(id), -1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(city.building_count(), 0u);
}

TEST(BuildingChecks, RemovingTheRoadRemovesItsBuildingsUnlessAFootpathServes) {
    City city;
    const std::int64_t street = lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const std::int64_t lane = lay_road(city, {{200.0, 0.0}, {300.0, 0.0}});
    const BuildingId kept = house_on(city, plot_at(city, {-42.0, 15.5}));
    const BuildingId lost = house_on(city, plot_at(city, {208.0, 15.5}));
    ASSERT_NE(kept.value(), 0);
    ASSERT_NE(lost.value(), 0);
    // A footpath 8 m beyond the road, 16 m from the first house's door.
    lay_road(city, {{-60.0, -8.0}, {60.0, -8.0}}, "footpath");
    ASSERT_EQ(city.building_count(), 2u);

    ASSERT_TRUE(city.remove_segment(knotwork::SegmentId(lane)).ok);
    EXPECT_EQ(city.buildings.row(lost), -1);  // its plot went with the road
    EXPECT_EQ(plot_at(city, {208.0, 15.5}), -1);
    ASSERT_TRUE(city.remove_segment(knotwork::SegmentId(street)).ok);
    EXPECT_NE(city.buildings.row(kept), -1);
    EXPECT_EQ(city.building_count(), 1u);
}

TEST(BuildingChecks, LocalEditsInAStreetGridKeepTheOccupancyOfAFullUpdate) {
    // A grid of many plot blocks: dead ends added into blocks (the longer
    // ones through the houses there) and removed again, each edit checked
    // against the occupancy worked out afresh for all plots.
    constexpr int LINES = 16;
    constexpr double BLOCK = 48.0;
    const double lo = -BLOCK * (LINES - 1) / 2.0;
    City city;
    for (int k = 0; k < LINES; ++k) {
        const double c = lo + k * BLOCK;
        lay_road(city, Line{{lo, c}, {-lo, c}});
        lay_road(city, Line{{c, lo}, {c, -lo}});
    }
    std::vector<std::int32_t> all(city.plots->count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    (void)city.paint_zone(all, City::RESIDENTIAL);
    const std::vector<std::int32_t> vacant = city.vacant_plots();
    for (std::size_t k = 0; k < vacant.size(); k += 2) city.add_building(vacant[k], house());
    ASSERT_GE(city.plots->block_count(), 4u);
    const std::size_t built = city.building_count();

    auto expect_full_occupancy = [&city](int step) {
        CityOccupancy fresh;
        fresh.update(city);
        ASSERT_EQ(fresh.plots().size(), city.plots->count());
        std::vector<std::int32_t> free;
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            const auto plot = static_cast<std::int32_t>(i);
            ASSERT_EQ(city.plot_building(plot), fresh.at(plot)) << "step " << step << " plot " << i;
            if (fresh.at(plot).is_none() && city.plot_zone(plot) != City::NONE) free.push_back(plot);
        }
        ASSERT_EQ(city.vacant_plots(), free) << "step " << step;
    };
    engine::Rng rng(11);
    for (int step = 0; step < 24; ++step) {
        const int x = static_cast<int>(rng.below(LINES - 1));
        const int y = static_cast<int>(rng.below(LINES - 1));
        const glm::dvec2 from{lo + x * BLOCK + BLOCK / 2.0, lo + y * BLOCK};
        const double into = step % 3 == 0 ? 40.0 : 20.0;
        const City::EditResult added = city.add_road(Line{from, from + glm::dvec2{0.0, into}});
        ASSERT_TRUE(added.ok) << added.error;
        ASSERT_FALSE(city.plots->full);
        ASSERT_NO_FATAL_FAILURE(expect_full_occupancy(step));
        for (const knotwork::SegmentId id : added.segments) ASSERT_TRUE(city.remove_segment(id).ok);
        ASSERT_NO_FATAL_FAILURE(expect_full_occupancy(step));
    }
    EXPECT_LT(city.building_count(), built);  // the long dead ends took houses
    EXPECT_GT(city.building_count(), built / 2);
}

TEST(AccessNodes, CachedUntilALineNearItChanges) {
    City city;
    EXPECT_FALSE(city.take_moved_building_nodes().has_value());  // a new city: everything moved
    const auto none = city.take_moved_building_nodes();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const BuildingId id = house_on(city, 0);
    const knotwork::NodeId node = city.building_node(id);
    ASSERT_NE(node, knotwork::NodeId(0));
    EXPECT_EQ(city.node_position(node), glm::dvec2(-50.0, 0.0));
    city.take_moved_building_nodes();

    // A road far away: the house keeps its node, nothing moved.
    lay_road(city, {{500.0, 0.0}, {600.0, 0.0}});
    EXPECT_EQ(city.building_node(id), node);
    EXPECT_EQ(city.take_moved_building_nodes(), (std::map<BuildingId, knotwork::NodeId>{}));

    // A crossing splits the street: the node is worked out again, and the
    // house still reaches the street through the same end.
    lay_road(city, {{0.0, -40.0}, {0.0, 40.0}});
    EXPECT_EQ(city.take_moved_building_nodes(), (std::map<BuildingId, knotwork::NodeId>{{id, node}}));
    EXPECT_EQ(city.building_node(id), node);

    // A full re-index: everything counts as moved once.
    ASSERT_TRUE(city.restore(city.snapshot()));
    EXPECT_FALSE(city.take_moved_building_nodes().has_value());
    EXPECT_EQ(city.building_node(id), node);

    // A building that is gone has no node, cached or not.
    city.remove_building(id);
    EXPECT_EQ(city.building_node(id), knotwork::NodeId(0));
    EXPECT_EQ(city.building_node(City::OUTSIDE_BUILDING), knotwork::NodeId(0));
}

TEST(AccessNodes, FallBackToTheNearestNodeUntilTheNextRoadChange) {
    City city;
    const BuildingId far = city.buildings.add({.centre = {0.0, 300.0}, .front = {0.0, -1.0}, .size = {10.0, 12.0}, .height = 6.0, .zone = City::RESIDENTIAL, .homes = 4});
    EXPECT_EQ(city.building_node(far), knotwork::NodeId(0));  // no node at all
    lay_road(city, {{-50.0, 0.0}, {50.0, 0.0}});
    const knotwork::NodeId first = city.building_node(far);
    ASSERT_NE(first, knotwork::NodeId(0));
    EXPECT_EQ(first, TrafficDemand::nearest_node(city, {0.0, 300.0}));
    // A road change anywhere resolves the far building again. (The new road
    // stays beyond the reach of the building check: the house has no zone.)
    lay_road(city, {{-20.0, 338.0}, {80.0, 338.0}});
    ASSERT_NE(city.buildings.row(far), -1);
    const knotwork::NodeId now = city.building_node(far);
    EXPECT_EQ(city.node_position(now), glm::dvec2(-20.0, 338.0));
}

TEST(AccessNodes, AnEditOfManyLinesForgetsEverything) {
    City city;
    for (int k = 0; k < 35; ++k) lay_road(city, {{-170.0 + 10.0 * k, -20.0}, {-170.0 + 10.0 * k, 20.0}});
    const BuildingId far = city.buildings.add({.centre = {0.0, 300.0}, .front = {0.0, -1.0}, .size = {10.0, 12.0}, .height = 6.0, .zone = City::RESIDENTIAL, .homes = 4});
    ASSERT_NE(city.building_node(far), knotwork::NodeId(0));
    city.take_moved_building_nodes();
    lay_road(city, {{500.0, 0.0}, {600.0, 0.0}});
    EXPECT_TRUE(city.take_moved_building_nodes().has_value());
    city.building_node(far);
    // One road across all of them splits every one.
    lay_road(city, {{-180.0, 0.0}, {180.0, 0.0}});
    EXPECT_FALSE(city.take_moved_building_nodes().has_value());
}

}  // namespace
}  // namespace quarrow
