#pragma once
#include <glm/vec2.hpp>

namespace engine {

// A screen rectangle in pixels, top-left origin, y down.
struct Rect2 {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};

    Rect2() = default;
    Rect2(glm::vec2 pos, glm::vec2 sz) : position(pos), size(sz) {}
    Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

    glm::vec2 end() const { return position + size; }
    bool has_point(glm::vec2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x &&
               p.y < position.y + size.y;
    }
    bool has_area() const { return size.x > 0.0f && size.y > 0.0f; }
    // The overlap of both rectangles; no area when they do not meet.
    Rect2 intersection(const Rect2& other) const;
    bool operator==(const Rect2&) const = default;
};

}  // namespace engine
