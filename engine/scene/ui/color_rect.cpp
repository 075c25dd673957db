/*
 * Fills the control's whole rectangle with one colour and asks for a redraw only when that colour
 * really changes.
 */
#include "engine/scene/ui/color_rect.hpp"

namespace engine::ui {

ColorRect::ColorRect(std::string name, Color color) : Control(std::move(name)), color_(color) {}

void ColorRect::set_color(const Color& c) {
    if (c == color_) return;
    color_ = c;
    queue_redraw();
}

void ColorRect::draw(Canvas& canvas) { canvas.rect(Rect2({0.0f, 0.0f}, size()), color_); }

}  // namespace engine::ui
