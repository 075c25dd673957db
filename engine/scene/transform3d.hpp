#pragma once
#include <span>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

// An affine 3D transform: a basis (its columns are the local x, y and z axes,
// scale included) and an origin. Cameras and lights look along -z of their
// basis; +y is up.
struct Transform3D {
    glm::mat3 basis{1.0f};
    glm::vec3 origin{0.0f};

    Transform3D() = default;
    Transform3D(const glm::mat3& b, const glm::vec3& o) : basis(b), origin(o) {}

    // This transform applied after other: (a * b).xform(p) == a.xform(b.xform(p)).
    Transform3D operator*(const Transform3D& other) const;
    bool operator==(const Transform3D&) const = default;

    glm::vec3 xform(const glm::vec3& point) const { return basis * point + origin; }
    glm::vec3 xform_direction(const glm::vec3& dir) const { return basis * dir; }
    // The inverse of a transform with an invertible basis (scale and shear
    // allowed). A singular basis gives the identity basis.
    Transform3D inverse() const;

    glm::mat4 to_mat4() const;
    static Transform3D from_mat4(const glm::mat4& m);

    // A transform at eye whose -z looks at target, with +y as near up as it
    // can be. A target at eye keeps the identity basis; an up parallel to the
    // view picks another up.
    static Transform3D looking_at(const glm::vec3& eye, const glm::vec3& target,
                                  const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));
    static Transform3D translation(const glm::vec3& offset);

    // Row-major 3x4 layout of instance buffers: x axis, y axis, z axis and
    // origin by rows, so origin x is at 3, y at 7 and z at 11.
    void write_rows(std::span<float, 12> out) const;
    static Transform3D from_rows(std::span<const float, 12> rows);
};

}  // namespace engine
