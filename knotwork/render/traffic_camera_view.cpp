/*
 * Keeps an orbit camera as two poses: gestures change target at once, and update eases view after
 * it. A pose is a focus on the ground plane with yaw, pitch and distance, from which transform
 * works out the axes and the position. Gestures ignore input that is not finite, so a bad event
 * cannot spoil the target.
 */
#include "knotwork/render/traffic_camera_view.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace knotwork {

namespace {

constexpr double PI = std::numbers::pi;

// The angle wrapped to -pi .. pi.
double wrap_angle(double a) {
    if (!std::isfinite(a)) return 0.0;
    a = std::remainder(a, 2.0 * PI);
    return a;
}

}  // namespace

void TrafficCameraView::update(double delta) {
    if (!(delta > 0.0)) return;
    // The exponential makes the easing independent of frame rate: two steps of half the time close
    // the same share of the gap as one whole step.
    const double k = 1.0 - std::exp(-EASE_RATE * delta);
    view.x += (target.x - view.x) * k;
    view.z += (target.z - view.z) * k;
    // Wrapping the difference turns the short way round: from 3.0 to -3.0 it is -6.0, wrapped to
    // about 0.283, not nearly a full turn back.
    view.yaw = wrap_angle(view.yaw + wrap_angle(target.yaw - view.yaw) * k);
    view.pitch += (target.pitch - view.pitch) * k;
    view.dist += (target.dist - view.dist) * k;
}

TrafficCameraView::Placement TrafficCameraView::transform(const Pose& pose) {
    const double sa = std::sin(pose.yaw), ca = std::cos(pose.yaw);
    const double sp = std::sin(pose.pitch), cp = std::cos(pose.pitch);
    const glm::dvec3 back(sa * cp, sp, ca * cp);  // from the focus toward the camera
    const glm::dvec3 right(ca, 0.0, -sa);
    const glm::dvec3 up(-sa * sp, cp, -ca * sp);  // back x right
    Placement t;
    t.basis = glm::dmat3(right, up, back);
    t.origin = glm::dvec3(pose.x, 0.0, pose.z) + back * pose.dist;
    return t;
}

void TrafficCameraView::pan(double dx, double dy, double viewport_height) {
    if (!(viewport_height >= 1.0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    // Dividing by 360 gives half the field of view in radians; the 2.0 restores the full visible
    // height at the focus distance.
    const double per_px =
        2.0 * target.dist * std::tan(fov_deg * PI / 360.0) / viewport_height;
    // A screen row covers more ground the flatter the view looks.
    const double per_row = per_px / std::max(0.2, std::sin(target.pitch));
    const double sa = std::sin(target.yaw), ca = std::cos(target.yaw);
    // The ground follows the finger: the focus moves against the drag.
    target.x += -ca * dx * per_px + -sa * dy * per_row;
    target.z += sa * dx * per_px + -ca * dy * per_row;
    clamp_target();
}

void TrafficCameraView::rotate(double angle) {
    if (!std::isfinite(angle)) return;
    target.yaw = wrap_angle(target.yaw + angle);
}

void TrafficCameraView::tilt(double amount) {
    if (!std::isfinite(amount)) return;
    target.pitch = std::clamp(target.pitch + amount, MIN_PITCH, MAX_PITCH);
}

void TrafficCameraView::zoom(double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    target.dist = std::clamp(target.dist * factor, min_dist, std::max(min_dist, max_dist));
}

void TrafficCameraView::clamp_target() {
    const double r = std::hypot(target.x, target.z);
    const double limit = std::max(0.0, max_radius);
    if (r > limit) {
        // Scaling both coordinates keeps the direction from the origin: (6, 8) with a limit of 5
        // becomes (3, 4).
        target.x *= limit / r;
        target.z *= limit / r;
    }
}

}  // namespace knotwork
