/*
 * Checks how a plan point is tied to the road graph, on small cities laid by hand. Distances are
 * picked so that the footpath rule, the 40 m reach and the tie rule each decide an answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/city/city.hpp"
#include "app/traffic/traffic_demand.hpp"

namespace quarrow {
namespace {

using Line = std::vector<glm::dvec2>;

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a refused
// road fails the test but does not end it.
City::EditResult add(City& city, Line line, const char* type = "") {
    auto r = city.add_road(line, type);
    EXPECT_TRUE(r.ok) << r.error;
    return r;
}

TEST(TrafficDemandAccess, SegmentSkipsFootpathsAndStaysWithinReach) {
    City city;
    EXPECT_EQ(TrafficDemand::road_segment(city, {0.0, 0.0}), knotwork::SegmentId::none());
    EXPECT_EQ(TrafficDemand::nearest_node(city, {0.0, 0.0}), knotwork::NodeId(0));
    const knotwork::SegmentId path = add(city, {{-50.0, 5.0}, {50.0, 5.0}}, "footpath").segments.front();
    const knotwork::SegmentId road = add(city, {{-50.0, 30.0}, {50.0, 30.0}}).segments.front();
    EXPECT_NE(path, road);
    EXPECT_EQ(TrafficDemand::road_segment(city, {0.0, 0.0}), road);  // 30 m, past the footpath at 5 m
    EXPECT_EQ(TrafficDemand::road_segment(city, {0.0, -10.5}), knotwork::SegmentId::none());   // 40.5 m
    EXPECT_EQ(TrafficDemand::road_segment(city, {0.0, -10.0}), road);  // exactly 40 m
    // The nearer end node, and past reach the nearest node of all.
    const auto ends = city.segment_ends(road);
    EXPECT_EQ(TrafficDemand::road_node(city, {-20.0, 0.0}), ends[0]);
    EXPECT_EQ(TrafficDemand::road_node(city, {20.0, 0.0}), ends[1]);
    // The road is 130 m off, so road_node answers node 0, while nearest_node below has no such
    // reach and also takes a footpath's end, about 105 m away.
    EXPECT_EQ(TrafficDemand::road_node(city, {0.0, -100.0}), knotwork::NodeId(0));
    const auto path_ends = city.segment_ends(path);
    EXPECT_EQ(TrafficDemand::nearest_node(city, {-60.0, -100.0}), path_ends[0]);
}

TEST(TrafficDemandAccess, TiesGoToTheLowerId) {
    City city;
    const knotwork::SegmentId low = add(city, {{-50.0, 10.0}, {50.0, 10.0}}).segments.front();
    const knotwork::SegmentId high = add(city, {{-50.0, -10.0}, {50.0, -10.0}}).segments.front();
    // The tie below proves the rule only if the first road has the lower id.
    EXPECT_LT(low, high);
    EXPECT_EQ(TrafficDemand::road_segment(city, {0.0, 0.0}), low);
    // Midway between both ends of the segment: the lower node id.
    const auto ends = city.segment_ends(low);
    // Both ends are about 51 m away: the reach limits the distance to the segment, here 10 m, not
    // to its nodes.
    EXPECT_EQ(TrafficDemand::road_node(city, {0.0, 0.0}), std::min(ends[0], ends[1]));
}

}  // namespace
}  // namespace quarrow
