#pragma once
#include "engine/scene/ui/button.hpp"

namespace engine::ui {

// A switch: a toggle button with its text at the left and the theme's
// "checked", "unchecked", "checked_disabled" or "unchecked_disabled" icon
// at the right (a plain capsule switch when the theme has none).
class CheckButton : public Button {
public:
    explicit CheckButton(std::string text = {}, std::string name = {});

    // The switch picture for the current state (null: the drawn capsule).
    std::shared_ptr<const Sprite> switch_icon() const;

    std::string_view class_theme_type() const override { return "CheckButton"; }
    std::vector<std::string_view> base_theme_types() const override { return {"Button"}; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;

private:
    glm::vec2 switch_size() const;
};

}  // namespace engine::ui
