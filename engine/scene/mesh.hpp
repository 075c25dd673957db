#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/aabb.hpp"
#include "engine/scene/material.hpp"

namespace engine {

// Non-indexed triangles, three entries a triangle, with one material.
// Colours are sRGB with alpha; an empty colour list means white, an empty
// normal list means each triangle's own face normal; uvs are optional.
struct Surface {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;
    std::vector<glm::vec2> uvs;
    Material material;
    Aabb aabb;  // filled by Mesh::add_surface

    std::size_t triangle_count() const { return positions.size() / 3; }
};

// A mesh of surfaces. Shared between mesh nodes and instanced meshes through
// std::shared_ptr; replaced whole on rebuild. The backend uploads a mesh's
// triangles once per geometry version.
class Mesh {
public:
    Mesh();
    static std::shared_ptr<Mesh> create() { return std::make_shared<Mesh>(); }

    // Adds a surface. Refused (false, nothing added) when the positions are
    // not whole triangles, a non-empty normal, colour or uv list does not
    // match them, or a position is not finite. An empty surface adds nothing
    // and answers true.
    bool add_surface(Surface surface);
    bool add_surface(std::vector<glm::vec3> positions, std::vector<glm::vec3> normals,
                     std::vector<glm::vec4> colors, const Material& material);
    void clear();

    std::size_t surface_count() const { return surfaces_.size(); }
    const Surface& surface(std::size_t i) const { return surfaces_.at(i); }
    // Material edits need no new upload.
    void set_surface_material(std::size_t i, const Material& material);
    Material& surface_material(std::size_t i) { return surfaces_.at(i).material; }

    std::size_t triangle_count() const;
    const Aabb& aabb() const { return aabb_; }
    std::uint64_t id() const { return id_; }
    std::uint64_t geometry_version() const { return version_; }

private:
    std::vector<Surface> surfaces_;
    Aabb aabb_;
    std::uint64_t id_;
    std::uint64_t version_ = 1;
};

// Whether a mesh node or instanced mesh draws its meshes, casts shadows, or both.
enum class ShadowCasting : std::uint8_t { Off, On, ShadowsOnly };

}  // namespace engine
