/*
 * Turns finger and wheel events into moves of an orbit view and copies the eased pose onto the
 * camera once a frame. Presses arrive through unhandled_input and releases through input, and both
 * end in on_touch, which keeps the finger table that on_drag reads. Gestures change only the
 * orbit; the camera itself moves in place_from_orbit, which does nothing until set_up has made the
 * orbit.
 */
#include "knotwork/render/traffic_camera_rig.hpp"

#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/scene/scene_tree.hpp"
#include "engine/scene/transform3d.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace knotwork {

TrafficCameraRig::TrafficCameraRig() : TrafficCameraRig("CameraRig") {}

TrafficCameraRig::TrafficCameraRig(std::string name) : engine::Camera(std::move(name)) {}

void TrafficCameraRig::enter_tree() {
    engine::Camera::enter_tree();
    if (tree()) viewport_height_ = tree()->viewport_size().y;
    // Entering the tree again keeps the orbit and its pose, since the set-up runs only once.
    if (!set_up_done_) {
        set_up_done_ = true;
        set_up();
    }
}

void TrafficCameraRig::set_up() {
    orbit_ = std::make_unique<TrafficCameraView>();
    orbit_->fov_deg = fov;
    orbit_->target = orbit_->home;
    orbit_->snap();
    place_from_orbit();
}

void TrafficCameraRig::place_from_orbit() {
    if (!orbit_) return;
    const TrafficCameraView::Placement p = orbit_->transform();
    set_transform(engine::Transform3D(glm::mat3(p.basis), glm::vec3(p.origin)));
}

void TrafficCameraRig::process(double delta) {
    if (!orbit_) return;
    if (tree()) viewport_height_ = tree()->viewport_size().y;
    // The field of view goes in before the pose is used, because pan scales pixels to ground
    // distance by it.
    orbit_->fov_deg = fov;
    orbit_->update(delta);
    place_from_orbit();
}

std::optional<glm::vec2> TrafficCameraRig::project_sim(double x, double y, double height) const {
    return unproject_position(TrafficMeshBuffer::to3(static_cast<float>(x), static_cast<float>(y),
                                                     static_cast<float>(height)));
}

bool TrafficCameraRig::input(const engine::InputEvent& e) {
    // A finger that went down on the map is let go wherever it lifts, even
    // over the interface; the interface still sees the release.
    if (e.is_touch() && !e.pressed && touches_.count(e.index)) on_touch(e);
    // Returning false leaves the release to other handlers; only fingers already in touches_ are
    // taken here.
    return false;
}

bool TrafficCameraRig::unhandled_input(const engine::InputEvent& e) {
    if (e.is_touch()) {
        if (e.pressed) on_touch(e);  // releases were taken in input()
        return true;
    }
    if (e.is_drag()) {
        on_drag(e);
        return true;
    }
    if (e.is_wheel() && orbit_ && e.wheel.y != 0.0f) {
        // Steps multiply: two steps with positive y give 0.88 * 0.88 = 0.7744 of the distance, and
        // a negative y moves the camera away.
        orbit_->zoom(std::pow(WHEEL_ZOOM, static_cast<double>(e.wheel.y)));
        return true;
    }
    return false;
}

void TrafficCameraRig::on_touch(const engine::InputEvent& e) {
    if (e.pressed) {
        touches_[e.index] = e.position;
        if (touches_.size() == 1) {
            press_ = e.position;
        } else {
            // A second finger cancels the pending tap for good: lifting either one later finds no
            // press.
            press_.reset();
        }
        return;
    }
    touches_.erase(e.index);
    // Every release takes the pending press, so a tap needs a single finger from press to lift.
    const std::optional<glm::vec2> press = std::exchange(press_, std::nullopt);
    if (press && touches_.empty() && glm::length(e.position - *press) < TAP_SLOP)
        tapped.emit(e.position);
}

void TrafficCameraRig::on_drag(const engine::InputEvent& e) {
    // A drag whose press never reached this rig starts from where the finger was before this move.
    if (!touches_.count(e.index)) touches_[e.index] = e.position - e.relative;
    if (press_) {
        // The stored position is not updated while within the slop, so the first pan covers the
        // whole way from the press: moves of 4 and 8 pixels are held back, and one reaching 12
        // pans by 12.
        if (glm::length(e.position - *press_) < TAP_SLOP) return;
        press_.reset();
    }
    const glm::vec2 from = touches_[e.index];
    if (orbit_ && touches_.size() == 1) {
        const glm::vec2 d = e.position - from;
        orbit_->pan(d.x, d.y, viewport_height_);
        panned.emit();
    } else if (orbit_ && touches_.size() == 2) {
        glm::vec2 other{0.0f};
        for (const auto& [i, p] : touches_)
            if (i != e.index) other = p;
        const glm::vec2 s0 = from - other, s1 = e.position - other;
        const float l0 = glm::length(s0), l1 = glm::length(s1);
        // Fingers nearly together would make the ratio and the angle jump, so such moves only
        // update the position. Otherwise a spread from 200 to 250 pixels gives a factor of 0.8,
        // bringing the camera closer.
        if (l0 > 10.0f && l1 > 10.0f) {
            orbit_->zoom(static_cast<double>(l0 / l1));
            if (rotate_enabled) {
                const float cross = s0.x * s1.y - s0.y * s1.x;
                orbit_->rotate(std::atan2(cross, glm::dot(s0, s1)));
            }
            orbit_->clamp_target();
        }
    }
    // With three or more fingers nothing steers, yet positions stay current, so the gesture
    // resumes without a jump when fingers lift.
    touches_[e.index] = e.position;
}

}  // namespace knotwork
