/*
 * Touch, wheel, mouse and key input moves the orbit view's target, and process() turns the eased
 * view into the camera's transform each frame, raised by the terrain's height. on_touch() tracks
 * which fingers are down and decides on taps and strokes, while on_drag() classifies a two-finger
 * movement once and then keeps applying that gesture until fewer than two fingers remain. Scene
 * positions have y up, while the terrain is asked by x and -z, so the sign flips wherever the two
 * meet.
 */
#include "app/city/view/city_camera_rig.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <glm/geometric.hpp>

#include "app/city/city_terrain.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/transform3d.hpp"

namespace quarrow {

namespace {

// Button n has bit n - 1 in the mask: a button numbered 3 would give 4.
constexpr std::uint32_t RIGHT_BUTTON = 1u << (static_cast<int>(engine::MouseButton::Right) - 1);

// The angle that turns a onto b, -pi .. pi.
double angle_between(glm::vec2 a, glm::vec2 b) {
    // The cross product over the dot product gives a signed angle: from (1, 0) to (0, 1) it is
    // atan2(1, 0), a quarter turn. The lengths do not matter.
    return std::atan2(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x,
                      static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y);
}

// Zero, negative, infinite and NaN values all fail.
bool usable(double v) { return v > 0.0 && std::isfinite(v); }

}  // namespace

CityCameraRig::CityCameraRig() : knotwork::TrafficCameraRig("CityCamera") {}

float CityCameraRig::dp_scale(double dpi, double stretch) {
    const double d = usable(dpi) ? dpi : BASE_DPI;
    const double s = usable(stretch) ? stretch : 1.0;
    // Twice BASE_DPI gives 2 at a stretch of 1, but 1 at a stretch of 2. The result never falls
    // below 1, and the floor of 0.01 limits what a tiny stretch can do.
    return static_cast<float>(std::max(1.0, d / BASE_DPI / std::max(0.01, s)));
}

// Compares how far the fingers moved apart, around and together, all in pixels, and lets the
// largest win. Ties go to the shared movement first, then to zoom.
CityCameraRig::Gesture CityCameraRig::classify(const TwoFingers& m, const GestureRules& rules) {
    const glm::vec2 a0 = m.a0, b0 = m.b0, a1 = m.a1, b1 = m.b1;
    const float lock = rules.lock;
    const bool can_rotate = rules.can_rotate, can_tilt = rules.can_tilt;
    const glm::vec2 da = a1 - a0, db = b1 - b0;
    // Undecided until at least one finger has moved by the lock distance.
    if (glm::length(da) < lock && glm::length(db) < lock) return Gesture::NONE;
    const glm::vec2 s0 = b0 - a0, s1 = b1 - a1;
    const float l0 = glm::length(s0), l1 = glm::length(s1);
    const double zoom = std::abs(l1 - l0);
    // The angle times the mean finger distance is an arc length, comparable with the other two:
    // fingers 200 apart turning by 0.1 radians count as 20 pixels. Fingers almost on top of each
    // other give no usable angle.
    const double rotation =
        can_rotate && l0 > 1.0f && l1 > 1.0f ? std::abs(angle_between(s0, s1)) * (l0 + l1) / 2.0 : 0.0;
    const glm::vec2 shared = (da + db) * 0.5f;
    // With one finger at rest the dot product is 0, so this is no shared movement and the choice
    // falls between zoom and rotation.
    const double parallel = glm::dot(da, db) > 0.0f ? glm::length(shared) : 0.0;
    if (parallel >= zoom && parallel >= rotation) {
        const float least = 0.3f * lock;
        const bool vertical_together = (da.y > 0.0f) == (db.y > 0.0f) && std::abs(da.y) >= least &&
                                       std::abs(db.y) >= least;
        // Tilt needs a shared movement more than twice as tall as wide: (5, 12) can tilt, (7, 12)
        // pans because 12 is not above 14.
        if (can_tilt && vertical_together && std::abs(shared.y) > 2.0f * std::abs(shared.x)) return Gesture::TILT;
        return Gesture::PAN;
    }
    return zoom >= rotation ? Gesture::ZOOM : Gesture::ROTATE;
}

// ---- the ground under the view

std::optional<glm::dvec2> CityCameraRig::view_ground(const Placement& t, glm::vec2 at, glm::vec2 size,
                                                     double fov_deg) {
    // Written as a negation so that a NaN size is refused too.
    if (!(size.x >= 1.0f && size.y >= 1.0f)) return std::nullopt;
    const double w = size.x, h = size.y;
    // Degrees times pi / 360 is half the field of view in radians. It is the vertical one, as the
    // width is scaled by w / h below.
    const double k = std::tan(fov_deg * std::numbers::pi / 360.0);
    const glm::dvec3 local((2.0 * at.x / w - 1.0) * k * w / h, (1.0 - 2.0 * at.y / h) * k, -1.0);
    const glm::dvec3 ray = t.basis * local;
    // A ray that is level or rising has no ground ahead of it; the margin also keeps the division
    // below away from zero.
    if (ray.y > -0.0001) return std::nullopt;
    const glm::dvec3 hit = t.origin + ray * (-t.origin.y / ray.y);
    // Gives scene x and z with z unflipped, unlike ray_ground(), which answers x and -z.
    return glm::dvec2(hit.x, hit.z);
}

void CityCameraRig::zoom_view_at(View& view, double factor, glm::vec2 focus, glm::vec2 size, double fov_deg) {
    // Finds the ground under the focus before and after the zoom and shifts the target by the
    // difference, so that point stays under the finger: if x goes from 40 to 34, the target moves
    // by 6. It works on the target, not the eased view, so repeated zooms during the easing add up
    // properly.
    const std::optional<glm::dvec2> before = view_ground(View::transform(view.target), focus, size, fov_deg);
    view.zoom(factor);
    const std::optional<glm::dvec2> after = view_ground(View::transform(view.target), focus, size, fov_deg);
    // With the focus above the horizon there is no point to hold, and the plain zoom stands.
    if (!before || !after) return;
    view.target.x += before->x - after->x;
    view.target.z += before->y - after->y;
    view.clamp_target();
}

void CityCameraRig::zoom_at(double factor, glm::vec2 focus) {
    if (orbit()) zoom_view_at(*orbit(), factor, focus, viewport(), fov);
}

double CityCameraRig::surface(const CityTerrain* terrain, double x, double y) {
    return terrain ? terrain->surface_at(x, y) : 0.0;
}

CityCameraRig::Pose CityCameraRig::clamped(Pose pose, const View& limits) {
    const Pose& home = limits.home;
    for (auto [value, fallback] : {std::pair{&pose.x, home.x}, {&pose.z, home.z}, {&pose.yaw, home.yaw},
                                   {&pose.pitch, home.pitch}, {&pose.dist, home.dist}}) {
        // This has to come first, since remainder and clamp would pass a NaN on.
        if (!std::isfinite(*value)) *value = fallback;
    }
    // Brings the yaw into -pi .. pi: 3.5 pi becomes -0.5 pi.
    pose.yaw = std::remainder(pose.yaw, 2.0 * std::numbers::pi);
    pose.pitch = std::clamp(pose.pitch, View::MIN_PITCH, View::MAX_PITCH);
    // The upper bound is raised to min_dist if it lies below it, because std::clamp needs ordered
    // bounds.
    pose.dist = std::clamp(pose.dist, limits.min_dist, std::max(limits.min_dist, limits.max_dist));
    View focus = limits;
    focus.target = pose;
    focus.clamp_target();
    return focus.target;
}

void CityCameraRig::restore_target(const Pose& pose) {
    if (!orbit()) return;
    orbit()->target = clamped(pose, *orbit());
    // Both the view and the look height jump to the new place; otherwise process() would glide
    // there over the next frames.
    orbit()->snap();
    snap_height();
}

void CityCameraRig::snap_height() {
    if (orbit()) look_height = surface(terrain, orbit()->target.x, -orbit()->target.z);
}

CityCameraRig::Placement CityCameraRig::place(const Placement& t, const CityTerrain* terrain, double look_h) {
    Placement p = t;
    p.origin.y += look_h;
    // The eye is also held CLEARANCE above the ground beneath itself, which may be higher than the
    // ground it looks at.
    if (terrain) p.origin.y = std::max(p.origin.y, surface(terrain, p.origin.x, -p.origin.z) + CLEARANCE);
    return p;
}

std::optional<glm::dvec2> CityCameraRig::ray_ground(glm::dvec3 from, glm::dvec3 dir, const CityTerrain* terrain) {
    if (!terrain || terrain->flat()) {
        if (std::abs(dir.y) < 0.000001) return std::nullopt;
        const double s = -from.y / dir.y;
        // Refuses ground behind the start of the ray.
        if (!(s >= 0.0)) return std::nullopt;
        const glm::dvec3 hit = from + dir * s;
        return glm::dvec2(hit.x, -hit.z);
    }
    const double len = glm::length(dir);
    if (!(len > 0.0) || !std::isfinite(len)) return std::nullopt;
    // With a direction of length 1, s is the distance along the ray.
    dir /= len;
    const auto gap = [&](double s) {
        const glm::dvec3 p = from + dir * s;
        return p.y - surface(terrain, p.x, -p.z);
    };
    // An estimate of how fast the gap can close per unit of distance: the ray's own drop plus
    // ground rising at a slope of 0.6. For (0.6, -0.8, 0) it is 0.8 + 0.36 = 1.16, so a gap of 116
    // allows a step of 100. Steeper ground can be stepped over.
    const double per_metre = std::max(0.001, -dir.y + 0.6 * std::hypot(dir.x, dir.z));
    double prev = 0.0, s = 0.0;
    for (int k = 0; k < RAY_STEPS && s <= RAY_REACH; ++k) {
        const double g = gap(s);
        if (g <= 0.0) {
            // The surface lies between the last sample above it and this one. Twenty halvings
            // narrow that stretch about a million times, with near staying above the ground and
            // far at or below it.
            double near = prev, far = s;
            for (int b = 0; b < 20; ++b) {
                const double mid = (near + far) / 2.0;
                (gap(mid) > 0.0 ? near : far) = mid;
            }
            const glm::dvec3 hit = from + dir * far;
            return glm::dvec2(hit.x, -hit.z);
        }
        prev = s;
        // The least step of 0.5 keeps a ray that skims the ground from using up its steps without
        // getting on.
        s += std::max(0.5, g / per_metre);
    }
    return std::nullopt;
}

std::optional<glm::dvec2> CityCameraRig::ground_at(glm::vec2 screen) const {
    return ray_ground(glm::dvec3(project_ray_origin(screen)), glm::dvec3(project_ray_normal(screen)), terrain);
}

// ---- set-up and frames

glm::vec2 CityCameraRig::viewport() const { return tree() ? tree()->viewport_size() : glm::vec2(1.0f); }

void CityCameraRig::set_up() {
    knotwork::TrafficCameraRig::set_up();
    refit();
}

void CityCameraRig::refit() {
    if (!tree()) return;
    const engine::DisplayInfo& d = tree()->display();
    px_per_dp = dp_scale(d.dpi, d.stretch);
    viewport_height_ = tree()->viewport_size().y;
}

void CityCameraRig::process(double delta) {
    View* o = orbit();
    if (!o) return;
    if (tree()) viewport_height_ = tree()->viewport_size().y;
    o->fov_deg = fov;
    o->update(delta);
    const double want = surface(terrain, o->view.x, -o->view.z);
    // The exponential makes the easing independent of the frame rate: two steps of half the delta
    // close as much of a fixed gap as one whole step.
    if (delta > 0.0) look_height += (want - look_height) * (1.0 - std::exp(-LOOK_RATE * delta));
    const Placement p = place(o->transform(), terrain, look_height);
    set_transform(engine::Transform3D(glm::mat3(p.basis), glm::vec3(p.origin)));
}

void CityCameraRig::notification(engine::Notice notice) {
    switch (notice) {
        case engine::Notice::Resized:
            refit();
            break;
        // A finger that is down when the window loses focus never reports
        // its release: forget it, or the next single finger would count as
        // a second one and no tap would come through.
        case engine::Notice::FocusOut:
        case engine::Notice::AppPaused:
            drop_touches();
            break;
        default:
            break;
    }
}

void CityCameraRig::drop_touches() {
    touches_.clear();
    press_.reset();
    pair_start_.clear();
    gesture = Gesture::NONE;
    may_draw_ = false;
    if (drawing) {
        drawing = false;
        // Sent last, so a listener finds the touch state already cleared.
        draw_cancelled.emit();
    }
}

// ---- fingers

void CityCameraRig::on_touch(const engine::InputEvent& e) {
    if (e.pressed) {
        touches_[e.index] = e.position;
        if (touches_.size() == 1) {
            press_ = e.position;
            may_draw_ = draw_tool && (!draw_check || draw_check(e.position));
            return;
        }
        // A second finger rules out a tap and a stroke until all fingers are up, and cancels a
        // stroke already begun.
        press_.reset();
        may_draw_ = false;
        if (drawing) {
            drawing = false;
            draw_cancelled.emit();
        }
        if (touches_.size() == 2) {
            pair_start_ = touches_;
            gesture = Gesture::NONE;
        }
        return;
    }
    touches_.erase(e.index);
    // Any release uses up the press, so a finger lifted later cannot count as a tap.
    const std::optional<glm::vec2> press = std::exchange(press_, std::nullopt);
    if (drawing && touches_.empty()) {
        drawing = false;
        draw_ended.emit(e.position);
    } else if (press && touches_.empty() && glm::length(e.position - *press) < dp(TAP_SLOP_DP)) {
        tapped.emit(e.position);
    }
    if (touches_.size() < 2) {
        pair_start_.clear();
        gesture = Gesture::NONE;
    }
    if (touches_.empty()) may_draw_ = false;
}

void CityCameraRig::on_drag(const engine::InputEvent& e) {
    // A drag may arrive for a finger whose press was not seen here; its earlier position is worked
    // back from the movement.
    if (!touches_.count(e.index)) touches_[e.index] = e.position - e.relative;
    if (press_) {
        // Returns without updating the finger's position, so the first pan after the slop covers
        // the whole way from the press and nothing is lost.
        if (glm::length(e.position - *press_) < dp(TAP_SLOP_DP)) return;
        const glm::vec2 from = *press_;
        press_.reset();
        if (may_draw_ && touches_.size() == 1) {
            drawing = true;
            draw_started.emit(from);
        }
    }
    const glm::vec2 last = touches_[e.index];
    View* o = orbit();
    if (touches_.size() == 1) {
        if (drawing) {
            draw_moved.emit(e.position);
        } else if (o) {
            const glm::vec2 d = e.position - last;
            o->pan(d.x, d.y, viewport_height_);
            panned.emit();
        }
    } else if (touches_.size() == 2 && o) {
        int other = e.index;
        for (const auto& [i, p] : touches_)
            if (i != e.index) other = i;
        const glm::vec2 b = touches_[other];
        if (gesture == Gesture::NONE) {
            // If the pair changed, for instance when one of three fingers was lifted, the
            // comparison starts afresh from the present positions.
            if (!pair_start_.count(e.index) || !pair_start_.count(other)) pair_start_ = touches_;
            const glm::vec2 a0 = pair_start_[e.index], b0 = pair_start_[other];
            const TwoFingers moved{.a0 = a0, .b0 = b0, .a1 = e.position, .b1 = b};
            const Gesture g = classify(
                moved, {.lock = dp(GESTURE_LOCK_DP), .can_rotate = rotate_enabled, .can_tilt = tilt_enabled});
            if (g != Gesture::NONE) {
                gesture = g;
                // The first step covers all the movement since the pair's start, including what
                // was spent on telling the gestures apart.
                apply(g, moved);
            }
        } else {
            // Each event moves one finger while the other counts as still, so a pan takes half of
            // it: two fingers both moving 10 pixels give 5 + 5.
            apply(gesture, {.a0 = last, .b0 = b, .a1 = e.position, .b1 = b});
        }
    }
    touches_[e.index] = e.position;
}

void CityCameraRig::apply(Gesture g, const TwoFingers& m) {
    const glm::vec2 a0 = m.a0, b0 = m.b0, a1 = m.a1, b1 = m.b1;
    View* o = orbit();
    if (!o) return;
    const glm::vec2 s0 = b0 - a0, s1 = b1 - a1;
    const glm::vec2 mean = ((a1 - a0) + (b1 - b0)) * 0.5f;
    switch (g) {
        case Gesture::ZOOM:
            // Fingers this close would make the ratio jump wildly or divide by zero. Spreading
            // from 100 to 200 pixels gives a factor of 0.5.
            if (glm::length(s0) > 10.0f && glm::length(s1) > 10.0f)
                zoom_at(glm::length(s0) / glm::length(s1), (a1 + b1) * 0.5f);
            break;
        case Gesture::ROTATE:
            o->rotate(angle_between(s0, s1));
            break;
        case Gesture::TILT:
            o->tilt(mean.y * TILT_PER_PX);
            break;
        case Gesture::PAN:
            o->pan(mean.x, mean.y, viewport_height_);
            panned.emit();
            break;
        case Gesture::NONE:
            break;
    }
}

// ---- mouse and keys

bool CityCameraRig::unhandled_input(const engine::InputEvent& e) {
    if (desktop_input(e)) return true;
    return knotwork::TrafficCameraRig::unhandled_input(e);
}

bool CityCameraRig::desktop_input(const engine::InputEvent& e) {
    View* o = orbit();
    if (!o) return false;
    if (e.is_wheel()) {
        if (e.wheel.y == 0.0f) return false;
        // Notches multiply: two give WHEEL_ZOOM squared, and one the other way gives its inverse.
        zoom_at(std::pow(WHEEL_ZOOM, static_cast<double>(e.wheel.y)), e.position);
        return true;
    }
    // Presses and releases of the right button are used up here, so the base rig does not act on
    // them.
    if (e.is_mouse_button() && e.button == engine::MouseButton::Right) return true;
    if (e.is_mouse_motion() && !e.emulated && (e.button_mask & RIGHT_BUTTON)) {
        if (rotate_enabled) o->rotate(-e.relative.x * TURN_PER_PX);
        if (tilt_enabled) o->tilt(e.relative.y * TILT_PER_PX);
        return true;
    }
    if (!e.is_key() || !e.pressed) return false;
    const float step = dp(KEY_PAN_DP);
    // The ground moves with the key, as it follows a finger.
    switch (e.key) {
        case engine::Key::Left: o->pan(step, 0.0, viewport_height_); break;
        case engine::Key::Right: o->pan(-step, 0.0, viewport_height_); break;
        case engine::Key::Up: o->pan(0.0, step, viewport_height_); break;
        case engine::Key::Down: o->pan(0.0, -step, viewport_height_); break;
        // The key counts as handled even when rotation is off, and is not passed on to the base
        // rig; the tilt keys do the same.
        case engine::Key::Q: if (rotate_enabled) o->rotate(KEY_TURN); break;
        case engine::Key::E: if (rotate_enabled) o->rotate(-KEY_TURN); break;
        case engine::Key::PageUp: if (tilt_enabled) o->tilt(KEY_TILT); break;
        case engine::Key::PageDown: if (tilt_enabled) o->tilt(-KEY_TILT); break;
        case engine::Key::Equal: zoom_at(KEY_ZOOM, viewport() * 0.5f); break;
        case engine::Key::Minus: zoom_at(1.0 / KEY_ZOOM, viewport() * 0.5f); break;
        default: return false;
    }
    // Only the arrow keys pan; turning, tilting and zooming do not send the signal.
    if (e.key == engine::Key::Left || e.key == engine::Key::Right || e.key == engine::Key::Up ||
        e.key == engine::Key::Down)
        panned.emit();
    return true;
}

}  // namespace quarrow
