#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/traffic/city_parking.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {
namespace {

using knotwork::NodeId;

// Shops beside the east end of one road of the given type.
class ParkingCity : public ::testing::Test {
protected:
    // Answers the road's end nodes (west, east).
    std::vector<NodeId> road(double x0, double x1, std::string_view type) {
        const auto r = city.add_road(std::vector<glm::dvec2>{{x0, 0.0}, {x1, 0.0}}, type);
        EXPECT_TRUE(r.ok) << r.error;
        return r.nodes;
    }
    NodeId add(double x, City::Zone zone, std::int32_t jobs, City::Density density) {
        const std::int64_t id = city.buildings.add({.centre = {x, 14.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0},
                                                    .height = 6.0, .zone = zone, .jobs = jobs, .density = density}).value();
        city.buildings_changed.emit();
        return city.building_node(BuildingId(id));
    }

    // The lost jobs summed over the areas as they stand, in node order.
    double summed_lost() const {
        double lost = 0.0;
        for (const auto& [node, a] : city.parking.areas()) lost += static_cast<double>(a.shop_jobs) * (1.0 - a.ratio);
        return lost;
    }

    City city;
};

TEST_F(ParkingCity, MediumShopsWithoutKerbParkingFallShort) {
    const std::vector<NodeId> ends = road(-400.0, 400.0, "road6");
    ASSERT_EQ(ends.size(), 2u);
    const NodeId shop = add(390.0, City::COMMERCIAL, 10, City::MEDIUM);
    ASSERT_EQ(shop, ends.back());
    EXPECT_DOUBLE_EQ(CityParking::kerb_spaces(city, shop), 0.0);
    const CityParking& p = city.parking;
    EXPECT_NEAR(p.ratio_at(city, shop), 0.35, 1e-12);
    const CityParking::Area& a = p.areas().at(shop);
    EXPECT_DOUBLE_EQ(a.need, 10.0);
    EXPECT_NEAR(a.spaces, 3.5, 1e-12);
    EXPECT_EQ(a.shop_jobs, 10);
    EXPECT_NEAR(p.lost_jobs(city), 6.5, 1e-12);
    EXPECT_EQ(p.short_areas(city), 1);
    EXPECT_EQ(std::lround(p.cruise_delay(city, shop)), 117);
    EXPECT_EQ(std::lround(p.worst_delay(city)), 117);
    EXPECT_DOUBLE_EQ(p.ratio_at(city, ends.front()), 1.0);  // serves no shop
    EXPECT_DOUBLE_EQ(p.cruise_delay(city, ends.front()), 0.0);

    const std::vector<CityParking::TripRow> rows = p.cruise_rows(city);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, shop);
    EXPECT_EQ(rows[0].destination, ends.front());
    EXPECT_EQ(rows[1].origin, ends.front());
    EXPECT_EQ(rows[1].destination, shop);
    for (const auto& r : rows) {
        EXPECT_NEAR(r.per_hour, 3.25, 1e-12);
        EXPECT_EQ(r.vehicle, knotwork::CityNetwork::VEHICLE_CAR);
    }
    // The cruising joins the trip table, and the clock's hooks are the city's.
    const TrafficDemand::Parts parts = TrafficDemand::parts(city);
    ASSERT_EQ(parts.rest.size(), 2u);
    EXPECT_EQ(parts.rest[0].origin, shop);
    CitySim sim(city);
    EXPECT_EQ(sim.parking, &city.parking);
    EXPECT_NEAR(sim.parking->ratio_at(shop), 0.35, 1e-12);
    EXPECT_NEAR(sim.parking->lost_jobs(city), 6.5, 1e-12);
}

TEST_F(ParkingCity, ShopsShareTheKerbWithTheOtherJobsAtTheirNode) {
    road(0.0, 100.0, "road2");  // 12 spaces per 100 m: 6 at each end
    const NodeId shop = add(90.0, City::COMMERCIAL, 10, City::MEDIUM);
    EXPECT_NEAR(CityParking::kerb_spaces(city, shop), 6.0, 1e-9);
    EXPECT_EQ(add(95.0, City::INDUSTRIAL, 10, City::LOW), shop);
    city.parking.update(city);
    EXPECT_NEAR(city.parking.areas().at(shop).spaces, 3.5 + 3.0, 1e-9);
    EXPECT_NEAR(city.parking.ratio_at(city, shop), 0.65, 1e-9);
}

TEST_F(ParkingCity, ChangesShowAtMostEveryTicksLate) {
    road(-400.0, 400.0, "road6");
    const NodeId shop = add(390.0, City::COMMERCIAL, 10, City::HIGH);
    city.tick_count = 100;
    EXPECT_NEAR(city.parking.ratio_at(city, shop), 0.1, 1e-12);
    add(380.0, City::COMMERCIAL, 10, City::LOW);  // marks the parking
    EXPECT_TRUE(city.parking.dirty());
    city.tick_count = 100 + CityParking::EVERY - 1;
    EXPECT_NEAR(city.parking.ratio_at(city, shop), 0.1, 1e-12);  // the previous areas
    EXPECT_NEAR(city.parking.lost_jobs(city), 9.0, 1e-12);
    city.tick_count = 100 + CityParking::EVERY;
    EXPECT_NEAR(city.parking.ratio_at(city, shop), 0.4, 1e-12);
    EXPECT_FALSE(city.parking.dirty());
    // The lost jobs follow every update, bit for bit.
    EXPECT_EQ(city.parking.lost_jobs(city), summed_lost());  // no update due: the order of the two reads is free
    // A tick count below the last update's (a load) is due at once.
    add(370.0, City::COMMERCIAL, 20, City::HIGH);
    city.tick_count = 5;
    EXPECT_NEAR(city.parking.ratio_at(city, shop), 0.25, 1e-12);
    EXPECT_EQ(city.parking.lost_jobs(city), summed_lost());
    city.parking.clear();
    const double lost = city.parking.lost_jobs(city);  // updates the areas first
    EXPECT_EQ(lost, summed_lost());
    EXPECT_GT(lost, 9.0);
}

TEST_F(ParkingCity, CruisingFollowsTheRoadsWhileTheAreasWaitForTheirUpdate) {
    const std::vector<NodeId> ends = road(-400.0, 400.0, "road6");
    const NodeId shop = add(390.0, City::COMMERCIAL, 10, City::MEDIUM);
    ASSERT_EQ(shop, ends.back());
    city.tick_count = 100;
    ASSERT_EQ(city.parking.cruise_rows(city).at(0).destination, ends.front());
    // A shorter street from the shop's node: the areas are not due again,
    // but the cruising goes to the nearer neighbour at once.
    const auto r = city.add_road(std::vector<glm::dvec2>{{400.0, 0.0}, {400.0, -100.0}}, "road6");
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<NodeId> south = city.nodes_near({400.0, -100.0}, 1.0);
    ASSERT_EQ(south.size(), 1u);
    EXPECT_TRUE(city.parking.dirty());
    ASSERT_TRUE(city.parking.areas().contains(shop));
    const std::vector<CityParking::TripRow> rows = city.parking.cruise_rows(city);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, shop);
    EXPECT_EQ(rows[0].destination, south.front());
    EXPECT_EQ(rows[1].origin, south.front());
    EXPECT_TRUE(city.parking.dirty());
}

TEST_F(ParkingCity, ANodeWithoutNeighboursMakesNoCruising) {
    EXPECT_EQ(CityParking::nearest_neighbour(city, NodeId(12345)), NodeId(0));
    EXPECT_TRUE(city.parking.cruise_rows(city).empty());
    EXPECT_DOUBLE_EQ(city.parking.worst_delay(city), 0.0);
    EXPECT_DOUBLE_EQ(city.parking.lost_jobs(city), 0.0);
}

}  // namespace
}  // namespace quarrow
