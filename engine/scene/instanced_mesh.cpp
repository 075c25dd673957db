/*
 * Keeps per-instance transforms and colours packed in one float array, along with the box that
 * culling tests. The accessors find record i at float i * stride(), so turning colours on or off
 * has to rebuild the array. Changes to the records go through touch(), which raises version_ and
 * drops the cached box; cull_box() rebuilds that box on demand.
 */
#include "engine/scene/instanced_mesh.hpp"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr float IDENTITY_ROWS[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr float WHITE[4] = {1, 1, 1, 1};

}  // namespace

void InstancedMesh::set_use_colors(bool on) {
    if (on == use_colors_) return;
    // The old stride must be read before the flag flips, since stride() depends on it. Going from
    // 12 to 16 floats, record 1 moves from float 12 to float 16.
    const std::size_t old_stride = stride();
    use_colors_ = on;
    const std::size_t new_stride = stride();
    std::vector<float> next(static_cast<std::size_t>(count_) * new_stride);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
        std::memcpy(&next[i * new_stride], &buffer_[i * old_stride], sizeof(IDENTITY_ROWS));
        if (on) std::memcpy(&next[i * new_stride + TRANSFORM_FLOATS], WHITE, sizeof(WHITE));
    }
    buffer_ = std::move(next);
    touch();
}

void InstancedMesh::set_instance_count(int count) {
    count = std::max(0, count);
    const std::size_t s = stride();
    const std::size_t old = static_cast<std::size_t>(count_);
    buffer_.resize(static_cast<std::size_t>(count) * s);
    // Runs only when growing: from 3 to 5 records with colours, it fills those at floats 48 and
    // 64. The resize alone leaves zeros, which would collapse the new instances to a point.
    for (std::size_t i = old; i < static_cast<std::size_t>(count); ++i) {
        std::memcpy(&buffer_[i * s], IDENTITY_ROWS, sizeof(IDENTITY_ROWS));
        if (use_colors_) std::memcpy(&buffer_[i * s + TRANSFORM_FLOATS], WHITE, sizeof(WHITE));
    }
    count_ = count;
    touch();
}

int InstancedMesh::drawn_count() const {
    // With a capacity of 100, a visible count of 250 gives 100.
    return visible_ < 0 ? count_ : std::min(visible_, count_);
}

void InstancedMesh::set_instance_transform(int i, const Transform3D& t) {
    if (i < 0 || i >= count_) return;
    t.write_rows(std::span<float, 12>(&buffer_[static_cast<std::size_t>(i) * stride()], 12));
    touch();
}

Transform3D InstancedMesh::instance_transform(int i) const {
    if (i < 0 || i >= count_) return Transform3D{};
    return Transform3D::from_rows(
        std::span<const float, 12>(&buffer_[static_cast<std::size_t>(i) * stride()], 12));
}

void InstancedMesh::set_instance_color(int i, const glm::vec4& color) {
    if (!use_colors_ || i < 0 || i >= count_) return;
    // The colour follows the transform: with a stride of 16, record 2 has its red at float 44.
    float* p = &buffer_[static_cast<std::size_t>(i) * stride() + TRANSFORM_FLOATS];
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
    touch();
}

glm::vec4 InstancedMesh::instance_color(int i) const {
    if (!use_colors_ || i < 0 || i >= count_) return glm::vec4(1.0f);
    const float* p = &buffer_[static_cast<std::size_t>(i) * stride() + TRANSFORM_FLOATS];
    return glm::vec4(p[0], p[1], p[2], p[3]);
}

bool InstancedMesh::set_buffer(std::span<const float> data) {
    if (data.size() != buffer_.size()) return false;
    std::copy(data.begin(), data.end(), buffer_.begin());
    touch();
    return true;
}

bool InstancedMesh::assign_buffer(std::span<const float> data) {
    if (data.size() % stride() != 0) return false;
    buffer_.assign(data.begin(), data.end());
    count_ = static_cast<int>(data.size() / stride());
    touch();
    return true;
}

std::span<float> InstancedMesh::edit_buffer() {
    // The version rises before the caller writes, so finish writing before the next cull_box() and
    // call this again for later edits.
    touch();
    return buffer_;
}

Aabb InstancedMesh::cull_box() const {
    if (custom_aabb) return custom_aabb->grown(cull_margin);
    if (!mesh_) return Aabb{};
    const int drawn = drawn_count();
    // The mesh and the visible count can change without touch(), so they are compared too. touch()
    // zeroes box_version_, which cannot match version_, as that starts at 1.
    if (box_version_ != version_ || box_mesh_ != mesh_.get() ||
        box_mesh_version_ != mesh_->geometry_version() ||
        box_drawn_ != drawn) {
        Aabb box;
        const Aabb& local = mesh_->aabb();
        const std::size_t s = stride();
        for (int i = 0; i < drawn && local.valid; ++i) {
            const Transform3D t = Transform3D::from_rows(
                std::span<const float, 12>(&buffer_[static_cast<std::size_t>(i) * s], 12));
            box.merge(local.transformed(t));
        }
        box_ = box;
        box_version_ = version_;
        box_mesh_ = mesh_.get();
        box_mesh_version_ = mesh_->geometry_version();
        box_drawn_ = drawn;
    }
    return box_.grown(cull_margin);
}

}  // namespace engine
