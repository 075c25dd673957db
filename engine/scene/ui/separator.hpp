#pragma once
#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// A thin line across (HSeparator) or down (VSeparator): the "separator"
// box drawn one pixel thick in the middle of "separation" pixels.
class Separator : public Control {
public:
    explicit Separator(bool vertical, std::string name = {});
    bool vertical() const { return vertical_; }
    std::string_view class_theme_type() const override { return vertical_ ? "VSeparator" : "HSeparator"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;

private:
    bool vertical_;
};

class HSeparator : public Separator {
public:
    explicit HSeparator(std::string name = {}) : Separator(false, std::move(name)) {}
};

class VSeparator : public Separator {
public:
    explicit VSeparator(std::string name = {}) : Separator(true, std::move(name)) {}
};

}  // namespace engine::ui
