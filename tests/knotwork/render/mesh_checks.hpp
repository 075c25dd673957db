#pragma once
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace knotwork::testing {

// Checks that every triangle from `first` on is wound clockwise seen from
// the side its normal points to, carries a unit normal, and has no NaN.
inline ::testing::AssertionResult wound_by_normals(const TrafficMeshBuffer& b,
                                                   std::size_t first = 0) {
    if (b.vertices.size() != b.normals.size() || b.vertices.size() != b.colors.size() ||
        b.vertices.size() % 3 != 0)
        return ::testing::AssertionFailure() << "arrays are not parallel triangles";
    for (std::size_t i = first; i < b.vertices.size(); i += 3) {
        const glm::vec3 a = b.vertices[i], p = b.vertices[i + 1], c = b.vertices[i + 2];
        const glm::vec3 n = b.normals[i];
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(a[k]) || !std::isfinite(p[k]) || !std::isfinite(c[k]) ||
                !std::isfinite(n[k]))
                return ::testing::AssertionFailure() << "triangle " << i / 3 << " has a NaN";
        }
        if (std::abs(glm::length(n) - 1.0f) > 1e-4f)
            return ::testing::AssertionFailure() << "triangle " << i / 3 << " normal not unit";
        const glm::vec3 front = -glm::cross(p - a, c - a);
        if (glm::length(front) > 1e-6f && glm::dot(front, n) <= 0.0f)
            return ::testing::AssertionFailure()
                   << "triangle " << i / 3 << " is wound against its normal";
    }
    return ::testing::AssertionSuccess();
}

// Checks that every triangle's normal points away from the world point centre.
inline ::testing::AssertionResult faces_away_from(const TrafficMeshBuffer& b, glm::vec3 centre,
                                                  std::size_t first = 0) {
    for (std::size_t i = first; i < b.vertices.size(); i += 3) {
        const glm::vec3 mid = (b.vertices[i] + b.vertices[i + 1] + b.vertices[i + 2]) / 3.0f;
        if (glm::dot(b.normals[i], mid - centre) <= 0.0f)
            return ::testing::AssertionFailure() << "triangle " << i / 3 << " faces inward";
    }
    return ::testing::AssertionSuccess();
}

// Sum of the triangles' front-area vectors: zero for a closed surface.
inline glm::vec3 area_sum(const TrafficMeshBuffer& b, std::size_t first = 0) {
    glm::vec3 s(0.0f);
    for (std::size_t i = first; i < b.vertices.size(); i += 3)
        s += -glm::cross(b.vertices[i + 1] - b.vertices[i], b.vertices[i + 2] - b.vertices[i]) *
             0.5f;
    return s;
}

// The volume enclosed by a closed surface (positive when it faces outward).
inline float enclosed_volume(const TrafficMeshBuffer& b, std::size_t first = 0) {
    float v = 0.0f;
    for (std::size_t i = first; i < b.vertices.size(); i += 3) {
        const glm::vec3 a = b.vertices[i], p = b.vertices[i + 1], c = b.vertices[i + 2];
        // Clockwise fronts: the outward triple product has its sign reversed.
        v -= glm::dot(a, glm::cross(p, c)) / 6.0f;
    }
    return v;
}

// Total front area facing up (normals with a positive height part).
inline float upward_area(const TrafficMeshBuffer& b, std::size_t first = 0) {
    return area_sum(b, first).y;
}

}  // namespace knotwork::testing
