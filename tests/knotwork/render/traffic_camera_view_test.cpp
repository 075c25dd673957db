/*
 * Exercises the orbit camera's arithmetic on plain poses, with no scene tree. User moves change
 * the target pose, while the pose being shown stays put until update eases it there over time or
 * snap copies the target across. The transform is worked out from a pose alone, so its test needs
 * no view object. Angles are in radians, and a pose's braces list x, z, yaw, pitch and distance.
 */
#include "knotwork/render/traffic_camera_view.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace knotwork {
namespace {

using Pose = TrafficCameraView::Pose;
constexpr double PI = std::numbers::pi;

// Snapping makes both poses equal, so a test can tell which of the two a later call moved.
TrafficCameraView sample_view() {
    TrafficCameraView v;
    v.target = {120.0, -80.0, 0.4, 0.9, 400.0};
    v.snap();
    return v;
}

TEST(TrafficCameraView, ZoomChangesOnlyTheTargetDistance) {
    TrafficCameraView v = sample_view();
    v.zoom(0.5);
    Pose want = v.view;
    want.dist = 200.0;
    EXPECT_EQ(v.target, want);
    EXPECT_EQ(v.view.dist, 400.0);  // the current pose eases there later
}

TEST(TrafficCameraView, ZoomStaysWithinLimitsAndIgnoresNonsense) {
    TrafficCameraView v = sample_view();
    v.min_dist = 30.0;
    v.max_dist = 900.0;
    // 400 times 100 is cut to 900; the next factor then takes 900 far below 30 and stops there.
    v.zoom(100.0);
    EXPECT_EQ(v.target.dist, 900.0);
    v.zoom(1e-9);
    EXPECT_EQ(v.target.dist, 30.0);
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        v.zoom(bad);
        EXPECT_EQ(v.target.dist, 30.0);
    }
}

TEST(TrafficCameraView, TransformLooksAtTheFocusAlongItsYaw) {
    for (double yaw : {0.0, 0.7, -2.5, PI}) {
        SCOPED_TRACE(yaw);
        const Pose p{50.0, 20.0, yaw, 0.6, 300.0};
        const auto t = TrafficCameraView::transform(p);
        const glm::dvec3 focus(50.0, 0.0, 20.0);
        EXPECT_NEAR(glm::length(t.origin - focus), 300.0, 1e-9);
        // The camera looks along its negative third axis, hence the minus sign.
        const glm::dvec3 forward = -t.basis[2];
        EXPECT_NEAR(glm::length(glm::normalize(focus - t.origin) - forward), 0.0, 1e-12);
        // Horizontally along (-sin yaw, -cos yaw), looking down by the pitch.
        const glm::dvec3 flat = glm::normalize(glm::dvec3(forward.x, 0.0, forward.z));
        EXPECT_NEAR(flat.x, -std::sin(yaw), 1e-12);
        EXPECT_NEAR(flat.z, -std::cos(yaw), 1e-12);
        EXPECT_NEAR(forward.y, -std::sin(0.6), 1e-12);
        // A right-handed orthonormal basis with a level right axis.
        EXPECT_NEAR(t.basis[0].y, 0.0, 1e-12);
        EXPECT_NEAR(glm::length(glm::cross(t.basis[0], t.basis[1]) - t.basis[2]), 0.0, 1e-12);
        EXPECT_GT(t.basis[1].y, 0.0);
    }
}

TEST(TrafficCameraView, UpdateEasesAndSnapJumps) {
    TrafficCameraView v = sample_view();
    v.target = {0.0, 0.0, -PI + 0.1, 1.2, 100.0};
    v.view.yaw = PI - 0.1;  // the short way round crosses the half turn
    v.update(0.05);
    // The short way is 0.2 rad through the half turn. Going the long way would first shrink the
    // yaw below PI - 0.1. The absolute value accepts a yaw past PI as well as one wrapped to near
    // -PI.
    EXPECT_GT(std::abs(v.view.yaw), PI - 0.1);
    EXPECT_LT(v.view.dist, 400.0);
    EXPECT_GT(v.view.dist, 100.0);
    for (int k = 0; k < 200; ++k) v.update(0.05);
    EXPECT_NEAR(v.view.dist, 100.0, 1e-6);
    // The two yaws may differ by a whole turn and still face the same way, so the remainder is
    // compared.
    EXPECT_NEAR(std::remainder(v.view.yaw - v.target.yaw, 2 * PI), 0.0, 1e-6);
    v.target.x = 500.0;
    // A step of no time moves nothing, though the target is now 500 away.
    v.update(0.0);
    EXPECT_NEAR(v.view.x, 0.0, 1e-6);
    v.snap();
    EXPECT_EQ(v.view, v.target);
}

TEST(TrafficCameraView, PanMovesTheFocusAgainstTheDrag) {
    TrafficCameraView v;
    v.target = {0.0, 0.0, 0.0, 1.5, 100.0};
    v.fov_deg = 60.0;
    // Seen straight down (nearly), a drag over the whole viewport moves the
    // focus by the ground the viewport shows.
    const double shown = 2.0 * 100.0 * std::tan(PI / 6.0);
    v.pan(0.0, 800.0, 800.0);
    // The sine allows for the slanted view: 115.47 / 0.9975 is about 115.76.
    EXPECT_NEAR(v.target.z, -shown / std::sin(1.5), 1e-9);  // dragged down: it looks further north
    EXPECT_NEAR(v.target.x, 0.0, 1e-9);
    v.target = {0.0, 0.0, PI / 2, 1.5, 100.0};  // looking west
    v.pan(400.0, 0.0, 800.0);                   // dragged right
    // Half the viewport height gives half of 115.47, with no sine for a sideways drag.
    EXPECT_NEAR(v.target.z, shown / 2.0, 1e-9);
    EXPECT_NEAR(v.target.x, 0.0, 1e-9);
    const Pose before = v.target;
    // A viewport of no height gives no scale, so the target must stay as it was.
    v.pan(10.0, 10.0, 0.0);
    EXPECT_EQ(v.target, before);
}

TEST(TrafficCameraView, RotateTiltAndRadiusLimits) {
    TrafficCameraView v = sample_view();
    v.rotate(2 * PI + 0.25);
    // 0.4 + 0.25, with the full turn wrapped away.
    EXPECT_NEAR(v.target.yaw, 0.65, 1e-12);
    v.tilt(10.0);
    EXPECT_EQ(v.target.pitch, TrafficCameraView::MAX_PITCH);
    v.tilt(-10.0);
    EXPECT_EQ(v.target.pitch, TrafficCameraView::MIN_PITCH);
    v.max_radius = 100.0;
    v.target.x = 300.0;
    v.target.z = 400.0;
    // The focus is 500 from the centre, so both parts scale by 100 / 500 and the direction is
    // kept.
    v.clamp_target();
    EXPECT_NEAR(v.target.x, 60.0, 1e-12);
    EXPECT_NEAR(v.target.z, 80.0, 1e-12);
    v.target.x = 10.0;
    v.target.z = 0.0;
    v.clamp_target();
    EXPECT_EQ(v.target.x, 10.0);
}

}  // namespace
}  // namespace knotwork
