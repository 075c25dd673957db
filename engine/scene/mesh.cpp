/*
 * Collects checked triangle surfaces and keeps the mesh's total box and geometry version in step
 * with them. Both add_surface forms end in the same checks, and a changed version signals that the
 * triangles may differ.
 */
#include "engine/scene/mesh.hpp"

#include <cmath>

#include "engine/scene/object_id.hpp"

namespace engine {

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

Mesh::Mesh() : id_(next_object_id()) {}

bool Mesh::add_surface(Surface surface) {
    const std::size_t n = surface.positions.size();
    if (n % 3 != 0) return false;
    if (!surface.normals.empty() && surface.normals.size() != n) return false;
    if (!surface.colors.empty() && surface.colors.size() != n) return false;
    if (!surface.uvs.empty() && surface.uvs.size() != n) return false;
    if (n == 0) return true;
    Aabb box;
    // The box grows in a local, so a bad position found late leaves the mesh untouched.
    for (const glm::vec3& p : surface.positions) {
        if (!finite(p)) return false;
        box.expand(p);
    }
    surface.aabb = box;
    aabb_.merge(box);
    surfaces_.push_back(std::move(surface));
    ++version_;
    return true;
}

bool Mesh::add_surface(std::vector<glm::vec3> positions, std::vector<glm::vec3> normals,
                       std::vector<glm::vec4> colors, const Material& material) {
    Surface s;
    s.positions = std::move(positions);
    s.normals = std::move(normals);
    s.colors = std::move(colors);
    s.material = material;
    return add_surface(std::move(s));
}

void Mesh::clear() {
    surfaces_.clear();
    aabb_ = Aabb{};
    // The version rises instead of restarting, so an older number is not reused for different
    // triangles.
    ++version_;
}

void Mesh::set_surface_material(std::size_t i, const Material& material) {
    // No version bump here, since the triangles stay the same; a bad index is ignored.
    if (i < surfaces_.size()) surfaces_[i].material = material;
}

std::size_t Mesh::triangle_count() const {
    std::size_t n = 0;
    for (const Surface& s : surfaces_) n += s.triangle_count();
    return n;
}

}  // namespace engine
