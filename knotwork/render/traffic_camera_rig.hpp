#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/signal.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/input_event.hpp"
#include "knotwork/render/traffic_camera_view.hpp"

namespace knotwork {

// The touch camera: a perspective camera steered by its orbit view. It takes
// the fingers that the interface leaves to the map: one finger pans, two
// pinch to zoom and twist to turn, and a short press is a tap; the mouse
// wheel zooms. Subclasses replace the gestures (on_touch, on_drag), the
// set-up (set_up, calling this one first) and the per-frame placing.
class TrafficCameraRig : public engine::Camera {
public:
    // Pixels a press may move and still count as a tap.
    static constexpr float TAP_SLOP = 10.0f;
    // Zoom factor of one wheel step.
    static constexpr double WHEEL_ZOOM = 0.88;

    TrafficCameraRig();
    explicit TrafficCameraRig(std::string name);

    // The orbit view; null until the rig has entered the tree.
    TrafficCameraView* orbit() const { return orbit_.get(); }

    // The screen position of map point (x, y) at that height, or nothing
    // when it lies behind the camera.
    std::optional<glm::vec2> project_sim(double x, double y, double height) const;

    bool rotate_enabled = true;
    bool tilt_enabled = true;

    engine::Signal<glm::vec2> tapped;  // screen position
    engine::Signal<> panned;

protected:
    void enter_tree() override;
    // The plain rig eases its orbit and places itself every frame.
    void process(double delta) override;
    bool input(const engine::InputEvent& e) override;
    bool unhandled_input(const engine::InputEvent& e) override;

    // Runs once, the first time the rig enters the tree: makes the orbit.
    virtual void set_up();
    // Every finger press or release on the map.
    virtual void on_touch(const engine::InputEvent& e);
    // Every finger drag on the map.
    virtual void on_drag(const engine::InputEvent& e);
    // Places the camera at the orbit's current pose.
    void place_from_orbit();

    // Finger index -> last screen position.
    std::map<int, glm::vec2> touches_;
    // Where a pending one-finger press went down.
    std::optional<glm::vec2> press_;
    float viewport_height_ = 720.0f;

private:
    std::unique_ptr<TrafficCameraView> orbit_;
    bool set_up_done_ = false;
};

}  // namespace knotwork
