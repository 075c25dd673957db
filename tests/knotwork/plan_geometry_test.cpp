#include "knotwork/plan_geometry.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <glm/vec3.hpp>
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

TEST(PlanGeometry, DistanceToPiece) {
    struct Case {
        V a, b, p;
        double want;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 3}, 3.0},    // over the middle
        {{0, 0}, {10, 0}, {13, 4}, 5.0},   // past the end
        {{0, 0}, {10, 0}, {-3, -4}, 5.0},  // before the start
        {{2, 2}, {2, 2}, {5, 6}, 5.0},     // a point
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(distance_to_piece(c.a, c.b, c.p), c.want);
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

TEST(PlanGeometry, CrossAndHeading) {
    EXPECT_EQ(cross({1, 0}, {0, 1}), 1.0);
    EXPECT_EQ(cross({0, 1}, {1, 0}), -1.0);
    EXPECT_EQ(cross({2, 3}, {4, 6}), 0.0);
    EXPECT_DOUBLE_EQ(heading({1, 1}, {1, 5}), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(heading({1, 1}, {-3, 1}), std::numbers::pi);
    EXPECT_DOUBLE_EQ(heading({0, 0}, {1, -1}), -std::numbers::pi / 4);
    // The heading of a line is the heading of its nearest piece.
    const std::vector<V> line{{0, 0}, {0, 10}, {10, 10}};
    EXPECT_EQ(heading_on_line(line, {8, 12}), heading(line[1], line[2]));
}

TEST(PlanGeometry, NearestPieceOfARaisedLineIsFoundInPlan) {
    using P = glm::dvec3;
    // The second piece runs high above the point; only plan distance counts.
    const std::vector<P> line{{0, 0, 0}, {10, 0, 0}, {10, 10, 50}};
    const NearestPiece far = nearest_piece(line, {12, 6});
    EXPECT_EQ(far.piece, 1u);
    EXPECT_DOUBLE_EQ(far.distance, 2.0);
    EXPECT_EQ(far.on.point, V(10, 6));
    EXPECT_DOUBLE_EQ(far.on.t, 0.6);
    // At the shared corner both pieces are as near: the first one wins.
    const NearestPiece corner = nearest_piece(line, {13, -4});
    EXPECT_EQ(corner.piece, 0u);
    EXPECT_DOUBLE_EQ(corner.distance, 5.0);
    // Fewer than two points: nothing is near.
    const std::vector<P> one{{1, 1, 1}};
    EXPECT_EQ(nearest_piece(one, {0, 0}).distance, std::numeric_limits<double>::infinity());
    EXPECT_EQ(nearest_piece(std::vector<P>{}, {0, 0}).piece, 0u);
}

TEST(PlanGeometry, HeightOnPieceByPlanFraction) {
    using P = glm::dvec3;
    struct Case {
        P a;
        P b;
        V q;
        double want;
    };
    const Case cases[] = {
        {{0, 0, 10}, {10, 0, 20}, {0, 0}, 10.0},
        {{0, 0, 10}, {10, 0, 20}, {2.5, 0}, 12.5},
        {{0, 0, 10}, {10, 0, 20}, {10, 0}, 20.0},
        // A point off the piece counts by its plan distance from the start.
        {{0, 0, 0}, {0, 8, 8}, {3, 4}, 5.0},
        // A piece shorter than a micrometre holds the height of its start.
        {{5, 5, 3}, {5, 5 + 1e-7, 9}, {5, 5 + 1e-7}, 3.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(height_on_piece(c.a, c.b, c.q), c.want) << c.q.x << "," << c.q.y;
}

TEST(PlanGeometry, AlongAndLengths) {
    const std::vector<V> flat{{0, 0}, {3, 4}, {3, 4}, {3, 10}};
    EXPECT_EQ(plan_along(flat), (std::vector<double>{0, 5, 5, 11}));
    EXPECT_EQ(plan_length(flat), 11.0);
    // A 3D line is measured in plan by plan_along, in full by line_length.
    const std::vector<glm::dvec3> raised{{0, 0, 0}, {3, 4, 12}, {3, 4, 12}};
    EXPECT_EQ(plan_along(raised), (std::vector<double>{0, 5, 5}));
    EXPECT_EQ(line_length(raised), 13.0);
    EXPECT_TRUE(plan_along(std::vector<V>{}).empty());
    EXPECT_EQ(plan_length(std::vector<V>{{7, 7}}), 0.0);
    // The polyline's arc lengths are the line's plan distances.
    EXPECT_EQ(TrafficPolyline(flat).distances(), plan_along(flat));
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
