/*
 * Extracts planes by adding and subtracting matrix rows, then tests boxes against them one plane
 * at a time.
 */
#include "engine/scene/frustum.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace engine {

Frustum Frustum::from_matrix(const glm::mat4& m) {
    // Rows of the matrix (glm is column-major: m[col][row]).
    auto row = [&m](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    // A point is inside when -w <= x, y, z <= w in clip space; r3 + r0, for instance, is the
    // condition w + x >= 0.
    f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : f.planes) {
        const float len = glm::length(glm::vec3(p));
        // Scales w along with the normal, so the plane stays the same and yields true distances.
        if (len > 0.0f && std::isfinite(len)) p /= len;
    }
    return f;
}

bool Frustum::intersects(const Aabb& box) const {
    if (!box.valid) return false;
    for (const glm::vec4& p : planes) {
        // The corner farthest along the plane's normal.
        const glm::vec3 far(p.x >= 0.0f ? box.max.x : box.min.x, p.y >= 0.0f ? box.max.y : box.min.y,
                            p.z >= 0.0f ? box.max.z : box.min.z);
        // If even this corner is outside, the whole box is. A box near a frustum edge can pass
        // every plane and still lie outside, so true means "perhaps visible".
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
}

}  // namespace engine
