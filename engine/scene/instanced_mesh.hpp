#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/scene/aabb.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/node3d.hpp"

namespace engine {

// A node that draws one mesh many times, each instance with its own 3x4
// transform (relative to the node) and, when colours are on, a colour that
// multiplies the mesh's vertex colours (sRGB with alpha).
//
// The buffer holds `instance_count` records (the capacity) of `stride()`
// floats: 12 transform floats by rows (origin x at 3, height at 7, z at 11),
// then r, g, b, a when colours are on. Only the first visible count are drawn.
class InstancedMesh : public Node3D {
public:
    static constexpr std::size_t TRANSFORM_FLOATS = 12;
    static constexpr std::size_t COLOR_FLOATS = 4;

    using Node3D::Node3D;

    const std::shared_ptr<const Mesh>& mesh() const { return mesh_; }
    void set_mesh(std::shared_ptr<const Mesh> mesh) { mesh_ = std::move(mesh); }

    // Switching colours on or off re-lays the buffer (transforms kept,
    // colours white).
    void set_use_colors(bool on);
    bool use_colors() const { return use_colors_; }
    std::size_t stride() const { return TRANSFORM_FLOATS + (use_colors_ ? COLOR_FLOATS : 0); }

    // The capacity; existing records are kept, new ones are the identity in
    // white. A negative count counts as 0.
    void set_instance_count(int count);
    int instance_count() const { return count_; }
    // How many of the first records are drawn; -1 (the default) draws all.
    void set_visible_instance_count(int count) { visible_ = count < -1 ? -1 : count; }
    int visible_instance_count() const { return visible_; }
    // The number actually drawn: the visible count clamped to the capacity.
    int drawn_count() const;

    // Out-of-range indices are ignored (the getters answer the identity / white).
    void set_instance_transform(int i, const Transform3D& t);
    Transform3D instance_transform(int i) const;
    void set_instance_color(int i, const glm::vec4& color);
    glm::vec4 instance_color(int i) const;

    std::span<const float> buffer() const { return buffer_; }
    // Replaces the whole buffer; refused (false) unless it holds exactly
    // instance_count records.
    bool set_buffer(std::span<const float> data);
    // Sets the capacity to data.size() / stride() and takes the records;
    // refused when the size is not a whole number of records.
    bool assign_buffer(std::span<const float> data);
    // Writable records; the next draw uploads them again.
    std::span<float> edit_buffer();
    std::uint64_t buffer_version() const { return version_; }

    // The box culling uses: the custom box when set, else the box around
    // every drawn instance of the mesh; grown by cull_margin (node space).
    Aabb cull_box() const;
    std::optional<Aabb> custom_aabb;
    float cull_margin = 0.0f;
    ShadowCasting cast_shadow = ShadowCasting::On;

private:
    void touch() { ++version_; box_version_ = 0; }

    std::shared_ptr<const Mesh> mesh_;
    std::vector<float> buffer_;
    int count_ = 0;
    int visible_ = -1;
    bool use_colors_ = false;
    std::uint64_t version_ = 1;
    // Cached box around the instances, valid for box_version_ and box_mesh_.
    mutable Aabb box_;
    mutable std::uint64_t box_version_ = 0;
    mutable const Mesh* box_mesh_ = nullptr;
    mutable std::uint64_t box_mesh_version_ = 0;
    mutable int box_drawn_ = -1;
};

}  // namespace engine
