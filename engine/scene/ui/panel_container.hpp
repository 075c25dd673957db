#pragma once
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

// Children fill the content area of the "panel" style box, drawn behind them.
// Takes pointer input (it stops it) by default.
class PanelContainer : public Container {
public:
    explicit PanelContainer(std::string name = {});

    std::string_view class_theme_type() const override { return "PanelContainer"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
    void draw(Canvas& canvas) override;
};

}  // namespace engine::ui
