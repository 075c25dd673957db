#pragma once
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

// Children fill the container less the margins: the theme's
// "margin_left", "margin_top", "margin_right" and "margin_bottom".
class MarginContainer : public Container {
public:
    explicit MarginContainer(std::string name = {}) : Container(std::move(name)) {}
    // Sets all four margins as overrides.
    void set_margins(float left, float top, float right, float bottom);
    void set_margin_all(float m) { set_margins(m, m, m, m); }
    Sides margins() const;

    std::string_view class_theme_type() const override { return "MarginContainer"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
};

}  // namespace engine::ui
