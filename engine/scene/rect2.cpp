/*
 * Works on corners: the larger of the starts, the smaller of the ends.
 */
#include "engine/scene/rect2.hpp"

#include <glm/common.hpp>

namespace engine {

Rect2 Rect2::intersection(const Rect2& other) const {
    const glm::vec2 lo = glm::max(position, other.position);
    const glm::vec2 hi = glm::min(end(), other.end());
    // Spans 0..10 and 15..20 give 10 - 15 = -5, clamped to size 0.
    return Rect2(lo, glm::max(hi - lo, glm::vec2(0.0f)));
}

}  // namespace engine
