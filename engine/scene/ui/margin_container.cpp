/*
 * Keeps children inside four margins that live in the theme lookup, not in fields. Measuring and
 * placing both read them through margins(), so the two agree.
 */
#include "engine/scene/ui/margin_container.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace engine::ui {

void MarginContainer::set_margins(float left, float top, float right, float bottom) {
    add_theme_constant_override("margin_left", left);
    add_theme_constant_override("margin_top", top);
    add_theme_constant_override("margin_right", right);
    add_theme_constant_override("margin_bottom", bottom);
}

Sides MarginContainer::margins() const {
    return Sides(theme_constant("margin_left"), theme_constant("margin_top"), theme_constant("margin_right"),
                 theme_constant("margin_bottom"));
}

glm::vec2 MarginContainer::compute_minimum_size() const {
    return largest_minimum(placed_children()) + margins().total();
}

void MarginContainer::place_children() {
    const Sides m = margins();
    // The floor of zero matters for small containers: 10 pixels of width with margins of 8 and 8
    // gives 0, not -6.
    const Rect2 inner(m.begin(), glm::max(size() - m.total(), glm::vec2(0.0f)));
    for (Control* c : placed_children()) fit_child_in_rect(*c, inner);
}

}  // namespace engine::ui
