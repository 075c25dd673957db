#pragma once
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/node3d.hpp"

namespace engine {

// A perspective camera looking along -z of its global transform. Screen
// points are pixels with the origin at the top left of the viewport.
class Camera : public Node3D {
public:
    using Node3D::Node3D;
    ~Camera() override;

    float fov = 70.0f;   // vertical field of view in degrees
    float near = 0.5f;   // metres
    float far = 4000.0f;

    // Makes this the camera the tree is seen through (also before it enters one).
    void make_current();
    bool is_current() const;

    glm::mat4 projection(float aspect) const;
    glm::mat4 view_matrix() const;

    // The ray through a screen point of a viewport of that size, in world space.
    glm::vec3 project_ray_origin(glm::vec2 screen, glm::vec2 viewport) const;
    glm::vec3 project_ray_normal(glm::vec2 screen, glm::vec2 viewport) const;
    // The screen point of a world point; nothing when it lies behind the
    // camera (or on its plane) or the viewport has no area.
    std::optional<glm::vec2> unproject_position(const glm::vec3& world, glm::vec2 viewport) const;
    bool is_position_behind(const glm::vec3& world) const;

    // The same with the tree's viewport size (1 x 1 outside a tree).
    glm::vec3 project_ray_origin(glm::vec2 screen) const;
    glm::vec3 project_ray_normal(glm::vec2 screen) const;
    std::optional<glm::vec2> unproject_position(const glm::vec3& world) const;
    glm::vec2 viewport_size() const;

protected:
    void enter_tree() override;
    void exit_tree() override;

private:
    bool wants_current_ = false;
};

}  // namespace engine
