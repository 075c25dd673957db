/*
 * Asks for the largest child's minimum plus the box's own, and fits each placed child into the
 * same content area, so several children overlap instead of stacking. Without a box the extra size
 * is zero.
 */
#include "engine/scene/ui/panel_container.hpp"

namespace engine::ui {

PanelContainer::PanelContainer(std::string name) : Container(std::move(name)) { set_mouse_filter(MouseFilter::Stop); }

glm::vec2 PanelContainer::compute_minimum_size() const {
    auto box = theme_stylebox("panel");
    return largest_minimum(placed_children()) + (box ? box->minimum_size() : glm::vec2(0.0f));
}

void PanelContainer::place_children() {
    const Rect2 inner = theme_content_rect("panel");
    for (Control* c : placed_children()) fit_child_in_rect(*c, inner);
}

void PanelContainer::draw(Canvas& canvas) {
    if (auto box = theme_stylebox("panel")) canvas.style_box(*box, Rect2({0.0f, 0.0f}, size()));
}

}  // namespace engine::ui
