#pragma once
#include <glm/vec3.hpp>

#include "engine/scene/transform3d.hpp"

namespace engine {

// An axis-aligned box. A default box is empty and grows with the first point.
struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool valid = false;

    Aabb() = default;
    Aabb(const glm::vec3& lo, const glm::vec3& hi) : min(lo), max(hi), valid(true) {}

    void expand(const glm::vec3& p);
    void merge(const Aabb& other);
    // Every side moved out by margin (in by a negative one, never past the centre).
    Aabb grown(float margin) const;
    // The box around this box's eight corners moved by t.
    Aabb transformed(const Transform3D& t) const;
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    bool contains(const glm::vec3& p) const;
    bool intersects(const Aabb& other) const;
};

}  // namespace engine
