#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "tests/app/city/road_fixtures.hpp"

namespace quarrow {
namespace {

using namespace road_fixtures;
using Snap = RoadSnapper::Snap;

TEST(RoadSnapper, AngleGuides) {
    struct Case {
        double angle;
        std::vector<double> headings;
        double expect;  // degrees; NaN for none
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {16.0, {}, 15.0},
        {8.0, {}, none},        // 0 and 15 both lie more than 4 degrees away
        {-44.0, {}, -45.0},
        {11.0, {100.0}, 370.0},  // the heading's guide (100 + 270) beats the grid's 15 at 4 degrees
        {101.5, {100.0}, 100.0},
        {-172.0, {10.0}, 190.0},
        {4.0, {}, 0.0},          // exactly at the tolerance still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        std::vector<double> h;
        for (double d : c.headings) h.push_back(deg(d));
        const double got = RoadSnapper::snap_angle(deg(c.angle), h);
        if (std::isnan(c.expect)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_NEAR(got, deg(c.expect), 1e-12);
        }
    }
}

TEST(RoadSnapper, NodesComeFirstThenSegments) {
    City city;
    const auto a = road(city, {{0, 0}, {100, 0}});
    const knotwork::NodeId west = city.segment_ends(a[0])[0];

    Snap s = RoadSnapper::snap(city, {3, 2}, 8.0);
    EXPECT_EQ(s.kind, RoadSnapper::NODE);
    EXPECT_EQ(s.node, west);
    EXPECT_EQ(s.point, glm::dvec2(0, 0));

    s = RoadSnapper::snap(city, {50, 5}, 8.0);
    EXPECT_EQ(s.kind, RoadSnapper::SEGMENT);
    EXPECT_EQ(s.segment, a[0]);
    EXPECT_EQ(s.point, glm::dvec2(50, 0));

    // Within 13 m of an end (11 m roads) the point moves onto the end's node.
    s = RoadSnapper::snap(city, {88, 6}, 7.0);
    EXPECT_EQ(s.kind, RoadSnapper::NODE);
    EXPECT_EQ(s.point, glm::dvec2(100, 0));

    // Too far from everything: free, and clamped into the map.
    s = RoadSnapper::snap(city, {50, 30}, 8.0);
    EXPECT_EQ(s.kind, RoadSnapper::FREE);
    EXPECT_EQ(s.point, glm::dvec2(50, 30));
    s = RoadSnapper::snap(city, {1500, -2000}, 8.0);
    EXPECT_EQ(s.point, glm::dvec2(1000, -1000));
}

TEST(RoadSnapper, TiesGoToTheLaterSegmentAndAShortSegmentToItsNearerEnd) {
    City city;
    const auto low = road(city, {{-100, -5}, {100, -5}});
    const auto high = road(city, {{-100, 5}, {100, 5}});
    Snap s = RoadSnapper::snap(city, {0, 0}, 6.0);
    EXPECT_EQ(s.kind, RoadSnapper::SEGMENT);
    EXPECT_EQ(s.segment, std::max(low[0], high[0]));

    // A 20 m segment: a hit 12 m from one end and 8 m from the other lies
    // within both ends' gaps and goes to the nearer end.
    const auto shorty = road(city, {{300, 0}, {320, 0}});
    const auto ends = city.segment_ends(shorty[0]);
    s = RoadSnapper::snap(city, {312, 5}, 6.0);
    EXPECT_EQ(s.kind, RoadSnapper::NODE);
    EXPECT_EQ(s.node, ends[1]);
    EXPECT_EQ(s.point, glm::dvec2(320, 0));
    s = RoadSnapper::snap(city, {308, 5}, 6.0);
    EXPECT_EQ(s.node, ends[0]);
    // Half-way the first end keeps it.
    s = RoadSnapper::snap(city, {310, 5}, 6.0);
    EXPECT_EQ(s.node, ends[0]);
}

TEST(RoadSnapper, AngleSnapsKeepTheDistanceFromThePreviousPoint) {
    City city;
    const glm::dvec2 from{10, 10};
    Snap s = RoadSnapper::snap(city, polar(16.0, 50.0, from), 4.0, from);
    EXPECT_EQ(s.kind, RoadSnapper::ANGLE);
    EXPECT_NEAR(s.point.x, polar(15.0, 50.0, from).x, 1e-9);
    EXPECT_NEAR(s.point.y, polar(15.0, 50.0, from).y, 1e-9);

    const std::vector<double> headings{deg(100.0)};
    s = RoadSnapper::snap(city, polar(11.0, 30.0, from), 4.0, from, headings);
    EXPECT_EQ(s.kind, RoadSnapper::ANGLE);
    EXPECT_NEAR(s.point.x, polar(10.0, 30.0, from).x, 1e-9);
    EXPECT_NEAR(s.point.y, polar(10.0, 30.0, from).y, 1e-9);

    // Off every guide, or on the previous point itself: free.
    EXPECT_EQ(RoadSnapper::snap(city, polar(8.0, 50.0, from), 4.0, from).kind, RoadSnapper::FREE);
    EXPECT_EQ(RoadSnapper::snap(city, from + glm::dvec2{0.005, 0.0}, 4.0, from).kind, RoadSnapper::FREE);
    // A guided point stays on the map.
    s = RoadSnapper::snap(city, {1001, 0.5}, 4.0, glm::dvec2{900, 0});
    EXPECT_EQ(s.kind, RoadSnapper::ANGLE);
    EXPECT_LE(s.point.x, 1000.0);
}

TEST(RoadSnapper, HeadingsAtASnap) {
    City city;
    road(city, {{0, 0}, {100, 0}});
    road(city, {{0, 0}, {0, 100}});
    Snap node = RoadSnapper::snap(city, {1, 1}, 5.0);
    ASSERT_EQ(node.kind, RoadSnapper::NODE);
    std::vector<double> h = RoadSnapper::headings_at(city, node);
    std::sort(h.begin(), h.end());
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0], 0.0, 1e-12);
    EXPECT_NEAR(h[1], deg(90.0), 1e-12);

    Snap seg = RoadSnapper::snap(city, {50, 3}, 5.0);
    ASSERT_EQ(seg.kind, RoadSnapper::SEGMENT);
    h = RoadSnapper::headings_at(city, seg);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(std::abs(std::remainder(h[1] - h[0], 2 * std::numbers::pi)), std::numbers::pi, 1e-12);
    EXPECT_TRUE(RoadSnapper::headings_at(city, Snap({500, 500})).empty());
}

TEST(RoadSnapper, PolylineOperations) {
    const Line line{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(RoadSnapper::closest_on_line(line, {5, 3}), glm::dvec2(5, 0));
    EXPECT_DOUBLE_EQ(RoadSnapper::distance_to_line(line, {13, 5}), 3.0);
    EXPECT_NEAR(RoadSnapper::heading_on_line(line, {12, 6}), deg(90.0), 1e-12);
    // Equal distance to both pieces: the earlier one.
    EXPECT_DOUBLE_EQ(RoadSnapper::heading_on_line(line, {12, -2}), 0.0);
    EXPECT_EQ(RoadSnapper::heading_on_line(Line{{1, 1}}, {0, 0}), 0.0);
    EXPECT_TRUE(std::isinf(RoadSnapper::distance_to_line(Line{}, {0, 0})));
}

}  // namespace
}  // namespace quarrow
