#pragma once
#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// Draws the "panel" style box over its whole rectangle; stops pointer input.
class Panel : public Control {
public:
    explicit Panel(std::string name = {}) : Control(std::move(name)) {}
    std::string_view class_theme_type() const override { return "Panel"; }

protected:
    void draw(Canvas& canvas) override;
};

}  // namespace engine::ui
