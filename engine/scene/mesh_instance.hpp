#pragma once
#include <memory>

#include "engine/scene/mesh.hpp"
#include "engine/scene/node3d.hpp"

namespace engine {

// A node that draws one mesh at its global transform.
class MeshInstance : public Node3D {
public:
    using Node3D::Node3D;

    const std::shared_ptr<const Mesh>& mesh() const { return mesh_; }
    void set_mesh(std::shared_ptr<const Mesh> mesh) { mesh_ = std::move(mesh); }

    ShadowCasting cast_shadow = ShadowCasting::On;
    // Extra room around the mesh's box when culling.
    float cull_margin = 0.0f;

private:
    std::shared_ptr<const Mesh> mesh_;
};

}  // namespace engine
