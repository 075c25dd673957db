#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/kinds/edit_result.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/rect2.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"

namespace quarrow {

class City;
class CityCameraRig;
class RoadTool;

// The build confirmation over the map: a strip with Cancel, the cost (or the
// next step) and Build or Remove while the road tool has something waiting;
// a pill beside the finger with the draft's length, angle and price; the
// angle at the joint where the draft leaves a road; dragging the draft's
// handles; and after every build a short vibration on a phone and the spent
// money floating up from the map.
//
// A full-screen control that lets input through except on its strip. Without
// a camera rig nothing on the map projects: the pill sits in the middle of the
// screen and no handle can be dragged. Main thread only.
class BuildConfirm : public engine::ui::Control {
public:
    static constexpr float TARGET_DP = 48.0f;
    static constexpr float HANDLE_REACH_DP = 36.0f;
    static constexpr glm::vec2 LABEL_OFFSET_DP{28.0f, 72.0f};
    static constexpr float TOP_ROOM = 96.0f;
    static constexpr float BOTTOM_ROOM = 150.0f;
    static constexpr double FLOAT_TIME = 1.2;
    static constexpr float FLOAT_RISE = 40.0f;
    static constexpr int TICK_MS = 15;
    static constexpr float EDGE = 8.0f;

    BuildConfirm();
    ~BuildConfirm() override;

    // Keeps the three (rig may be null), follows the tool's preview and
    // builds, and takes the rig's drawing gestures.
    void bind(RoadTool& tool, CityCameraRig* rig, City& city);

    // Build (the tool's confirm) and Cancel.
    std::optional<EditResult> confirm();
    void cancel();
    void refresh();
    // The pending draft's handle nearest the screen point within reach; -1 for none.
    int handle_at(glm::vec2 screen) const;
    bool can_draw_at(glm::vec2 screen) const;
    // Re-places the strip, the pill and the joint label (each frame while they show).
    void place();
    // The screen rectangles of other controls that take taps near the bottom
    // (the toolbar's): the strip rises above any of them it would lie on, so
    // a tap on it never reaches them. None: it keeps BOTTOM_ROOM.
    std::function<std::vector<engine::Rect2>()> keep_clear;

    // The rig's drawing gestures (connected at bind; callable for checks).
    void draw_started(glm::vec2 from);
    void draw_moved(glm::vec2 at);
    void draw_ended(glm::vec2 at);
    void draw_cancelled();
    // The tool's built signal.
    void on_built(std::int64_t cost, glm::dvec2 at);

    engine::ui::PanelContainer* strip() const { return strip_; }
    engine::ui::Label* cost_label() const { return cost_label_; }
    engine::ui::Button* yes_button() const { return yes_; }
    engine::ui::Button* no_button() const { return no_; }
    engine::ui::PanelContainer* pill() const { return pill_; }
    engine::ui::Label* pill_label() const { return pill_label_; }
    engine::ui::Label* joint_label() const { return joint_label_; }
    int drag_handle() const { return drag_handle_; }
    std::optional<glm::vec2> finger() const { return finger_; }
    // The floating money labels still rising.
    std::vector<engine::ui::Label*> spent_labels() const;
    // The cost's ink: NEGATIVE when it is more than the money, else INK.
    static engine::ui::Color cost_color(std::int64_t cost, std::int64_t money);
    // Fits the buttons to the density: at least 2h x h with h = max(48, 48 dp).
    void fit_buttons();

protected:
    void process(double delta) override;
    void enter_tree() override;
    void notification(engine::Notice notice) override;

private:
    struct Floating {
        engine::ui::Label* label = nullptr;
        glm::vec2 start{0.0f};
        double age = 0.0;
    };

    std::optional<glm::vec2> screen_of(glm::dvec2 p) const;
    float px_per_dp() const;
    glm::vec2 room() const;

    RoadTool* tool_ = nullptr;
    CityCameraRig* rig_ = nullptr;
    City* city_ = nullptr;
    engine::ui::PanelContainer* strip_ = nullptr;
    engine::ui::Label* cost_label_ = nullptr;
    engine::ui::Button* yes_ = nullptr;
    engine::ui::Button* no_ = nullptr;
    engine::ui::PanelContainer* pill_ = nullptr;
    engine::ui::Label* pill_label_ = nullptr;
    engine::ui::Label* joint_label_ = nullptr;
    int drag_handle_ = -1;
    std::optional<glm::vec2> finger_;
    std::optional<glm::dvec2> joint_;
    std::vector<Floating> floating_;
    std::vector<engine::ScopedConnection> links_;
};

}  // namespace quarrow
