#include "engine/scene/camera.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/scene_tree.hpp"

namespace engine {

Camera::~Camera() = default;

void Camera::make_current() {
    wants_current_ = true;
    SceneTree* t = tree();
    if (t == nullptr) return;
    if (t->current_camera_ != nullptr && t->current_camera_ != this) {
        t->current_camera_->wants_current_ = false;
    }
    t->current_camera_ = this;
}

bool Camera::is_current() const {
    const SceneTree* t = tree();
    return t != nullptr && t->camera() == this;
}

void Camera::enter_tree() {
    if (wants_current_) make_current();
}

void Camera::exit_tree() {
    SceneTree* t = tree();
    if (t != nullptr && t->current_camera_ == this) t->current_camera_ = nullptr;
}

glm::mat4 Camera::projection(float aspect) const {
    const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
    const float n = near > 0.0f ? near : 0.05f;
    const float f = far > n ? far : n + 1.0f;
    return glm::perspective(glm::radians(fov), a, n, f);
}

glm::mat4 Camera::view_matrix() const { return global_transform().inverse().to_mat4(); }

glm::vec3 Camera::project_ray_origin(glm::vec2 /*screen*/, glm::vec2 /*viewport*/) const {
    return global_transform().origin;
}

glm::vec3 Camera::project_ray_normal(glm::vec2 screen, glm::vec2 viewport) const {
    const float w = viewport.x > 0.0f ? viewport.x : 1.0f;
    const float h = viewport.y > 0.0f ? viewport.y : 1.0f;
    const float t = std::tan(glm::radians(fov) * 0.5f);
    const glm::vec3 local((2.0f * screen.x / w - 1.0f) * t * w / h, (1.0f - 2.0f * screen.y / h) * t,
                          -1.0f);
    const glm::vec3 dir = global_transform().basis * local;
    const float len = glm::length(dir);
    return len > 0.0f ? dir / len : glm::vec3(0.0f, 0.0f, -1.0f);
}

bool Camera::is_position_behind(const glm::vec3& world) const {
    const Transform3D g = global_transform();
    const glm::vec3 forward = -g.basis[2];
    return glm::dot(world - g.origin, forward) <= 0.0f;
}

std::optional<glm::vec2> Camera::unproject_position(const glm::vec3& world,
                                                   glm::vec2 viewport) const {
    if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return std::nullopt;
    const glm::vec3 local = global_transform().inverse().xform(world);
    if (!(local.z < 0.0f)) return std::nullopt;  // behind or on the camera's plane
    const float t = std::tan(glm::radians(fov) * 0.5f);
    const float aspect = viewport.x / viewport.y;
    const float ndc_x = local.x / (-local.z * t * aspect);
    const float ndc_y = local.y / (-local.z * t);
    const glm::vec2 out((ndc_x + 1.0f) * 0.5f * viewport.x, (1.0f - ndc_y) * 0.5f * viewport.y);
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) return std::nullopt;
    return out;
}

glm::vec2 Camera::viewport_size() const {
    const SceneTree* t = tree();
    return t != nullptr ? t->viewport_size() : glm::vec2(1.0f);
}

glm::vec3 Camera::project_ray_origin(glm::vec2 screen) const {
    return project_ray_origin(screen, viewport_size());
}

glm::vec3 Camera::project_ray_normal(glm::vec2 screen) const {
    return project_ray_normal(screen, viewport_size());
}

std::optional<glm::vec2> Camera::unproject_position(const glm::vec3& world) const {
    return unproject_position(world, viewport_size());
}

}  // namespace engine
