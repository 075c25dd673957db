/*
 * Stateless helpers that turn a DisplayInfo into interface measures, with fallbacks for unusable
 * fields.
 */
#include "engine/scene/ui/screen.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

float stretch_of(const DisplayInfo& d) { return std::isfinite(d.stretch) && d.stretch > 0.0f ? d.stretch : 1.0f; }

}  // namespace

float Screen::dp(const DisplayInfo& d) {
    const float dpi = std::isfinite(d.dpi) && d.dpi > 0.0f ? d.dpi : 160.0f;
    // At 320 dpi and a stretch of 1.6 this is 2 / 1.6 = 1.25; 120 dpi without stretch would give
    // 0.75 and is raised to 1.
    return std::max(1.0f, dpi / 160.0f / stretch_of(d));
}

glm::vec2 Screen::visible_size(const DisplayInfo& d) { return glm::vec2(d.size) / stretch_of(d); }

Rect2 Screen::safe_rect(const DisplayInfo& d) {
    const Rect2 window({0.0f, 0.0f}, glm::vec2(d.size));
    const Rect2 cut = d.safe_area.intersection(window);
    return cut.has_area() ? cut : window;
}

void Screen::set_frame_cap(SceneTree& tree, int fps) { tree.render_settings().max_fps = std::max(0, fps); }

}  // namespace engine::ui
