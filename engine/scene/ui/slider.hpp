#pragma once
#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// A horizontal slider: the "slider" box as its track, the "grabber_area"
// box up to the value ("grabber_area_highlight" while hovered or dragged)
// and a round grabber. Pressing or dragging anywhere on it sets the value,
// stepped by `step` (0: any value); value_changed follows every change.
class HSlider : public Control {
public:
    explicit HSlider(std::string name = {});
    float value() const { return value_; }
    // Sets the value (clamped and stepped) and emits value_changed when it changed.
    void set_value(float v);
    void set_value_no_signal(float v);
    void set_range(float min_value, float max_value);
    float step = 0.0f;
    bool dragging() const { return dragging_; }
    float ratio() const;

    Signal<float> value_changed;
    Signal<> drag_ended;

    std::string_view class_theme_type() const override { return "HSlider"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& event) override;
    void press_cancelled() override;
    void mouse_enter() override { queue_redraw(); }
    void mouse_exit() override { queue_redraw(); }

private:
    float snapped(float v) const;
    float value_at(float x) const;
    float grabber_radius() const;

    float min_ = 0.0f;
    float max_ = 100.0f;
    float value_ = 0.0f;
    bool dragging_ = false;
};

}  // namespace engine::ui
