#pragma once
#include <functional>
#include <map>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/signal.hpp"
#include "knotwork/render/traffic_camera_rig.hpp"
#include "knotwork/render/traffic_camera_view.hpp"

namespace quarrow {

class CityTerrain;

// The city's camera. On top of the package's touch camera it gives the map
// its gestures: a tap, one finger drawing for the road tool or panning, two
// fingers panning, pinching to zoom about the pinch point, twisting and
// tilting, one two-finger gesture locked until the fingers lift. It follows
// the ground under the view, never goes closer than CLEARANCE to the surface
// under it, and finds the map point under a screen point on hills. On the
// desktop the wheel zooms at the cursor, the left button drags like a finger,
// the right button turns (across) and tilts (up and down), and the arrow
// keys pan, Q and E turn, Page Up and Page Down tilt, = and - zoom.
// Main thread only.
class CityCameraRig : public knotwork::TrafficCameraRig {
public:
    using View = knotwork::TrafficCameraView;
    using Placement = View::Placement;
    using Pose = View::Pose;

    enum class Gesture { NONE, ZOOM, ROTATE, TILT, PAN };

    static constexpr double CLEARANCE = 8.0;       // m above the surface under the camera
    static constexpr float TAP_SLOP_DP = 9.0f;
    static constexpr float GESTURE_LOCK_DP = 15.0f;
    static constexpr double BASE_DPI = 160.0;
    static constexpr double LOOK_RATE = 8.0;       // look height eases by 1 - e^(-rate dt)
    static constexpr double TILT_PER_PX = 0.004;   // rad per pixel of vertical motion
    static constexpr double TURN_PER_PX = 0.006;   // rad per pixel of right-button motion
    static constexpr float KEY_PAN_DP = 48.0f;     // one arrow key press
    static constexpr double KEY_TURN = 0.2;        // rad per Q or E press
    static constexpr double KEY_TILT = 0.08;       // rad per Page Up or Page Down press
    static constexpr double KEY_ZOOM = 0.8;        // factor of one = press (- divides)
    static constexpr int RAY_STEPS = 400;
    static constexpr double RAY_REACH = 20000.0;   // m

    CityCameraRig();

    // A one-finger drag may draw (the main scene sets it every frame).
    bool draw_tool = false;
    // Whether a drawing may start at a screen point; unset means yes.
    std::function<bool(glm::vec2)> draw_check;
    Gesture gesture = Gesture::NONE;
    bool drawing = false;
    float px_per_dp = 1.0f;
    // The city's terrain, or nothing; set on every terrain change.
    const CityTerrain* terrain = nullptr;
    double look_height = 0.0;

    engine::Signal<glm::vec2> draw_started;  // press position
    engine::Signal<glm::vec2> draw_moved;
    engine::Signal<glm::vec2> draw_ended;
    engine::Signal<> draw_cancelled;

    // Screen pixels per density-independent unit: max(1, dpi / 160 /
    // stretch), with a missing dpi taken as 160 and a missing stretch as 1.
    static float dp_scale(double dpi, double stretch);
    float dp(float v) const { return v * px_per_dp; }

    // Two fingers that moved from a0, b0 to a1, b1.
    struct TwoFingers {
        glm::vec2 a0{0.0f};
        glm::vec2 b0{0.0f};
        glm::vec2 a1{0.0f};
        glm::vec2 b1{0.0f};
    };
    // What a two-finger gesture may become: none until a finger moved lock
    // pixels or more, and a twist or a tilt only when allowed.
    struct GestureRules {
        float lock = 0.0f;
        bool can_rotate = true;
        bool can_tilt = true;
    };
    // The gesture of two fingers; NONE until one of them moved far enough.
    static Gesture classify(const TwoFingers& m, const GestureRules& rules);

    // Zooms the orbit target by factor, keeping the ground point under the
    // screen point focus where it is.
    void zoom_at(double factor, glm::vec2 focus);
    static void zoom_view_at(View& view, double factor, glm::vec2 focus, glm::vec2 size, double fov_deg);
    // Where the ray through screen point at of a camera placed at t meets
    // height 0, as world (x, z); nothing when it does not point down or the
    // viewport is smaller than a pixel.
    static std::optional<glm::dvec2> view_ground(const Placement& t, glm::vec2 at, glm::vec2 size,
                                                 double fov_deg);

    // Sets the look height at once to the surface under the orbit target.
    void snap_height();
    // A target that came from outside (a save) within the orbit's limits:
    // the focus within max_radius of the map centre, the pitch within
    // MIN_PITCH .. MAX_PITCH, the distance within min_dist .. max_dist and
    // the yaw within -pi .. pi; a value that is not finite is the home
    // pose's.
    static Pose clamped(Pose pose, const View& limits);
    // Moves the view to such a target at once, the look height with it.
    void restore_target(const Pose& pose);
    // t raised by look_h and, with a terrain, kept CLEARANCE above the
    // surface under the camera.
    static Placement place(const Placement& t, const CityTerrain* terrain, double look_h);
    // The map point under a screen point, or nothing.
    std::optional<glm::dvec2> ground_at(glm::vec2 screen) const;
    // The map point (x, y) where a world ray meets the ground, or nothing.
    static std::optional<glm::dvec2> ray_ground(glm::dvec3 from, glm::dvec3 dir, const CityTerrain* terrain);

    // The surface height under plan point (x, y): the ground, or the water
    // where it is higher; 0 without a terrain.
    static double surface(const CityTerrain* terrain, double x, double y);

protected:
    void set_up() override;
    void process(double delta) override;
    bool unhandled_input(const engine::InputEvent& e) override;
    void notification(engine::Notice notice) override;
    void on_touch(const engine::InputEvent& e) override;
    void on_drag(const engine::InputEvent& e) override;

private:
    void refit();
    glm::vec2 viewport() const;
    // Applies a two-finger gesture over their motion.
    void apply(Gesture g, const TwoFingers& m);
    // Forgets every finger, the pending press and the gesture; a drawing
    // under way is cancelled.
    void drop_touches();
    bool desktop_input(const engine::InputEvent& e);

    std::map<int, glm::vec2> pair_start_;
    bool may_draw_ = false;
};

}  // namespace quarrow
