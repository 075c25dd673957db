#pragma once
#include "engine/scene/ui/container.hpp"

namespace engine::ui {

// Children at their minimum size in the middle (or at the top left corner
// with use_top_left).
class CenterContainer : public Container {
public:
    explicit CenterContainer(std::string name = {}) : Container(std::move(name)) {}
    bool use_top_left = false;

    std::string_view class_theme_type() const override { return "CenterContainer"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
};

}  // namespace engine::ui
