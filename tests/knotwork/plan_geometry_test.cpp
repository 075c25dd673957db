#include "knotwork/plan_line.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/traffic_polyline.hpp"

namespace knotwork {
namespace {

using V = glm::dvec2;

TEST(PlanLine, ClosestHeadingAndDistance) {
    const std::vector<V> line{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(closest_on_line(line, {5, 3}), V(5, 0));
    EXPECT_EQ(closest_on_line(line, {13, 5}), V(10, 5));
    EXPECT_EQ(closest_on_line(line, {-4, -4}), V(0, 0));
    EXPECT_DOUBLE_EQ(distance_to_line(line, {13, 5}), 3.0);
    EXPECT_DOUBLE_EQ(heading_on_line(line, {5, 3}), 0.0);
    EXPECT_DOUBLE_EQ(heading_on_line(line, {13, 5}), std::numbers::pi / 2);
    // On equal distance the earlier piece wins: (12, -2) is 2.83 m from the
    // corner, which both pieces share.
    EXPECT_DOUBLE_EQ(heading_on_line(line, {12, -2}), 0.0);
}

TEST(PlanLine, ShortLines) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<V> none;
    const std::vector<V> one{{3, 4}};
    EXPECT_EQ(closest_on_line(none, {1, 1}), V(inf, inf));
    EXPECT_EQ(distance_to_line(none, {1, 1}), inf);
    EXPECT_EQ(heading_on_line(none, {1, 1}), 0.0);
    EXPECT_EQ(closest_on_line(one, {0, 0}), V(3, 4));
    EXPECT_DOUBLE_EQ(distance_to_line(one, {0, 0}), 5.0);
    EXPECT_EQ(heading_on_line(one, {0, 0}), 0.0);
    // A piece of no length is its point.
    const std::vector<V> still{{2, 2}, {2, 2}};
    EXPECT_EQ(closest_on_line(still, {5, 6}), V(2, 2));
}

TEST(TrafficPolyline, LengthAndPoses) {
    const std::vector<V> line{{0, 0}, {3, 4}, {3, 4}, {3, 10}};
    const TrafficPolyline poly(line);
    EXPECT_DOUBLE_EQ(poly.length(), 11.0);
    const glm::dvec4 start = poly.pose_at(0.0);
    EXPECT_DOUBLE_EQ(start.x, 0.0);
    EXPECT_DOUBLE_EQ(start.z, 0.6);
    EXPECT_DOUBLE_EQ(start.w, 0.8);
    const glm::dvec4 mid = poly.pose_at(2.5);
    EXPECT_DOUBLE_EQ(mid.x, 1.5);
    EXPECT_DOUBLE_EQ(mid.y, 2.0);
    // At the corner the direction is that of the piece ending there.
    const glm::dvec4 corner = poly.pose_at(5.0);
    EXPECT_DOUBLE_EQ(corner.y, 4.0);
    EXPECT_DOUBLE_EQ(corner.z, 0.6);
    const glm::dvec4 late = poly.pose_at(8.0);
    EXPECT_DOUBLE_EQ(late.y, 7.0);
    EXPECT_DOUBLE_EQ(late.w, 1.0);
    // Beyond the ends (and NaN) clamp.
    EXPECT_EQ(poly.pose_at(99.0), glm::dvec4(3, 10, 0, 1));
    EXPECT_EQ(poly.pose_at(-1.0), poly.pose_at(0.0));
    EXPECT_EQ(poly.pose_at(std::nan("")), poly.pose_at(0.0));
}

TEST(TrafficPolyline, DegenerateLinesFaceEast) {
    EXPECT_EQ(TrafficPolyline().pose_at(1.0), glm::dvec4(0, 0, 1, 0));
    const std::vector<V> one{{2, 3}};
    EXPECT_EQ(TrafficPolyline(one).pose_at(0.0), glm::dvec4(2, 3, 1, 0));
    const std::vector<V> still{{2, 3}, {2, 3}};
    const TrafficPolyline p(still);
    EXPECT_EQ(p.length(), 0.0);
    EXPECT_EQ(p.pose_at(0.0), glm::dvec4(2, 3, 1, 0));
}

}  // namespace
}  // namespace knotwork
