#include "engine/scene/aabb.hpp"

#include <glm/common.hpp>

namespace engine {

void Aabb::expand(const glm::vec3& p) {
    if (!valid) {
        min = max = p;
        valid = true;
        return;
    }
    min = glm::min(min, p);
    max = glm::max(max, p);
}

void Aabb::merge(const Aabb& other) {
    if (!other.valid) return;
    expand(other.min);
    expand(other.max);
}

Aabb Aabb::grown(float margin) const {
    if (!valid) return *this;
    Aabb out = *this;
    out.min -= glm::vec3(margin);
    out.max += glm::vec3(margin);
    // A negative margin never turns the box inside out.
    const glm::vec3 c = center();
    out.min = glm::min(out.min, c);
    out.max = glm::max(out.max, c);
    return out;
}

Aabb Aabb::transformed(const Transform3D& t) const {
    if (!valid) return *this;
    Aabb out;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                               (i & 4) ? max.z : min.z);
        out.expand(t.xform(corner));
    }
    return out;
}

bool Aabb::contains(const glm::vec3& p) const {
    return valid && p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x &&
           p.y <= max.y && p.z <= max.z;
}

bool Aabb::intersects(const Aabb& o) const {
    return valid && o.valid && min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y &&
           max.y >= o.min.y && min.z <= o.max.z && max.z >= o.min.z;
}

}  // namespace engine
