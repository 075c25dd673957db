/*
 * Asks for the largest child minimum as its own, then gives each placed child its minimum size,
 * centred inside or, with use_top_left, centred on the origin.
 */
#include "engine/scene/ui/center_container.hpp"

#include <cmath>

#include <glm/common.hpp>

namespace engine::ui {

glm::vec2 CenterContainer::compute_minimum_size() const { return largest_minimum(placed_children()); }

void CenterContainer::place_children() {
    for (Control* c : placed_children()) {
        const glm::vec2 m = c->minimum_size();
        const glm::vec2 at = use_top_left ? glm::floor((-m) * 0.5f) : glm::floor((size() - m) * 0.5f);
        fit_child(*c, Rect2(at, m));
    }
}

}  // namespace engine::ui
