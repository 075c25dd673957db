/*
 * Paints the theme's box over the panel's current size, or nothing when the theme has none.
 */
#include "engine/scene/ui/panel.hpp"

namespace engine::ui {

void Panel::draw(Canvas& canvas) {
    if (auto box = theme_stylebox("panel")) canvas.style_box(*box, Rect2({0.0f, 0.0f}, size()));
}

}  // namespace engine::ui
