#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/utilities/facility_site.hpp"

namespace quarrow {
namespace {

using Line = std::vector<glm::dvec2>;

struct Site : ::testing::Test {
    void SetUp() override {
        City::load_data_files();
        city = std::make_unique<City>();
    }
    knotwork::SegmentId road(Line line, std::string_view type = "road2") {
        const City::EditResult r = city->add_road(line, type);
        EXPECT_TRUE(r.ok) << r.error;
        return city->segment_ids().empty() ? knotwork::SegmentId::none() : city->segment_ids().back();
    }
    std::unique_ptr<City> city;
};

TEST_F(Site, ABuildingStandsBehindThePavementOfTheNearestRoadFacingIt) {
    // A 7 m street along y = 0; a 12 m deep building is sited up to
    // 12 + 30 + 3.5 = 45.5 m from its centre line.
    road({{-200.0, 0.0}, {200.0, 0.0}});
    const glm::dvec2 size{10.0, 12.0};
    struct Case {
        glm::dvec2 p;
        std::string why;
        glm::dvec2 centre;
        glm::dvec2 front;
    };
    // 3.5 + 2 + 1 + 6 = 12.5 m off the centre line, on p's side.
    for (const Case& c : {Case{{20.0, 40.0}, "", {20.0, 12.5}, {0.0, -1.0}},
                          Case{{20.0, -40.0}, "", {20.0, -12.5}, {0.0, 1.0}},
                          Case{{20.0, 46.0}, "build it next to a road", {20.0, 46.0}, {0.0, -1.0}}}) {
        const FacilitySite::Fit f = FacilitySite::fit(*city, size, c.p);
        EXPECT_EQ(f.why, c.why) << c.p.y;
        EXPECT_NEAR(glm::distance(f.centre, c.centre), 0.0, 1e-9) << c.p.y;
        EXPECT_NEAR(glm::distance(f.front, c.front), 0.0, 1e-9) << c.p.y;
    }
    // On the centre line the road's heading (east) chooses the side: (sin h,
    // -cos h) = (0, -1), so the building stands south and faces north.
    const FacilitySite::Fit on = FacilitySite::fit(*city, size, {20.0, 0.0});
    EXPECT_EQ(on.why, "");
    EXPECT_NEAR(glm::distance(on.centre, glm::dvec2(20.0, -12.5)), 0.0, 1e-9);
    EXPECT_NEAR(glm::distance(on.front, glm::dvec2(0.0, 1.0)), 0.0, 1e-9);
}

TEST_F(Site, AWideRoadBeyondTheNarrowSearchIsFound) {
    // A six-lane avenue (21 m) along y = 66: a point at y = 20 is 46 m from
    // it, within 12 + 30 + 10.5 for a 12 m deep building, although the road
    // lies in the next row of grid cells beyond the point's depth + 30.
    road({{-200.0, 66.0}, {200.0, 66.0}}, "road6");
    const FacilitySite::Fit f = FacilitySite::fit(*city, {10.0, 12.0}, {10.0, 20.0});
    EXPECT_EQ(f.why, "");
    EXPECT_NEAR(glm::distance(f.centre, glm::dvec2(10.0, 66.0 - 10.5 - 3.0 - 6.0)), 0.0, 1e-9);
    EXPECT_NEAR(glm::distance(f.front, glm::dvec2(0.0, 1.0)), 0.0, 1e-9);
}

TEST_F(Site, TheChecksComeInOrder) {
    road({{-200.0, 0.0}, {200.0, 0.0}});
    // A parallel street 20 m north runs through the box of a building sited
    // for a point nearer the first one.
    road({{-200.0, 20.0}, {-100.0, 20.0}});
    const glm::dvec2 size{10.0, 12.0};
    EXPECT_EQ(FacilitySite::fit(*city, size, {-150.0, 5.0}).why, "a road is in the way");
    // At the edge of the owned land the far corners are off it, before the
    // road the box stands over is looked at.
    road({{900.0, 990.0}, {999.0, 990.0}});
    road({{900.0, 998.0}, {999.0, 998.0}});
    const FacilitySite::Fit edge = FacilitySite::fit(*city, size, {950.0, 991.0});
    EXPECT_EQ(edge.why, "outside the city's land");
    EXPECT_NEAR(edge.centre.y, 1002.5, 1e-9);  // the centre it computed stands

    // A facility's footprint in the way.
    struct One : FacilityStore {
        std::vector<FacilityKind> kinds() const override { return {}; }
        std::string can_place(const City&, std::string_view, glm::dvec2) const override { return {}; }
        Placed place(City&, std::string_view, glm::dvec2) override { return Placed::refused("no"); }
        Pick pick_at(const City&, glm::dvec2, double) const override { return {}; }
        EditResult remove_at(City&, glm::dvec2, double) override { return {}; }
        std::vector<Footprint> footprints() const override {
            return {{.centre = {-50.0, 14.0}, .front = {0.0, -1.0}, .size = {4.0, 4.0}, .lift = 12.0}};
        }
        std::any snapshot() const override { return {}; }
        void restore(const std::any&) override {}
    } line;
    city->utilities.add_store("power", line);
    EXPECT_EQ(FacilitySite::fit(*city, size, {-50.0, 30.0}).why, "another building is in the way");
    EXPECT_EQ(FacilitySite::fit(*city, size, {-80.0, 30.0}).why, "");
}

TEST_F(Site, ABuildingInTheWayIsRefused) {
    road({{-200.0, 0.0}, {200.0, 0.0}});
    ASSERT_TRUE(city->paint_zone(city->plots->within({0.0, 13.0}, 10.0), City::RESIDENTIAL).ok);
    const std::vector<std::int32_t> plots = city->plots->within({0.0, 13.0}, 10.0);
    ASSERT_FALSE(plots.empty());
    ASSERT_NE(city->add_building(plots.front(), {}), BuildingId::none());
    const glm::dvec2 at = city->plots->centre[static_cast<std::size_t>(plots.front())];
    EXPECT_EQ(FacilitySite::fit(*city, {10.0, 12.0}, at + glm::dvec2(0.0, 20.0)).why, "buildings are in the way");
}

TEST_F(Site, RoadDistancesTakeTheNodesOnTheWayFromTheFarthestRoute) {
    // A straight street of four nodes 100 m apart, and a node off it.
    road({{0.0, 0.0}, {100.0, 0.0}});
    road({{100.0, 0.0}, {200.0, 0.0}});
    road({{200.0, 0.0}, {300.0, 0.0}});
    const knotwork::NodeId origin = city->nodes_near({0.0, 0.0}, 1.0).front();
    const knotwork::NodeId n100 = city->nodes_near({100.0, 0.0}, 1.0).front();
    const knotwork::NodeId n200 = city->nodes_near({200.0, 0.0}, 1.0).front();
    const knotwork::NodeId n300 = city->nodes_near({300.0, 0.0}, 1.0).front();

    FacilitySite::Lengths lengths;
    const auto d = FacilitySite::road_distances(*city, origin, 250.0, knotwork::VehicleClass::CAR, lengths);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_DOUBLE_EQ(d.at(origin), 0.0);
    EXPECT_NEAR(d.at(n100), 100.0, 1e-6);
    EXPECT_NEAR(d.at(n200), 200.0, 1e-6);
    EXPECT_FALSE(d.contains(n300));
    // The one route, to the farthest node, filled the lengths of its two segments.
    EXPECT_EQ(lengths.size(), 2u);

    EXPECT_EQ(FacilitySite::road_distances(*city, origin, 50.0, knotwork::VehicleClass::CAR, lengths),
              (std::map<knotwork::NodeId, double>{{origin, 0.0}}));
    EXPECT_TRUE(FacilitySite::road_distances(*city, knotwork::NodeId::none(), 500.0, knotwork::VehicleClass::CAR,
                                             lengths)
                    .empty());
    // The access node of a building's front edge.
    EXPECT_EQ(FacilitySite::node_of(*city, {95.0, 12.5}, {0.0, -1.0}, {10.0, 12.0}), n100);
}

}  // namespace
}  // namespace quarrow
