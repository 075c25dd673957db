#pragma once
#include <string>

#include "engine/scene/node.hpp"
#include "engine/scene/transform3d.hpp"

namespace engine {

// A node placed in 3D. Its global transform is its own transform after those
// of its 3D ancestors (plain nodes between them pass it through).
class Node3D : public Node {
public:
    using Node::Node;

    const Transform3D& transform() const { return transform_; }
    void set_transform(const Transform3D& t) { transform_ = t; }
    glm::vec3 position() const { return transform_.origin; }
    void set_position(const glm::vec3& p) { transform_.origin = p; }

    Transform3D global_transform() const;
    void set_global_transform(const Transform3D& t);
    // The 3D ancestor whose frame this node is placed in, or null.
    const Node3D* parent_3d() const;

    // Turns the node at its place so that -z looks at target (global).
    void look_at(const glm::vec3& target, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

private:
    Transform3D transform_;
};

}  // namespace engine
