/*
 * Composes, inverts and converts affine transforms made of a 3x3 basis and an origin. glm indexes
 * matrices column first, so basis[0] is the whole x axis and basis[0][r] its component in row r.
 */
#include "engine/scene/transform3d.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace engine {

Transform3D Transform3D::operator*(const Transform3D& other) const {
    // From A(Bp + b) + a = (AB)p + (Ab + a): the other origin goes through this basis before this
    // origin is added.
    return Transform3D(basis * other.basis, basis * other.origin + origin);
}

Transform3D Transform3D::inverse() const {
    const float det = glm::determinant(basis);
    // The finite check is needed as well, because a NaN determinant would pass the size
    // comparison.
    if (!std::isfinite(det) || std::abs(det) < 1e-30f) {
        return Transform3D(glm::mat3(1.0f), -origin);
    }
    const glm::mat3 inv = glm::inverse(basis);
    // Solving q = Bp + o for p gives inv * q - inv * o. A scale of 2 with origin x = 4 inverts to
    // a scale of 0.5 with origin x = -2.
    return Transform3D(inv, -(inv * origin));
}

glm::mat4 Transform3D::to_mat4() const {
    glm::mat4 m(basis);
    m[3] = glm::vec4(origin, 1.0f);
    return m;
}

Transform3D Transform3D::from_mat4(const glm::mat4& m) {
    return Transform3D(glm::mat3(m), glm::vec3(m[3]));
}

Transform3D Transform3D::looking_at(const glm::vec3& eye, const glm::vec3& target,
                                    const glm::vec3& up) {
    const glm::vec3 forward = target - eye;
    const float len = glm::length(forward);
    // Written as a negated comparison so that a NaN length also ends here instead of reaching the
    // division.
    if (!(len > 1e-12f)) return Transform3D(glm::mat3(1.0f), eye);
    // The view runs along -z, so the z axis points from the target back to the eye.
    const glm::vec3 back = -forward / len;
    glm::vec3 right = glm::cross(up, back);
    if (glm::length(right) < 1e-6f) {
        // Looking along the up direction: any other up will do.
        const glm::vec3 alt = std::abs(back.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
        // Looking straight down with +y as up, back is (0, 1, 0) and the first cross product is
        // zero; the z axis then stands in and right comes out as (-1, 0, 0).
        right = glm::cross(alt, back);
    }
    right = glm::normalize(right);
    // Needs no normalizing, since back and right are unit length and perpendicular.
    const glm::vec3 true_up = glm::cross(back, right);
    return Transform3D(glm::mat3(right, true_up, back), eye);
}

Transform3D Transform3D::translation(const glm::vec3& offset) {
    return Transform3D(glm::mat3(1.0f), offset);
}

void Transform3D::write_rows(std::span<float, 12> out) const {
    for (int r = 0; r < 3; ++r) {
        // The indices swap here: the basis is stored by columns and the buffer by rows. from_rows
        // must mirror this order.
        out[static_cast<std::size_t>(r * 4 + 0)] = basis[0][r];
        out[static_cast<std::size_t>(r * 4 + 1)] = basis[1][r];
        out[static_cast<std::size_t>(r * 4 + 2)] = basis[2][r];
        out[static_cast<std::size_t>(r * 4 + 3)] = origin[r];
    }
}

Transform3D Transform3D::from_rows(std::span<const float, 12> rows) {
    Transform3D t;
    for (int r = 0; r < 3; ++r) {
        t.basis[0][r] = rows[static_cast<std::size_t>(r * 4 + 0)];
        t.basis[1][r] = rows[static_cast<std::size_t>(r * 4 + 1)];
        t.basis[2][r] = rows[static_cast<std::size_t>(r * 4 + 2)];
        t.origin[r] = rows[static_cast<std::size_t>(r * 4 + 3)];
    }
    return t;
}

}  // namespace engine
