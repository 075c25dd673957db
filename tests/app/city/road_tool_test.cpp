#include <gtest/gtest.h>

#include "app/city/road_tool.hpp"

namespace quarrow {
namespace {

TEST(RoadToolCurves, QuadraticToCubicControls) {
    const auto [c0, c1] = RoadTool::quad_to_cubic({0, 0}, {30, 30}, {60, 0});
    EXPECT_DOUBLE_EQ(c0.x, 20.0);
    EXPECT_DOUBLE_EQ(c0.y, 20.0);
    EXPECT_DOUBLE_EQ(c1.x, 40.0);
    EXPECT_DOUBLE_EQ(c1.y, 20.0);
}

TEST(RoadToolCurves, StepsFollowTheControlPolygon) {
    struct Case {
        glm::dvec2 a, c, b;
        int steps;
    };
    const Case cases[] = {
        {{0, 0}, {3, 0}, {6, 0}, 4},        // short curves keep 4 pieces
        {{0, 0}, {30, 0}, {30, 30}, 10},    // 60 m: one piece every 6 m
        {{0, 0}, {30, 0}, {30, 31}, 11},    // 61 m rounds up
        {{0, 0}, {500, 0}, {500, 500}, 24}, // long curves stop at 24
        {{0, 0}, {0, 0}, {0, 0}, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(RoadTool::curve_steps(c.a, c.c, c.b), c.steps);
}

TEST(RoadToolCurves, SampledCubicRunsFromEndToEnd) {
    const glm::dvec2 a{0, 0}, b{60, 0};
    const auto [c0, c1] = RoadTool::quad_to_cubic(a, {30, 30}, b);
    const auto pts = RoadTool::sample_cubic(a, c0, c1, b, 4);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front(), a);
    EXPECT_EQ(pts.back(), b);
    // The quadratic's middle lies half-way to the bend.
    EXPECT_NEAR(pts[2].x, 30.0, 1e-12);
    EXPECT_NEAR(pts[2].y, 15.0, 1e-12);
    // The quadratic at t = 1/4: (1-t)^2 a + 2t(1-t) c + t^2 b.
    EXPECT_NEAR(pts[1].x, 2 * 0.25 * 0.75 * 30 + 0.0625 * 60, 1e-12);
    EXPECT_NEAR(pts[1].y, 2 * 0.25 * 0.75 * 30, 1e-12);
    // Fewer than one step still gives both ends.
    EXPECT_EQ(RoadTool::sample_cubic(a, c0, c1, b, 0).size(), 2u);
}

}  // namespace
}  // namespace quarrow
