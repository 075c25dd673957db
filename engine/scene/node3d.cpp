/*
 * Derives global placement by walking up the 3D ancestors on each call; nothing is cached.
 */
#include "engine/scene/node3d.hpp"

namespace engine {

const Node3D* Node3D::parent_3d() const {
    for (const Node* n = parent(); n != nullptr; n = n->parent()) {
        if (auto* p = dynamic_cast<const Node3D*>(n)) return p;
    }
    return nullptr;
}

Transform3D Node3D::global_transform() const {
    const Node3D* p = parent_3d();
    return p != nullptr ? p->global_transform() * transform_ : transform_;
}

void Node3D::set_global_transform(const Transform3D& t) {
    const Node3D* p = parent_3d();
    // Solves parent * local = t: with an unrotated, unscaled parent at x = 10, a global x of 12
    // stores 2.
    transform_ = p != nullptr ? p->global_transform().inverse() * t : t;
}

void Node3D::look_at(const glm::vec3& target, const glm::vec3& up) {
    const Transform3D g = global_transform();
    set_global_transform(Transform3D::looking_at(g.origin, target, up));
}

}  // namespace engine
