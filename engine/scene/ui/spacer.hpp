#pragma once
#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// An empty control that takes the spare room of its box (both ways).
class Spacer : public Control {
public:
    explicit Spacer(std::string name = {});
    std::string_view class_theme_type() const override { return "Spacer"; }
};

}  // namespace engine::ui
