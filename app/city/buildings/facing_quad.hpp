#pragma once
#include <glm/vec3.hpp>

#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// A point of lot space (plan x and y, height h) as a world vertex.
inline glm::vec3 lot_vertex(float x, float y, float h) { return knotwork::TrafficMeshBuffer::to3(x, y, h); }

// Two triangles over the world quad a b c d (in ring order) facing along n,
// for the flat pieces of the building models whose side is known beforehand.
inline void facing_quad(knotwork::TrafficMeshBuffer& b, glm::vec3 a, glm::vec3 p, glm::vec3 c,
                        glm::vec3 d, glm::vec3 n, const knotwork::Color& col) {
    b.tri(a, p, c, n, col);
    b.tri(a, c, d, n, col);
}

}  // namespace quarrow
