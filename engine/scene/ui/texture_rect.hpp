#pragma once
#include <memory>

#include "engine/scene/ui/control.hpp"

namespace engine::ui {

// A picture in the rectangle.
class TextureRect : public Control {
public:
    enum class Stretch : std::uint8_t {
        Scale,               // over the whole rectangle
        Keep,                // at its shown size, at the top left
        KeepCentered,        // at its shown size, in the middle
        KeepAspect,          // as large as fits, keeping its shape, at the top left
        KeepAspectCentered,  // as large as fits, keeping its shape, in the middle
        KeepAspectCovered,   // covering the rectangle, keeping its shape (cut to it)
    };
    explicit TextureRect(std::string name = {});
    const std::shared_ptr<const Sprite>& sprite() const { return sprite_; }
    void set_sprite(std::shared_ptr<const Sprite> s);
    Stretch stretch() const { return stretch_; }
    void set_stretch(Stretch s);
    // The minimum size ignores the picture's size.
    void set_ignore_size(bool on);
    std::string_view class_theme_type() const override { return "TextureRect"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;

private:
    std::shared_ptr<const Sprite> sprite_;
    Stretch stretch_ = Stretch::KeepAspectCentered;
    bool ignore_size_ = false;
};

}  // namespace engine::ui
