#pragma once
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace knotwork {

// The orbit controller of the touch camera: a current pose eased toward a
// target pose. Plan metres, world axes (x, height, z = -north), radians.
class TrafficCameraView {
public:
    // The focus point's world x and z, yaw and pitch, distance from the focus.
    // A pose with yaw a looks horizontally along world (-sin a, -cos a); a
    // larger pitch looks down more steeply.
    struct Pose {
        double x = 0.0;
        double z = 0.0;
        double yaw = 0.0;
        double pitch = 0.9;
        double dist = 400.0;
        bool operator==(const Pose&) const = default;
    };

    // A camera placement: the columns of basis are the camera's right, up
    // and backward axes (it looks along -basis[2]); origin is its position.
    struct Placement {
        glm::dmat3 basis{1.0};
        glm::dvec3 origin{0.0};
    };

    static constexpr double MIN_PITCH = 0.15;  // almost level
    static constexpr double MAX_PITCH = 1.50;  // almost straight down
    static constexpr double EASE_RATE = 10.0;  // share of the gap closed: 1 - e^(-rate dt)

    Pose target;
    Pose view;
    Pose home;
    double min_dist = 30.0;
    double max_dist = 4000.0;
    double max_radius = 5000.0;
    // Vertical field of view of the camera it steers, for pan scaling.
    double fov_deg = 50.0;

    // Eases view toward target over delta seconds.
    void update(double delta);
    // Makes view equal target at once.
    void snap() { view = target; }

    // The camera placement of a pose, looking at (x, 0, z) from dist away.
    static Placement transform(const Pose& pose);
    Placement transform() const { return transform(view); }

    // Moves the target so that the ground follows a finger drag of (dx, dy)
    // pixels on a viewport of that height.
    void pan(double dx, double dy, double viewport_height);
    // Turns the target yaw by angle (kept within -pi .. pi).
    void rotate(double angle);
    // Changes the target pitch by amount, within MIN_PITCH .. MAX_PITCH.
    void tilt(double amount);
    // Multiplies the target distance by factor (below 1 zooms in), within
    // min_dist .. max_dist; changes nothing else. A factor that is not a
    // positive number is ignored.
    void zoom(double factor);
    // Brings the target focus back within max_radius of the map centre.
    void clamp_target();
};

}  // namespace knotwork
