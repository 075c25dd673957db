/*
 * Draws one sprite inside the control, with the stretch mode choosing the target rectangle and the
 * part of the texture shown. The sprite's own size also sets the minimum size unless that is
 * switched off, so a new sprite updates both the layout and the drawing.
 */
#include "engine/scene/ui/texture_rect.hpp"

#include <algorithm>

#include <glm/common.hpp>

namespace engine::ui {

TextureRect::TextureRect(std::string name) : Control(std::move(name)) { set_mouse_filter(MouseFilter::Pass); }

void TextureRect::set_sprite(std::shared_ptr<const Sprite> s) {
    sprite_ = std::move(s);
    update_minimum_size();
    queue_redraw();
}

void TextureRect::set_stretch(Stretch s) {
    stretch_ = s;
    queue_redraw();
}

void TextureRect::set_ignore_size(bool on) {
    ignore_size_ = on;
    update_minimum_size();
}

glm::vec2 TextureRect::compute_minimum_size() const {
    if (ignore_size_ || !sprite_) return glm::vec2(0.0f);
    return sprite_->size;
}

void TextureRect::draw(Canvas& canvas) {
    if (!sprite_ || !sprite_->texture) return;
    const glm::vec2 box = size();
    const glm::vec2 own = sprite_->size;
    // The aspect modes divide by this size.
    if (own.x <= 0.0f || own.y <= 0.0f) return;
    Rect2 r({0.0f, 0.0f}, box);
    glm::vec2 uv0(0.0f);
    glm::vec2 uv1(1.0f);
    switch (stretch_) {
        case Stretch::Scale: break;
        case Stretch::Keep: r = Rect2({0.0f, 0.0f}, own); break;
        // Rounded down to whole pixels: a sprite 50 wide in a box of 101 starts at 25, not 25.5.
        case Stretch::KeepCentered: r = Rect2(glm::floor((box - own) * 0.5f), own); break;
        case Stretch::KeepAspect:
        case Stretch::KeepAspectCentered: {
            // The smaller ratio fits both sides: a 50x50 sprite in a 200x100 box gets factor 2 and
            // is drawn 100x100.
            const float k = std::min(box.x / own.x, box.y / own.y);
            const glm::vec2 s = own * k;
            r = Rect2(stretch_ == Stretch::KeepAspect ? glm::vec2(0.0f) : (box - s) * 0.5f, s);
            break;
        }
        case Stretch::KeepAspectCovered: {
            // The larger ratio fills the box, and the excess is cut through texture coordinates,
            // not by a larger rectangle. For 50x50 in 200x100 the factor is 4, the visible share
            // is (1, 0.5), and v runs from 0.25 to 0.75.
            const float k = std::max(box.x / own.x, box.y / own.y);
            const glm::vec2 shown = box / (own * k);  // share of the picture that fits
            uv0 = (glm::vec2(1.0f) - shown) * 0.5f;
            uv1 = uv0 + shown;
            break;
        }
    }
    canvas.texture(sprite_->texture, r, Color(), uv0, uv1);
}

}  // namespace engine::ui
