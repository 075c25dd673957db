#pragma once
#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// A bar filled to value between min_value and max_value: the "background"
// box, the "fill" box over the filled share, and the percentage in
// "font_color" when show_percentage is on.
class ProgressBar : public Control {
public:
    explicit ProgressBar(std::string name = {});
    float value() const { return value_; }
    void set_value(float v);
    void set_range(float min_value, float max_value);
    // The filled share, 0..1.
    float ratio() const;
    bool show_percentage = true;

    std::string_view class_theme_type() const override { return "ProgressBar"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;

private:
    float min_ = 0.0f;
    float max_ = 100.0f;
    float value_ = 0.0f;
};

}  // namespace engine::ui
